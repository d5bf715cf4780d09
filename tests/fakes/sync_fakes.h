// Doubles for the system sync: browser discovery with profile lists, the default-browser role,
// the native-messaging installer and a settable clock. Each records what was called; tests
// set the public members before the calls under test and read them afterwards.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "application/contracts/i_native_message_service.h"
#include "application/contracts/roles/roles.h"
#include "domain/config.h"

namespace quillbend::fakes {

// Finds `browsers_` and answers GetProfiles with `profiles_` by type (names and shown names;
// browser id empty, as the profile readers give them). Types in `failing_types_` throw.
// `on_find_` runs inside every FindBrowsers call.
class FakeBrowserFinder : public application::IFindsBrowsers {
 public:
  std::vector<std::pair<std::string, domain::BrowserPtr>> FindBrowsers() override {
    if (on_find_) on_find_();
    std::lock_guard lock(mutex_);
    ++find_calls_;
    std::vector<std::pair<std::string, domain::BrowserPtr>> out;
    for (const auto& b : browsers_) {
      out.emplace_back(b->Id(), std::make_shared<domain::Browser>(*b));
    }
    return out;
  }

  std::vector<domain::ProfilePtr> GetProfiles(domain::BrowserType type) override {
    std::lock_guard lock(mutex_);
    profile_requests_.push_back(type);
    if (failing_types_.contains(type)) throw std::runtime_error("profile file broken");
    std::vector<domain::ProfilePtr> out;
    const auto it = profiles_.find(type);
    if (it == profiles_.end()) return out;
    for (const auto& [name, shown] : it->second) {
      out.push_back(std::make_shared<domain::Profile>(name, shown, ""));
    }
    return out;
  }

  std::vector<domain::BrowserPtr> browsers_;
  std::map<domain::BrowserType, std::vector<std::pair<std::string, std::string>>> profiles_;
  std::set<domain::BrowserType> failing_types_;
  std::function<void()> on_find_;
  int find_calls_ = 0;
  std::vector<domain::BrowserType> profile_requests_;

 private:
  std::mutex mutex_;
};

class FakeDefaultBrowser : public application::ISetsDefaultBrowser {
 public:
  bool MakeDefaultAsync() override {
    calls_.push_back("MakeDefaultAsync");
    is_default_ = true;
    return true;
  }
  bool ToggleDefaultAsync() override {
    calls_.push_back("ToggleDefaultAsync");
    is_default_ = !is_default_;
    return true;
  }
  bool IsDefaultAsync() override {
    if (on_ask_) on_ask_();
    calls_.push_back("IsDefaultAsync");
    return is_default_;
  }
  bool UpdateMovedRegistration() override {
    ++moves_followed_;
    return false;
  }

  bool is_default_ = false;
  // Runs when the first question is asked.
  std::function<void()> on_ask_;
  std::vector<std::string> calls_;
  // Calls of UpdateMovedRegistration, kept apart from the questions above.
  int moves_followed_ = 0;
};

// Records each installed type; installing a type in `failing_types_` throws. A type's
// manifest is in place once installed, until a test takes it out of `present_`.
class FakeNativeMessaging : public application::INativeMessageService {
 public:
  void InstallAsync(domain::BrowserType type) override {
    if (failing_types_.contains(type)) throw std::runtime_error("manifest not written");
    installed_.push_back(type);
    present_.insert(type);
  }
  bool IsInstalled(domain::BrowserType type) override { return present_.contains(type); }
  void RunAsync() override {}

  std::vector<domain::BrowserType> installed_;
  std::set<domain::BrowserType> present_;
  std::set<domain::BrowserType> failing_types_;
};

class FakeTime : public application::ITime {
 public:
  domain::DateTime UtcNow() const override { return now_; }
  domain::DateTime now_{std::chrono::sys_days(std::chrono::year(2026) / 12 / 16)};
};

}  // namespace quillbend::fakes
