// The store of rules, filters, browsers, profiles and settings rows. Adds and removals answer
// whether they succeeded and publish their Added/Removed event only on success; updates publish
// their Updated event. Every getter returns new lists of new objects. Callable from any thread.
#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "domain/browser.h"
#include "domain/config.h"

namespace quillbend::application {

class IRepo {
 public:
  virtual ~IRepo() = default;

  // Completes once the database is open, migrated and announced; completes with the error when
  // opening or migrating failed.
  virtual std::shared_future<void> Initialized() = 0;

  virtual bool Add(const domain::RulePtr& rule) = 0;
  virtual void Update(const domain::RulePtr& rule) = 0;
  virtual bool Remove(const domain::RulePtr& rule) = 0;
  // All rules (storage order), or those of one browser by descending priority.
  virtual std::vector<domain::RulePtr> GetRules() = 0;
  virtual std::vector<domain::RulePtr> GetRules(const domain::Browser& browser) = 0;
  virtual int GetRuleMaxPriority() = 0;

  virtual void Add(const domain::FilterPtr& filter) = 0;
  virtual void Update(const domain::FilterPtr& filter) = 0;
  virtual bool Remove(const domain::FilterPtr& filter) = 0;
  virtual std::vector<domain::FilterPtr> GetFilters() = 0;
  virtual int GetFilterMaxPriority() = 0;

  // False (and nothing published) when a browser with the same Id is already stored.
  virtual bool Add(const domain::BrowserPtr& browser) = 0;
  virtual void Add(const std::vector<domain::BrowserPtr>& browsers) = 0;
  virtual void Update(const domain::BrowserPtr& browser) = 0;
  virtual bool Remove(const domain::BrowserPtr& browser) = 0;
  virtual std::vector<domain::BrowserPtr> GetBrowsers() = 0;

  virtual void Add(const domain::ProfilePtr& profile) = 0;
  virtual void Add(const std::vector<domain::ProfilePtr>& profiles) = 0;
  virtual void Update(const domain::ProfilePtr& profile) = 0;
  virtual void Update(const std::vector<domain::ProfilePtr>& profiles) = 0;
  virtual bool Remove(const domain::ProfilePtr& profile) = 0;
  virtual std::vector<domain::ProfilePtr> GetProfiles() = 0;

  // Settings rows. Nothing is published.
  virtual std::optional<domain::Config> GetConfig(const std::string& id) = 0;
  // Insert or replace.
  virtual void Update(const domain::Config& config) = 0;
  // Inserts a row that does not exist yet; a row another process created first is replaced.
  virtual void InsertConfig(const domain::Config& config) = 0;

  // Check-and-write steps that several processes may run at once on one store. A store shared
  // between processes does each as one step, so that exactly one of any number of simultaneous
  // callers writes; the defaults serve a store that only one process uses.

  // Stores `config` when its row is absent or holds `unset_value`; true when this call stored
  // it. Nothing is published.
  virtual bool ClaimConfig(const domain::Config& config, const std::string& unset_value) {
    const std::optional<domain::Config> stored = GetConfig(config.Id);
    if (stored && stored->Value != unset_value) return false;
    Update(config);
    return true;
  }
  // Adds `rule` (as Add does) unless a stored rule has its Pattern; true when it was added.
  virtual bool AddUnlessPatternStored(const domain::RulePtr& rule) {
    for (const domain::RulePtr& stored : GetRules()) {
      if (stored->Pattern() == rule->Pattern()) return false;
    }
    return Add(rule);
  }
  // Adds the filters in order (as Add does) when no filter is stored; true when they were.
  virtual bool AddIfNoFilters(const std::vector<domain::FilterPtr>& filters) {
    if (!GetFilters().empty()) return false;
    for (const domain::FilterPtr& filter : filters) Add(filter);
    return true;
  }
};

}  // namespace quillbend::application
