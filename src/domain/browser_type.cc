#include "domain/browser_type.h"

#include "domain/ascii.h"
#include "domain/browser.h"

namespace quillbend::domain {
namespace {

const char* EnumName(BrowserType type) {
  switch (type) {
    case BrowserType::Unknown:
      return "Unknown";
    case BrowserType::Custom:
      return "Custom";
    case BrowserType::Brave:
      return "Brave";
    case BrowserType::Chrome:
      return "Chrome";
    case BrowserType::Chromium:
      return "Chromium";
    case BrowserType::DuckDuckGo:
      return "DuckDuckGo";
    case BrowserType::Firefox:
      return "Firefox";
    case BrowserType::FirefoxNightly:
      return "FirefoxNightly";
    case BrowserType::Edge:
      return "Edge";
    case BrowserType::Opera:
      return "Opera";
    case BrowserType::Safari:
      return "Safari";
    case BrowserType::Vivaldi:
      return "Vivaldi";
  }
  return nullptr;
}

}  // namespace

std::string ToString(BrowserType type) {
  const char* name = EnumName(type);
  return name != nullptr ? name : std::to_string(static_cast<int>(type));
}

std::optional<BrowserType> ParseBrowserType(std::string_view name) {
  for (BrowserType type : kAllBrowserTypes) {
    if (ascii::EqualsIgnoringCase(name, EnumName(type))) return type;
  }
  return std::nullopt;
}

bool IsChromiumFamily(BrowserType type) { return Browser::ChromiumFamily().contains(type); }
bool IsFirefoxFamily(BrowserType type) { return Browser::FirefoxFamily().contains(type); }

}  // namespace quillbend::domain
