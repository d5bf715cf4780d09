// Stand-ins for the main view's collaborators: a URL launcher whose matches can be held back
// or made to fail per text, and a system sync that counts rescans. Thread-safe: matches run on
// pool threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/contracts/roles/roles.h"

namespace quillbend::fakes {

class ScriptedLauncher : public application::ILaunchesUrls {
 public:
  void LaunchAsync(const std::vector<std::string>& args) override {
    std::lock_guard lock(mutex_);
    launched_.push_back(args);
    changed_.notify_all();
  }
  domain::LaunchMatch GetMatchAsync(const std::string& url, const std::string& app) override {
    std::unique_lock lock(mutex_);
    asked_.push_back({url, app});
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_.contains(url); });
    ++answered_;
    if (failing_.contains(url)) throw std::runtime_error("database locked");
    auto browser = browsers_.contains(url) ? browsers_[url] : domain::Browser::Unknown();
    return domain::LaunchMatch{domain::Rule::New(), browser, nullptr};
  }

  // Answers as GetMatchAsync does for `arg`, and notes whether the match was to be announced.
  domain::LaunchMatch MatchAsLaunched(const std::string& arg, bool announce) override {
    {
      std::lock_guard lock(mutex_);
      announced_.push_back(announce);
    }
    return GetMatchAsync(arg, "");
  }

  // The browser a text matches (otherwise a new Unknown one).
  void Route(const std::string& url, domain::BrowserPtr browser) {
    std::lock_guard lock(mutex_);
    browsers_[url] = std::move(browser);
  }
  void Hold(const std::string& url) {
    std::lock_guard lock(mutex_);
    held_.insert(url);
  }
  void Release(const std::string& url) {
    std::lock_guard lock(mutex_);
    held_.erase(url);
    changed_.notify_all();
  }
  void Fail(const std::string& url) {
    std::lock_guard lock(mutex_);
    failing_.insert(url);
  }
  std::vector<std::pair<std::string, std::string>> Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // How many matches have returned or failed.
  int Answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  // For each MatchAsLaunched, in order, whether it was to be announced.
  std::vector<bool> Announced() {
    std::lock_guard lock(mutex_);
    return announced_;
  }
  std::vector<std::vector<std::string>> Launched() {
    std::lock_guard lock(mutex_);
    return launched_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, domain::BrowserPtr> browsers_;
  std::set<std::string> held_;
  std::set<std::string> failing_;
  std::vector<std::pair<std::string, std::string>> asked_;
  std::vector<std::vector<std::string>> launched_;
  std::vector<bool> announced_;
  int answered_ = 0;
};

class CountingSync : public application::ISyncsSystem {
 public:
  void Run() override { ++runs; }
  void RunAndWait() override { ++runs; }
  void SyncWithSystem() override { ++rescans; }
  std::atomic<int> runs{0};
  std::atomic<int> rescans{0};
};

}  // namespace quillbend::fakes
