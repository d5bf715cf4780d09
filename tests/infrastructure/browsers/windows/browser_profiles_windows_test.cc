// Where the browsers' profile files are read on Windows.
#include <gtest/gtest.h>

#include <string>

#include "infrastructure/browsers/browser_profiles.h"

namespace quillbend::infrastructure {
namespace {

using domain::BrowserType;

TEST(WindowsProfileLocationsTest, FollowTheBrowserType) {
  // The folders are given in the order local app data, roaming app data, then a third member that
  // none of the expected paths use.
  const BrowserProfiles::Folders folders{"C:\\Users\\u\\AppData\\Local",
                                         "C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u"};
  struct Case {
    BrowserType type;
    std::string expected;
  };
  const std::string local = folders.LocalAppData, roaming = folders.RoamingAppData;
  // The relative texts are appended as they stand, so the paths mix '\' and '/'.
  const Case cases[] = {
      {BrowserType::Brave, local + "/BraveSoftware/Brave-Browser/User Data"},
      {BrowserType::Chrome, local + "/Google/Chrome/User Data"},
      {BrowserType::Chromium, local + "/Chromium/User Data"},
      {BrowserType::Edge, local + "/Microsoft/Edge/User Data"},
      {BrowserType::Vivaldi, local + "/Vivaldi/User Data"},
      {BrowserType::Opera, roaming + "/Opera Software/Opera Stable"},
      {BrowserType::Firefox, roaming + "\\Mozilla\\Firefox\\profiles.ini"},
      {BrowserType::FirefoxNightly, roaming + "\\Mozilla\\Firefox\\profiles.ini"},
      {BrowserType::Unknown, ""},
      {BrowserType::Custom, ""},
      {BrowserType::DuckDuckGo, ""},
      {BrowserType::Safari, ""},
      {static_cast<BrowserType>(42), ""},
  };
  // Chromium-based browsers resolve under local app data, Opera under roaming, and both Firefox
  // types to the profiles.ini file itself. Every other type, including a value outside the enum,
  // gives an empty path.
  for (const auto& c : cases) {
    // The type is printed as its integer, so a failure names the case.
    EXPECT_EQ(BrowserProfiles::Location(c.type, folders), c.expected) << static_cast<int>(c.type);
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
