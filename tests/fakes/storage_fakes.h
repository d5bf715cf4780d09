// Doubles for the storage tests: a temporary data folder, a logger that records its entries and
// a small event bus that records what was published.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/logging/logger.h"
#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"

namespace quillbend::testing {

// A fresh temporary folder, pointed at by XDG_DATA_HOME and XDG_CONFIG_HOME for the object's
// life and removed with it; the variables get their earlier values back, so that later tests of
// the process do not point at a removed folder.
class TempDataDir {
 public:
  TempDataDir() {
    env_.Set("XDG_DATA_HOME", dir_.str());
    env_.Set("XDG_CONFIG_HOME", dir_.str());
  }
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;

  const std::filesystem::path& Path() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv env_;
};

struct LogEntry {
  application::LogLevel level;
  std::string message_template;
  std::vector<std::string> args;
  std::exception_ptr error;  // the error attached to the entry, if any
};

class RecordingLogger : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel) const override { return true; }
  void Write(application::LogLevel level, std::string_view message_template,
             const std::vector<std::string>& args) override {
    WriteWithError(level, message_template, args, nullptr);
  }
  void WriteWithError(application::LogLevel level, std::string_view message_template,
                      const std::vector<std::string>& args,
                      const std::exception_ptr& error) override {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(message_template), args, error});
    if (on_write_) on_write_(entries_.back());
  }

  std::vector<LogEntry> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<LogEntry> At(application::LogLevel level) const {
    std::vector<LogEntry> found;
    for (const auto& e : Entries()) {
      if (e.level == level) found.push_back(e);
    }
    return found;
  }
  // Called with every entry as it is written, under the logger's lock.
  void OnWrite(std::function<void(const LogEntry&)> f) { on_write_ = std::move(f); }

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
  std::function<void(const LogEntry&)> on_write_;
};

// Delivers to handlers of the exact type in subscription order and records every publication
// by type. Replayable events are remembered and replayed to replaying subscribers.
class RecordingEventBus : public application::IEventService {
 public:
  void PublishAsync(const domain::events::IEvent& event) override { Deliver(event); }
  void PublishAsync(const domain::events::IReplayEvent& event) override {
    {
      std::lock_guard lock(mutex_);
      remembered_.push_back(&event);
    }
    Deliver(event);
  }

  // How often an event of type T was published.
  template <typename T>
  int Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count(published_.begin(), published_.end(), std::type_index(typeid(T))));
  }
  // Forgets what was published so far.
  void Reset() {
    std::lock_guard lock(mutex_);
    published_.clear();
  }
  int Total() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(published_.size());
  }

 protected:
  application::Subscriber SubscribeCore(std::type_index type,
                                        application::EventHandler handler) override {
    std::lock_guard lock(mutex_);
    handlers_[type].push_back(std::move(handler));
    return application::Subscriber();
  }
  application::Subscriber SubscribeReplayCore(
      std::type_index type, application::EventHandler handler,
      const std::function<bool(const domain::events::IReplayEvent&)>& equals) override {
    std::vector<const domain::events::IReplayEvent*> replay;
    {
      std::lock_guard lock(mutex_);
      for (const auto* e : remembered_) {
        if (std::type_index(typeid(*e)) == type && equals(*e)) replay.push_back(e);
      }
    }
    for (const auto* e : replay) {
      try {
        handler(*e);
      } catch (...) {
      }
    }
    return SubscribeCore(type, std::move(handler));
  }

 private:
  void Deliver(const domain::events::IEvent& event) {
    std::vector<application::EventHandler> handlers;
    {
      std::lock_guard lock(mutex_);
      published_.emplace_back(typeid(event));
      handlers = handlers_[std::type_index(typeid(event))];
    }
    std::exception_ptr first;
    for (const auto& h : handlers) {
      try {
        h(event);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
  }

  mutable std::mutex mutex_;
  std::map<std::type_index, std::vector<application::EventHandler>> handlers_;
  std::vector<std::type_index> published_;
  std::vector<const domain::events::IReplayEvent*> remembered_;
};

// Forwards to another repository, with switches that make the settings-row operations fail
// or hide stored rows (as a read made just before another process wrote), and that make
// removals or filter inserts fail as the SQLite repository's do (false, or no new id).
class ForwardingRepo : public application::IRepo {
 public:
  explicit ForwardingRepo(std::shared_ptr<application::IRepo> inner) : inner_(std::move(inner)) {}

  bool fail_config_writes = false;
  bool hide_config_rows = false;
  bool fail_removals = false;
  bool fail_filter_adds = false;

  std::shared_future<void> Initialized() override { return inner_->Initialized(); }
  bool Add(const domain::RulePtr& r) override { return inner_->Add(r); }
  void Update(const domain::RulePtr& r) override { inner_->Update(r); }
  bool Remove(const domain::RulePtr& r) override { return !fail_removals && inner_->Remove(r); }
  std::vector<domain::RulePtr> GetRules() override { return inner_->GetRules(); }
  std::vector<domain::RulePtr> GetRules(const domain::Browser& b) override {
    return inner_->GetRules(b);
  }
  int GetRuleMaxPriority() override { return inner_->GetRuleMaxPriority(); }
  void Add(const domain::FilterPtr& f) override {
    if (!fail_filter_adds) inner_->Add(f);
  }
  void Update(const domain::FilterPtr& f) override { inner_->Update(f); }
  bool Remove(const domain::FilterPtr& f) override { return !fail_removals && inner_->Remove(f); }
  std::vector<domain::FilterPtr> GetFilters() override { return inner_->GetFilters(); }
  int GetFilterMaxPriority() override { return inner_->GetFilterMaxPriority(); }
  bool Add(const domain::BrowserPtr& b) override { return inner_->Add(b); }
  void Add(const std::vector<domain::BrowserPtr>& b) override { inner_->Add(b); }
  void Update(const domain::BrowserPtr& b) override { inner_->Update(b); }
  bool Remove(const domain::BrowserPtr& b) override { return inner_->Remove(b); }
  std::vector<domain::BrowserPtr> GetBrowsers() override { return inner_->GetBrowsers(); }
  void Add(const domain::ProfilePtr& p) override { inner_->Add(p); }
  void Add(const std::vector<domain::ProfilePtr>& p) override { inner_->Add(p); }
  void Update(const domain::ProfilePtr& p) override { inner_->Update(p); }
  void Update(const std::vector<domain::ProfilePtr>& p) override { inner_->Update(p); }
  bool Remove(const domain::ProfilePtr& p) override { return inner_->Remove(p); }
  std::vector<domain::ProfilePtr> GetProfiles() override { return inner_->GetProfiles(); }
  std::optional<domain::Config> GetConfig(const std::string& id) override {
    if (hide_config_rows) return std::nullopt;
    return inner_->GetConfig(id);
  }
  void Update(const domain::Config& c) override {
    if (fail_config_writes) throw std::runtime_error("disk full");
    inner_->Update(c);
  }
  void InsertConfig(const domain::Config& c) override {
    if (fail_config_writes) throw std::runtime_error("disk full");
    inner_->InsertConfig(c);
  }

 private:
  std::shared_ptr<application::IRepo> inner_;
};

}  // namespace quillbend::testing
