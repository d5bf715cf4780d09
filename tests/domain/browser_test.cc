/*
 * Checks the domain objects a launch is built from: Browser identity and its factories, the
 * Chromium and Firefox families, and type names. It also checks the command-line arguments that
 * select a profile and the defaults of Profile, Rule and Filter. A Browser's Id follows its
 * current command. A Profile's Id is built once from its browser id and name and then kept. Each
 * profile-argument row in the parameterized suite names its own test through its label.
 */
#include "domain/browser.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "domain/hash.h"
#include "domain/regex.h"

namespace quillbend::domain {
namespace {

// Only the command feeds the Id; name and type are left out, so two browsers with one command
// share an Id.
TEST(BrowserTest, IdIsSha1OfCommandWhateverTheNameAndType) {
  // An empty command still gets the fixed digest below, not an empty Id.
  const Browser empty("Nothing", BrowserType::Custom, "");
  EXPECT_EQ(empty.Id(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

  const Browser a("Chrome", BrowserType::Chrome, R"(C:\x\chrome.exe)");
  const Browser b("Other name", BrowserType::Edge, R"(C:\x\chrome.exe)");
  EXPECT_EQ(a.Id(), b.Id());
  EXPECT_EQ(a.Id(), Hash::Compute(R"(C:\x\chrome.exe)"));
}

TEST(BrowserTest, IdFollowsTheCommand) {
  Browser browser("B", BrowserType::Brave, "/usr/bin/brave");
  const std::string before = browser.Id();
  // The Id is worked out from the current command, so changing the command gives a new Id, unlike
  // a Profile's Id, which stays as built.
  browser.SetCommand("/usr/bin/brave-browser");
  EXPECT_NE(browser.Id(), before);
  EXPECT_EQ(browser.Id(), Hash::Compute("/usr/bin/brave-browser"));
}

TEST(BrowserTest, UnknownAndCustomAreFreshObjectsEachTime) {
  const BrowserPtr first = Browser::Unknown();
  const BrowserPtr second = Browser::Unknown();
  // Each call builds a new object, so the two pointers differ although every field matches.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Type(), BrowserType::Unknown);
  EXPECT_EQ(first->Command(), "");
  EXPECT_EQ(first->CosmeticName(), "");

  const BrowserPtr custom = Browser::Custom();
  EXPECT_EQ(custom->Type(), BrowserType::Custom);
  EXPECT_NE(custom, Browser::Custom());

  const RulePtr rule = Rule::New();
  const ProfilePtr profile = Profile::None();
  // LaunchMatch does not compare the browser it holds by its fields. Two Unknown browsers with
  // equal fields make unequal matches, while one shared browser makes equal ones.
  EXPECT_NE((LaunchMatch{rule, first, profile}), (LaunchMatch{rule, second, profile}));
  EXPECT_EQ((LaunchMatch{rule, first, profile}), (LaunchMatch{rule, first, profile}));
}

TEST(BrowserTest, FamiliesHoldExactlyTheirMembers) {
  const std::set<BrowserType> chromium = {BrowserType::Brave, BrowserType::Chrome,
                                          BrowserType::Chromium, BrowserType::Edge,
                                          BrowserType::Vivaldi};
  const std::set<BrowserType> firefox = {BrowserType::Firefox, BrowserType::FirefoxNightly};
  EXPECT_EQ(Browser::ChromiumFamily(), chromium);
  EXPECT_EQ(Browser::FirefoxFamily(), firefox);
  // Looping over kAllBrowserTypes makes any new type fail here until the sets above and the
  // Is…Family checks agree on it. Opera is outside both families.
  for (BrowserType type : kAllBrowserTypes) {
    SCOPED_TRACE(ToString(type));
    EXPECT_EQ(IsChromiumFamily(type), chromium.contains(type));
    EXPECT_EQ(IsFirefoxFamily(type), firefox.contains(type));
  }
}

TEST(BrowserTypeTest, NamesRoundTripIgnoringCase) {
  for (BrowserType type : kAllBrowserTypes) {
    std::string lower = ToString(type);
    // ASCII-lower the name to check that parsing ignores case.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ParseBrowserType(ToString(type)), type) << ToString(type);
    EXPECT_EQ(ParseBrowserType(lower), type) << lower;
  }
  EXPECT_EQ(ToString(BrowserType::FirefoxNightly), "FirefoxNightly");
  // A value with no name is written as its decimal number.
  EXPECT_EQ(ToString(static_cast<BrowserType>(42)), "42");
  // Only the ToString spelling parses; the spaced display form is rejected.
  EXPECT_EQ(ParseBrowserType("Firefox Nightly"), std::nullopt);
  EXPECT_EQ(ParseBrowserType(""), std::nullopt);
}

struct ProfileArgsCase {
  const char* label;
  BrowserType type;
  std::optional<Profile> profile;
  bool new_window;
  std::vector<std::string> expected;
  friend void PrintTo(const ProfileArgsCase& c, std::ostream* os) { *os << c.label; }
};

class ProfileArgsTest : public testing::TestWithParam<ProfileArgsCase> {};

TEST_P(ProfileArgsTest, BuildsTheFamilysArguments) {
  const ProfileArgsCase& c = GetParam();
  const Browser browser("b", c.type, "/bin/b");
  // An empty optional becomes a null pointer, which is the no-profile case.
  const Profile* profile = c.profile ? &*c.profile : nullptr;
  EXPECT_EQ(Browser::GetProfileArgs(browser, profile, c.new_window), c.expected);
}

// Chromium-family types give --profile-directory with the quoted Name, and Firefox-family types
// give -P with the quoted CosmeticName. In these lists the last slot is --new-window or an empty
// string. A blank Name, including a no-break space with a tab, gives an empty list, and so does no
// profile at all. This holds even for Firefox, whose argument uses the cosmetic name. Opera,
// DuckDuckGo, Safari and Custom get no arguments, even when a new window is asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileArgsTest,
    testing::Values(
        ProfileArgsCase{"ChromeByDirectory",
                        BrowserType::Chrome,
                        Profile("Profile 1", "Person 1", "id"),
                        false,
                        {"--profile-directory=\"Profile 1\"", ""}},
        ProfileArgsCase{"EdgeNewWindow",
                        BrowserType::Edge,
                        Profile("Default", "Me", "id"),
                        true,
                        {"--profile-directory=\"Default\"", "--new-window"}},
        ProfileArgsCase{"FirefoxByCosmeticName",
                        BrowserType::Firefox,
                        Profile("abcd.work", "work", "id"),
                        true,
                        {"-P", "\"work\"", "--new-window"}},
        ProfileArgsCase{"NightlyIsFirefoxFamily",
                        BrowserType::FirefoxNightly,
                        Profile("x.default", "default", "id"),
                        false,
                        {"-P", "\"default\"", ""}},
        ProfileArgsCase{
            "FirefoxBlankName", BrowserType::Firefox, Profile("  ", "work", "id"), false, {}},
        ProfileArgsCase{"ChromeNoBreakSpaceName",
                        BrowserType::Chrome,
                        Profile("\xC2\xA0\t", "Person", "id"),
                        false,
                        {}},
        ProfileArgsCase{
            "ChromeEmptyName", BrowserType::Chrome, Profile("", "Person", "id"), false, {}},
        ProfileArgsCase{"NoProfile", BrowserType::Chrome, std::nullopt, false, {}},
        ProfileArgsCase{"Opera", BrowserType::Opera, Profile("Default", "Me", "id"), false, {}},
        ProfileArgsCase{
            "DuckDuckGo", BrowserType::DuckDuckGo, Profile("Default", "Me", "id"), false, {}},
        ProfileArgsCase{"Safari", BrowserType::Safari, Profile("Default", "Me", "id"), true, {}},
        ProfileArgsCase{"Custom", BrowserType::Custom, Profile("Default", "Me", "id"), false, {}}),
    [](const testing::TestParamInfo<ProfileArgsCase>& param_info) {
      // The label becomes the test name, so each label must be unique and valid as a gtest name.
      return param_info.param.label;
    });

TEST(ProfileTest, IdIsBrowserIdDashNameFixedAtConstruction) {
  Profile profile("Default", "Person 1", "abc");
  // The Id joins browser id and name with a dash at construction. The setters below leave it
  // unchanged, and Browser() starts null.
  EXPECT_EQ(profile.Id(), "abc-Default");
  EXPECT_EQ(profile.Browser(), nullptr);
  profile.SetName("Other");
  profile.SetBrowserId("xyz");
  EXPECT_EQ(profile.Id(), "abc-Default");

  // None() gives a new profile on each call, and its Id is only the dash. A default-built Profile
  // has an empty Id with no dash.
  EXPECT_EQ(Profile::None()->Id(), "-");
  EXPECT_NE(Profile::None(), Profile::None());
  EXPECT_EQ(Profile().Id(), "");
}

TEST(RuleTest, NewStartsAtTheTopAsAnEmptyGlob) {
  const RulePtr rule = Rule::New();
  EXPECT_EQ(rule->Id(), 0);
  // A new rule has Id 0 and the highest int priority.
  EXPECT_EQ(rule->Priority(), std::numeric_limits<int>::max());
  EXPECT_EQ(rule->Pattern(), "");
  EXPECT_EQ(rule->GetPatternType(), PatternType::Glob());
  EXPECT_EQ(rule->Type(), RuleType::Url);
  EXPECT_EQ(rule->BrowserId(), std::nullopt);
  EXPECT_EQ(rule->ProfileId(), std::nullopt);
  EXPECT_NE(Rule::New(), rule);
}

TEST(RuleTest, CatchAllMatchesEveryUrlForItsBrowserAtTheBottom) {
  const Browser browser("Firefox", BrowserType::Firefox, "/usr/bin/firefox");
  const RulePtr rule = Rule::CatchAll(browser);
  // CatchAll sits at the lowest int priority, so any other rule outranks it. It carries the
  // browser's Id and no profile.
  EXPECT_EQ(rule->Priority(), std::numeric_limits<int>::min());
  EXPECT_EQ(rule->BrowserId(), browser.Id());
  EXPECT_EQ(rule->ProfileId(), std::nullopt);
  EXPECT_EQ(rule->Type(), RuleType::Url);
  // Its pattern, turned into a regex, must match each URL below, the empty one and non-ASCII bytes
  // included.
  const Regex regex(PatternType::ToRegex(rule->GetPatternType(), rule->Pattern()));
  for (const char* url : {"", "https://example.com/", "mailto:a@b", "x\xC3\xA9"}) {
    EXPECT_TRUE(regex.Search(url)) << url;
  }
}

TEST(FilterTest, NewIsAnEnabledEmptyGlob) {
  const FilterPtr filter = Filter::New();
  EXPECT_EQ(filter->Id(), 0);
  // Unlike Rule::New, a new filter starts at priority 0.
  EXPECT_EQ(filter->Priority(), 0);
  EXPECT_TRUE(filter->IsEnabled());
  EXPECT_EQ(filter->Name(), "");
  EXPECT_EQ(filter->Pattern(), "");
  EXPECT_EQ(filter->Template(), "");
  EXPECT_EQ(filter->GetPatternType(), PatternType::Glob());
}

}  // namespace
}  // namespace quillbend::domain
