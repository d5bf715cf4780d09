/*
 * Checks BrowserService::Launch by using a StubBrowser program as the browser's command and
 * reading the argv it received. The tests cover profile arguments for each type, a URL that
 * arrives as one argument with its quotes rewritten, the refusal of links that begin with a dash,
 * and success judged by exit code or by the grace period. They also cover links too long to pass
 * on and commands that are missing or empty. Each test builds a new service with the fixture's
 * logger and a grace period.
 */
#include "infrastructure/browsers/browser_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "fakes/fakes.h"
#include "fakes/stub_browser.h"

namespace quillbend::infrastructure {
namespace {

using quillbend::fakes::StubBrowser;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Given the stub as the browser's command, we should see exactly the argv a real browser
// would receive.
class BrowserServiceTest : public ::testing::Test {
 protected:
  static domain::Browser StubOfType(domain::BrowserType type) {
    // The stub's program path is the command, so Launch runs the stub in place of a real browser.
    return domain::Browser("Stub", type, StubBrowser::Program());
  }
  // The long default leaves the outcome to the exit code; the outcome test shortens it for a stub
  // that keeps running.
  BrowserService Service(std::chrono::milliseconds grace = 20s) {
    return BrowserService(
        BrowserService::Collaborators{.Logger = logger_, .LaunchGracePeriod = grace});
  }

