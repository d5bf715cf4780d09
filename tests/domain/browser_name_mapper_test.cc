/*
 * Checks how free text is turned into a BrowserType, which display name each type gets, and the
 * similarity score used for the matching. The Map cases run as a parameterized suite, one test per
 * input. GetDisplayName and NameSimilarity run their tables in plain loops. NameSimilarity is
 * checked as a set measure: each string is lower-cased and split into UTF-16 code units, and the
 * score is the shared units over all distinct units, taken both ways round.
 */
#include "domain/browser_name_mapper.h"

#include <gtest/gtest.h>

#include <ostream>

#include "domain/name_similarity.h"
#include "fakes/case_names.h"

namespace quillbend::domain {
namespace {

struct MapCase {
  std::string input;
  BrowserType expected;
  // Lets gtest print a failing parameter as its quoted input instead of as the raw bytes of the
  // struct.
  friend void PrintTo(const MapCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
  }
};

class BrowserNameMapperMapTest : public testing::TestWithParam<MapCase> {};

TEST_P(BrowserNameMapperMapTest, PicksTheClosestNameThatOccurs) {
  // Comparing the ToString forms makes a failure show type names rather than bare enum numbers.
  EXPECT_EQ(ToString(BrowserNameMapper::Map(GetParam().input)), ToString(GetParam().expected))
      << GetParam().input;
}

// The name generator gets each case's input text through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Names, BrowserNameMapperMapTest,
    testing::Values(MapCase{"Brave", BrowserType::Brave}, MapCase{"", BrowserType::Unknown},
                    MapCase{"Opera GX Stable", BrowserType::Opera},
                    MapCase{"Firefox Nightly", BrowserType::FirefoxNightly},
                    MapCase{"Mozilla Firefox", BrowserType::Firefox},
                    MapCase{"Google Chrome", BrowserType::Chrome},
                    MapCase{"Microsoft Edge", BrowserType::Edge},
                    MapCase{"Chromium", BrowserType::Chromium},
                    MapCase{"Chrome Chromium", BrowserType::Chromium},
                    // Found only once the blanks are gone.
                    MapCase{"Duck Duck Go", BrowserType::DuckDuckGo},
                    MapCase{R"(C:\Program Files\Google\Chrome\Application\chrome.exe)",
                            BrowserType::Chrome},
                    MapCase{"MY CUSTOM APP", BrowserType::Custom},
                    // Equally close: the lower value wins.
                    MapCase{"Chrome (custom build)", BrowserType::Custom},
                    MapCase{"Netscape Navigator", BrowserType::Unknown},
                    MapCase{"vivaldi", BrowserType::Vivaldi}),
    fakes::NumberedCaseName([](const MapCase& c) { return c.input; }));

TEST(BrowserNameMapperTest, GetDisplayNameGivesTheShownNames) {
  // Custom shows as Unknown too. So do the values cast from 12 and -1, which name no listed type,
  // so these out-of-range values still get a name.
  const std::vector<std::pair<BrowserType, std::string>> cases = {
      {BrowserType::Unknown, "Unknown"},
      {BrowserType::Custom, "Unknown"},
      {BrowserType::Brave, "Brave"},
      {BrowserType::Chrome, "Google Chrome"},
      {BrowserType::Chromium, "Chromium"},
      {BrowserType::DuckDuckGo, "DuckDuckGo"},
      {BrowserType::Firefox, "Firefox"},
      {BrowserType::FirefoxNightly, "Firefox Nightly"},
      {BrowserType::Edge, "Microsoft Edge"},
      {BrowserType::Opera, "Opera"},
      {BrowserType::Safari, "Safari"},
      {BrowserType::Vivaldi, "Vivaldi"},
      {static_cast<BrowserType>(12), "Unknown"},
      {static_cast<BrowserType>(-1), "Unknown"},
  };
  for (const auto& [type, name] : cases) {
    EXPECT_EQ(BrowserNameMapper::GetDisplayName(type), name) << static_cast<int>(type);
  }
}

struct SimilarityCase {
  const char* a;
  const char* b;
  double expected;
};

TEST(NameSimilarityTest, IsJaccardOfLowerCasedUtf16Units) {
  // Worked example: lower-cased, "Firefox Nightly" has 13 distinct units, the space among them.
  // "FirefoxNightly" has the same 12 without the space, giving 12/13, and "Firefox" shares 6 of
  // the 13. Repeats count once, so "aab" scores 1.0 against "ab".
  const SimilarityCase cases[] = {
      {"", "", 1.0},
      {"abc", "", 0.0},
      {"ABC", "cab", 1.0},
      {"aab", "ab", 1.0},
      {"Firefox Nightly", "FirefoxNightly", 12.0 / 13.0},
      {"Firefox Nightly", "Firefox", 6.0 / 13.0},
      {"\xC3\x84", "\xC3\xA4", 1.0},  // Ä and ä
      {"\xD0\x96", "\xD0\xB6", 1.0},  // Ж and ж
      // U+1F600 and U+1F601 share their high surrogate: one unit of three.
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", 1.0 / 3.0},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80x", 2.0 / 3.0},
  };
  for (const SimilarityCase& c : cases) {
    EXPECT_DOUBLE_EQ(NameSimilarity(c.a, c.b), c.expected) << c.a << " / " << c.b;
    // Run both ways round, since the score must not depend on argument order.
    EXPECT_DOUBLE_EQ(NameSimilarity(c.b, c.a), c.expected) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace quillbend::domain
