#include "domain/browser.h"

#include <limits>

#include "domain/hash.h"
#include "domain/string_extensions.h"
#include "domain/unicode.h"

namespace quillbend::domain {

std::string Browser::Id() const { return Hash::Compute(command_); }

std::shared_ptr<Browser> Browser::Unknown() {
  return std::make_shared<Browser>("", BrowserType::Unknown, "");
}

std::shared_ptr<Browser> Browser::Custom() {
  return std::make_shared<Browser>("", BrowserType::Custom, "");
}

const std::set<BrowserType>& Browser::ChromiumFamily() {
  static const std::set<BrowserType> family = {BrowserType::Brave, BrowserType::Chrome,
                                               BrowserType::Chromium, BrowserType::Edge,
                                               BrowserType::Vivaldi};
  return family;
}

const std::set<BrowserType>& Browser::FirefoxFamily() {
  static const std::set<BrowserType> family = {BrowserType::Firefox, BrowserType::FirefoxNightly};
  return family;
}

bool Browser::CouldTakeAsSwitch(std::string_view url) {
  return unicode::Trim(url).starts_with('-');
}

std::vector<std::string> Browser::GetProfileArgs(const Browser& browser, const Profile* profile,
                                                 bool new_window) {
  if (browser.Type() == BrowserType::Safari || profile == nullptr ||
      unicode::IsBlank(profile->Name())) {
    return {};
  }
  std::string window_flag = new_window ? "--new-window" : "";
  // Profile names are free text: quoted by the command-line rules, a name ending in a
  // backslash or holding a quote still arrives whole and leaves the URL after it alone.
  if (IsFirefoxFamily(browser.Type())) {
    return {"-P", StringExtensions::QuoteArgument(profile->CosmeticName()), std::move(window_flag)};
  }
  if (IsChromiumFamily(browser.Type())) {
    return {"--profile-directory=" + StringExtensions::QuoteArgument(profile->Name()),
            std::move(window_flag)};
  }
  return {};
}

std::shared_ptr<Profile> Profile::None() { return std::make_shared<Profile>("", "", ""); }

std::shared_ptr<Rule> Rule::New() {
  return std::make_shared<Rule>(0, std::numeric_limits<int>::max(), "", PatternType::Glob(),
                                RuleType::Url, std::nullopt, std::nullopt);
}

std::shared_ptr<Rule> Rule::CatchAll(const Browser& browser) {
  return std::make_shared<Rule>(0, std::numeric_limits<int>::min(), ".*", PatternType::Regex(),
                                RuleType::Url, browser.Id(), std::nullopt);
}

std::shared_ptr<Filter> Filter::New() {
  return std::make_shared<Filter>(0, 0, true, "", "", PatternType::Glob(), "");
}

}  // namespace quillbend::domain
