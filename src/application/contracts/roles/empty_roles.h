// A URL launcher and a system sync that do nothing, for compositions without a machine behind
// them (the window's design-time composition).
#pragma once

#include "application/contracts/roles/roles.h"

namespace quillbend::application {

// Opens nothing; every URL matches the empty result (a new rule, the Unknown browser, no
// profile), built anew on every call.
class EmptyLaunchService final : public ILaunchesUrls {
 public:
  void LaunchAsync(const std::vector<std::string>&) override {}
  domain::LaunchMatch GetMatchAsync(const std::string&, const std::string&) override {
    return domain::LaunchMatch{domain::Rule::New(), domain::Browser::Unknown(),
                               domain::Profile::None()};
  }
  domain::LaunchMatch MatchAsLaunched(const std::string& arg, bool) override {
    return GetMatchAsync(arg, "");
  }
};

class EmptySystemSyncService final : public ISyncsSystem {
 public:
  void Run() override {}
  void RunAndWait() override {}
  void SyncWithSystem() override {}
};

}  // namespace quillbend::application