  // The tests ask the stub which arguments it received and whether it started.
  StubBrowser stub_;
  fakes::FakeLoggerFactory logs_;
  std::shared_ptr<application::ILogger> logger_ = logs_.CreateLogger("BrowserService");
};

struct ProfileCase {
  const char* name;
  domain::BrowserType type;
  bool has_profile;
  std::string profile_name;
  std::string cosmetic_name;
  std::vector<std::string> expected;  // before the URL
  friend void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }
};

class BrowserServiceProfileTest : public BrowserServiceTest,
                                  public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(BrowserServiceProfileTest, PassesProfileArgumentsThenTheUrl) {
  const ProfileCase& c = GetParam();
  // The arguments are the profile name, the cosmetic name and the id; Chrome and Edge pass the
  // name as the directory, while Firefox types pass the cosmetic name after "-P".
  const domain::Profile profile(c.profile_name, c.cosmetic_name, "id");
  ASSERT_TRUE(
      Service().Launch(StubOfType(c.type), "https://x.test/", c.has_profile ? &profile : nullptr));
  // The URL is always expected as the last argument, after any profile arguments.
  std::vector<std::string> expected = c.expected;
  expected.push_back("https://x.test/");
  EXPECT_THAT(stub_.Args(), ElementsAreArray(expected));
}

using domain::BrowserType;
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserServiceProfileTest,
    ::testing::Values(
        ProfileCase{"Chrome",
                    BrowserType::Chrome,
                    true,
                    "Profile 1",
                    "Work",
                    {"--profile-directory=Profile 1"}},
        ProfileCase{"Edge",
                    BrowserType::Edge,
                    true,
                    "Default",
                    "Person 1",
                    {"--profile-directory=Default"}},
        ProfileCase{
            "Firefox", BrowserType::Firefox, true, "abcd.work", "my work", {"-P", "my work"}},
        ProfileCase{
            "FirefoxNightly", BrowserType::FirefoxNightly, true, "x.dev", "dev", {"-P", "dev"}},
        // Profile names are free text: each still arrives as one whole argument.
        ProfileCase{"FirefoxTrailingBackslash",
                    BrowserType::Firefox,
                    true,
                    "x.w",
                    "work\\",
                    {"-P", "work\\"}},
        ProfileCase{"FirefoxQuote",
                    BrowserType::Firefox,
                    true,
                    "x.q",
                    "my \"best\" \\\"x",
                    {"-P", "my \"best\" \\\"x"}},
        ProfileCase{"ChromeTrailingBackslashes",
                    BrowserType::Chrome,
                    true,
                    "Dir \\\\",
                    "Work",
                    {"--profile-directory=Dir \\\\"}},
        ProfileCase{"NoProfile", BrowserType::Chrome, false, "", "", {}},
        ProfileCase{"BlankProfileName", BrowserType::Chrome, true, "  ", "Work", {}},
        ProfileCase{"Safari", BrowserType::Safari, true, "Profile 1", "Work", {}},
        ProfileCase{"Opera", BrowserType::Opera, true, "Profile 1", "Work", {}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct UrlCase {
  const char* name;
  std::string url;
  std::string received;
  friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
};

class BrowserServiceUrlTest : public BrowserServiceTest,
                              public ::testing::WithParamInterface<UrlCase> {};

TEST_P(BrowserServiceUrlTest, UrlArrivesAsExactlyOneArgument) {
  const domain::Profile profile("Profile 1", "Work", "id");
  // Double quotes in the URL become %22, so text after a quote, such as "--incognito", stays
  // inside the URL argument; backslashes and blanks pass through unchanged.
  ASSERT_TRUE(Service().Launch(StubOfType(BrowserType::Chrome), GetParam().url, &profile));
  EXPECT_THAT(stub_.Args(), ElementsAre("--profile-directory=Profile 1", GetParam().received));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserServiceUrlTest,
    ::testing::Values(UrlCase{"Plain", "https://x.test/a?b=c&d=e", "https://x.test/a?b=c&d=e"},
                      UrlCase{"Blanks", "https://x.test/a b\tc", "https://x.test/a b\tc"},
                      UrlCase{"Quotes", "https://x.test/?q=\"a b\" --incognito \"",
                              "https://x.test/?q=%22a b%22 --incognito %22"},
                      UrlCase{"TrailingBackslash", "https://x.test/a\\", "https://x.test/a\\"},
                      UrlCase{"BackslashesBeforeQuote", "https://x.test/\\\\\" -x",
                              "https://x.test/\\\\%22 -x"},
                      UrlCase{"InnerDash", "https://x.test/-P", "https://x.test/-P"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(BrowserServiceTest, AUrlWithBlanksStaysWholeAfterAProfileEndingInABackslash) {
  const domain::Profile profile("x.w", "work\\", "id");
  const std::string url = "https://x.test/?q=a -headless --remote-debugging-port=9222";
  // The profile ends in a backslash and the URL holds blanks and switch-like text, yet all three
  // arguments arrive whole.
  ASSERT_TRUE(Service().Launch(StubOfType(BrowserType::Firefox), url, &profile));
  EXPECT_THAT(stub_.Args(), ElementsAre("-P", "work\\", url));
}

TEST_F(BrowserServiceTest, ALinkThatBeginsWithADashIsNotLaunched) {
  // White space before the dash counts as nothing: browsers that trim their arguments would
  // still read a switch. No-break, ideographic and line-separator spaces are white space too.
  for (const std::string url : {"-P", "--remote-debugging-port=9222", " \t-x", "-", "\xC2\xA0-y",
                                "\xE3\x80\x80--z", "\xE2\x80\xA8 -w"}) {
    // Each link is refused before anything runs.
    EXPECT_FALSE(Service().Launch(StubOfType(BrowserType::Chrome), url, nullptr)) << url;
  }
  // Refusal happens before starting, so the stub never ran for any of these links.
  EXPECT_FALSE(stub_.Started());
  // One log line per link, in order; the lone "-" is expected to log the reason rather than the
  // text.
  EXPECT_THAT(logs_.Lines(), ElementsAre(HasSubstr("-P"), HasSubstr("--remote-debugging-port=9222"),
                                         HasSubstr("-x"), HasSubstr("must not begin with '-'"),
                                         HasSubstr("-y"), HasSubstr("--z"), HasSubstr("-w")));
}

struct OutcomeCase {
  const char* name;
  int exit_code;
  bool hold;
  bool launched;
  friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class BrowserServiceOutcomeTest : public BrowserServiceTest,
                                  public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(BrowserServiceOutcomeTest, ReportsWhetherTheBrowserStarted) {
  // The stub's exit code is set before launching; Hold keeps it running.
  stub_.ExitWith(GetParam().exit_code);
  if (GetParam().hold) stub_.Hold();
  // A held stub outlives the 150 ms grace and counts as launched even though it would exit with 1;
  // otherwise success follows the exit code.
  EXPECT_EQ(Service(GetParam().hold ? 150ms : 20s)
                .Launch(StubOfType(BrowserType::Firefox), "https://x.test/", nullptr),
            GetParam().launched);
  // The stub starts in every case, including the one Launch reports as failed.
  EXPECT_TRUE(stub_.WaitForStart());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowserServiceOutcomeTest,
                         ::testing::Values(OutcomeCase{"ExitsZero", 0, false, true},
                                           OutcomeCase{"ExitsOne", 1, false, false},
                                           OutcomeCase{"StillRunning", 1, true, true}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(BrowserServiceTest, ALinkTooLongForTheSystemIsLoggedWithItsRealCause) {
  // Over 256 KiB of text after the prefix.
  const std::string url = "https://x.test/?q=" + std::string(256 * 1024, 'a');
  // Launch fails without starting the stub and logs one error naming the browser, the words "too
  // long" and the link's length.
  EXPECT_FALSE(Service().Launch(StubOfType(BrowserType::Chrome), url, nullptr));
  EXPECT_FALSE(stub_.Started());
  EXPECT_THAT(logs_.Lines(application::LogLevel::Error),
              ElementsAre(::testing::AllOf(HasSubstr("Stub"), HasSubstr("too long"),
                                           HasSubstr(std::to_string(url.size())))));
}

TEST_F(BrowserServiceTest, AMissingCommandFails) {
  const domain::Browser missing("Gone", BrowserType::Chrome, "/nonexistent-dir/chrome");
  // A program path that does not exist yields false rather than an exception.
  EXPECT_FALSE(Service().Launch(missing, "https://x.test/", nullptr));
  // An empty command is refused as well.
  EXPECT_FALSE(Service().Launch(domain::Browser("Empty", BrowserType::Custom, ""),
                                "https://x.test/", nullptr));
}

}  // namespace
}  // namespace quillbend::infrastructure
