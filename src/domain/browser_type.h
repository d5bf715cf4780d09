// Browser kinds and the two families that decide profile arguments and native-messaging
// manifests.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillbend::domain {

enum class BrowserType : int {
  Unknown = 0,
  Custom = 1,
  Brave = 2,
  Chrome = 3,
  Chromium = 4,
  DuckDuckGo = 5,
  Firefox = 6,
  FirefoxNightly = 7,
  Edge = 8,
  Opera = 9,
  Safari = 10,
  Vivaldi = 11,
};

inline constexpr std::array<BrowserType, 12> kAllBrowserTypes = {
    BrowserType::Unknown, BrowserType::Custom,         BrowserType::Brave,
    BrowserType::Chrome,  BrowserType::Chromium,       BrowserType::DuckDuckGo,
    BrowserType::Firefox, BrowserType::FirefoxNightly, BrowserType::Edge,
    BrowserType::Opera,   BrowserType::Safari,         BrowserType::Vivaldi};

// The enumeration name ("FirefoxNightly"), which is how a type is stored. Values outside the
// enumeration give their decimal number, as an enum's text form does.
std::string ToString(BrowserType type);
// Parses an enumeration name, ignoring case; nothing when it is none of them.
std::optional<BrowserType> ParseBrowserType(std::string_view name);

bool IsChromiumFamily(BrowserType type);
bool IsFirefoxFamily(BrowserType type);

}  // namespace quillbend::domain
