// Doubles for the storage tests: a temporary data folder and a repository that forwards to
// another with switches that make it fail. The recording logger and event bus come with them.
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
#include "application/env.h"
#include "application/contracts/i_repo.h"
#include "application/logging/logger.h"
#include "fakes/recording_event_bus.h"
#include "fakes/recording_logger.h"
#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"

namespace quillbend::fakes {

// A fresh temporary folder that takes the place of the known folders (and, for programs this
// process starts on Linux, of XDG_DATA_HOME and XDG_CONFIG_HOME) for the object's life, and is
// removed with it; the earlier folders come back, so that later tests of the process do not
// point at a removed folder.
class TempDataDir {
 public:
  TempDataDir() : saved_(application::Env::OverriddenKnownFolders()) {
    env_.Set("XDG_DATA_HOME", dir_.str());
    env_.Set("XDG_CONFIG_HOME", dir_.str());
    application::Env::OverrideKnownFolders(
        application::Env::KnownFolders{dir_.str(), dir_.str(), dir_.str()});
  }
  ~TempDataDir() { application::Env::OverrideKnownFolders(saved_); }
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;

  const std::filesystem::path& Path() const { return dir_.path(); }

 private:
  TempDir dir_;
  ScopedEnv env_;
  std::optional<application::Env::KnownFolders> saved_;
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

}  // namespace quillbend::fakes
