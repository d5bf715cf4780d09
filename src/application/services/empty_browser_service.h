// A browser service that finds, starts and registers nothing, for compositions without a
// machine behind them (the window's design-time composition). Every answer is immediate:
// no browsers, no profiles, and true to every launch and default-browser question.
#pragma once

#include "application/contracts/roles/roles.h"

namespace quillbend::application {

class EmptyBrowserService final : public IFindsBrowsers,
                                  public ILaunchesBrowsers,
                                  public ISetsDefaultBrowser {
 public:
  std::vector<std::pair<std::string, domain::BrowserPtr>> FindBrowsers() override { return {}; }
  std::vector<domain::ProfilePtr> GetProfiles(domain::BrowserType) override { return {}; }
  bool Launch(const domain::Browser&, const std::string&, const domain::Profile*) override {
    return true;
  }
  bool MakeDefaultAsync() override { return true; }
  bool ToggleDefaultAsync() override { return true; }
  bool IsDefaultAsync() override { return true; }
  bool UpdateMovedRegistration() override { return false; }
};

}  // namespace quillbend::application
