// What the rules tab's benchmarks store before they load it: three browsers with a "Default"
// and a "Work" profile each, and rules of plain host globs spread over the browsers, each with
// its browser's Work profile.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "application/contracts/i_repo.h"
#include "domain/browser.h"

namespace quillbend::bench {

// Stores the browsers, their profiles and `rule_count` rules through `repo`; returns the
// profiles.
inline std::vector<domain::ProfilePtr> StoreRulesTab(application::IRepo& repo, int rule_count) {
  std::vector<domain::BrowserPtr> browsers;
  std::vector<domain::ProfilePtr> profiles;
  for (int b = 0; b < 3; ++b) {
    auto browser = std::make_shared<domain::Browser>("Browser " + std::to_string(b),
                                                     domain::BrowserType::Chrome,
                                                     "/usr/bin/b" + std::to_string(b));
    repo.Add(browser);
    for (const char* name : {"Default", "Work"}) {
      auto profile = std::make_shared<domain::Profile>(name, name, browser->Id());
      repo.Add(profile);
      profiles.push_back(profile);
    }
    browsers.push_back(browser);
  }
  for (int i = 0; i < rule_count; ++i) {
    const auto& browser = browsers[static_cast<std::size_t>(i) % browsers.size()];
    repo.Add(std::make_shared<domain::Rule>(i + 1, i, "*://host" + std::to_string(i) + ".example/*",
                                            domain::PatternType::Glob(), domain::RuleType::Url,
                                            browser->Id(), browser->Id() + "-Work"));
  }
  return profiles;
}

}  // namespace quillbend::bench
