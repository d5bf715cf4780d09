#include "application/services/url_launcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "application/env.h"
#include "application/services/event_service.h"
#include "domain/events/events.h"
#include "fakes/fakes.h"
#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"

namespace quillbend::application {
namespace {

// The notice's line break: the Linux notification servers break lines at '\r', the Windows
// balloon at '\n'.
const std::string kBreak = Env::Platform() == PlatformKind::Linux ? "\r" : "\n";

using domain::Browser;
using domain::BrowserType;
using domain::Filter;
using domain::PatternType;
using domain::Profile;
using domain::Rule;
using domain::RuleType;
using fakes::Launch;
using fakes::Notice;

constexpr int kLowest = -2147483647 - 1;

class UrlLauncherTest : public ::testing::Test {
 protected:
  UrlLauncherTest()
      : repo_(std::make_shared<fakes::FakeRepo>()),
        notifier_(std::make_shared<fakes::FakeNotifier>()),
        browsers_(std::make_shared<fakes::FakeBrowserLauncher>()),
        desktop_(std::make_shared<fakes::FakeDesktop>("Terminal")),
        bus_(std::make_shared<EventService>()),
        launcher_(repo_, notifier_, browsers_, desktop_, bus_,
                  logs_.CreateLogger("Quillbend.Application.Services.UrlLauncher"), cache_) {
    launcher_.Init();
  }

  std::shared_ptr<Browser> AddBrowser(const std::string& name, const std::string& command,
                                      BrowserType type = BrowserType::Firefox) {
    auto browser = std::make_shared<Browser>(name, type, command);
    repo_->browsers_.push_back(browser);
    return browser;
  }
  void AddProfile(const std::string& name, const Browser& browser) {
    repo_->profiles_.push_back(std::make_shared<Profile>(name, name + " (shown)", browser.Id()));
  }
  void AddRule(int id, int priority, const std::string& pattern, const PatternType& type,
               std::optional<std::string> browser_id, std::optional<std::string> profile_id = {},
               RuleType rule_type = RuleType::Url) {
    repo_->rules_.push_back(std::make_shared<Rule>(id, priority, pattern, type, rule_type,
                                                   std::move(browser_id), std::move(profile_id)));
  }
  void AddFilter(int id, bool enabled, const std::string& name, const std::string& pattern,
                 const PatternType& type, const std::string& template_text) {
    repo_->filters_.push_back(
        std::make_shared<Filter>(id, 0, enabled, name, pattern, type, template_text));
  }
  // One browser with a catch-all rule, so every non-blank URL matches.
  std::shared_ptr<Browser> RouteEverythingTo(const std::string& name, const std::string& command) {
    auto browser = AddBrowser(name, command);
    AddRule(100, kLowest, ".*", PatternType::Regex(), browser->Id());
    return browser;
  }
  // https://1.test opened in Brave and notified, then Brave's failure logged and notified.
  void ExpectOpenedOnceThenCouldNotOpenBrave() const {
    EXPECT_EQ(
        notifier_->notices_,
        (std::vector<Notice>{
            {" Opening Brave", "URL: https://1.test" + kBreak + "App: Terminal"},
            {" Could not open Brave", "Ensure that '/opt/brave' exists and is executable."}}));
    EXPECT_EQ(logs_.Lines(LogLevel::Error),
              std::vector<std::string>{"Could not open Brave. Ensure its command '/opt/brave' "
                                       "exists and is executable. "});
  }
  std::vector<std::string> Urls() const {
    std::vector<std::string> urls;
    for (const Launch& l : browsers_->launched_) urls.push_back(l.url);
    return urls;
  }

  std::shared_ptr<fakes::FakeRepo> repo_;
  std::shared_ptr<fakes::FakeNotifier> notifier_;
  std::shared_ptr<fakes::FakeBrowserLauncher> browsers_;
  std::shared_ptr<fakes::FakeDesktop> desktop_;
  std::shared_ptr<EventService> bus_;
  fakes::FakeLoggerFactory logs_;
  RegexCache cache_{2};  // smaller than most rule sets below
  UrlLauncher launcher_;
};

TEST(UrlLauncherCleanTest, RemovesSchemeAndRepairsColonIgnoringCase) {
  struct Case {
    std::string arg;
    std::string cleaned;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"quillbend://https//example.com/a", "https://example.com/a"},
      {"https://a.test/\0b\0"s, "https://a.test/%00b%00"},  // a command line cannot carry a NUL
      {"QuillBend://HTTP//example.com", "http://example.com"},
      {"https://a.test/quillbend://b?QUILLBEND://c", "https://a.test/b?c"},
      {"quillbend://", ""},
      {"quillbend:/https://x", "quillbend:/https://x"},
      {"https://already.fine/http//x", "https://already.fine/http://x"},
      {"quillquillbend://bend://x", "quillbend://x"},  // removed text is not searched again
  };
  for (const Case& c : cases) EXPECT_EQ(UrlLauncher::Clean(c.arg), c.cleaned) << c.arg;
}

// Given a process locale whose case rules differ from ASCII's (Turkish in ISO-8859-9 lowers
// 'I' to dotless i and upper-case dotted I to 'i'), cleaning should still follow ASCII.
TEST(UrlLauncherCleanTest, IgnoresTheProcessLocale) {
  quillbend::fakes::TempDir locales;
  const std::string name = "tr_TR.ISO-8859-9";
  const std::string make =
      "localedef -i tr_TR -f ISO-8859-9 '" + (locales.path() / name).string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make " << name;
  quillbend::fakes::ScopedEnv env;
  env.Set("LOCPATH", locales.path().string());
  ASSERT_NE(std::setlocale(LC_CTYPE, name.c_str()), nullptr);

  const std::string cleaned_upper = UrlLauncher::Clean("QUILLBEND://HTTPS//x.test/I");
  const std::string cleaned_dotted = UrlLauncher::Clean("QU\xDDLLBEND://x.test");
  std::setlocale(LC_CTYPE, "C");

  EXPECT_EQ(cleaned_upper, "https://x.test/I");
  EXPECT_EQ(cleaned_dotted, "QU\xDDLLBEND://x.test");
}

TEST_F(UrlLauncherTest, NoArgumentsLogsAndTouchesNothing) {
  launcher_.LaunchAsync({});
  EXPECT_EQ(logs_.Lines(), std::vector<std::string>{"LaunchAsync()"});
  EXPECT_TRUE(repo_->Calls().empty());
  EXPECT_EQ(desktop_->calls_, 0);
}

TEST_F(UrlLauncherTest, LaunchesAndNoticesEachUrlInOrder) {
  RouteEverythingTo("Firefox", "/usr/bin/firefox");
  launcher_.LaunchAsync({"https://a.test/{{x}}", "quillbend://https//b.test"});

  EXPECT_EQ(browsers_->launched_,
            (std::vector<Launch>{{"Firefox", "/usr/bin/firefox", "https://a.test/{{x}}", {}},
                                 {"Firefox", "/usr/bin/firefox", "https://b.test", {}}}));
  EXPECT_EQ(notifier_->notices_,
            (std::vector<Notice>{
                {" Opening Firefox", "URL: https://a.test/{{x}}" + kBreak + "App: Terminal"},
                {" Opening Firefox", "URL: https://b.test" + kBreak + "App: Terminal"}}));
  EXPECT_EQ(logs_.Lines(LogLevel::Information),
            (std::vector<std::string>{
                "LaunchAsync(https://a.test/{{x}}, quillbend://https//b.test)",
                "Opening Firefox with URL: https://a.test/{{x}} from app 'Terminal'",
                "Opening Firefox with URL: https://b.test from app 'Terminal'"}));
  EXPECT_EQ(desktop_->calls_, 1) << "the title is read once per call";
}

TEST_F(UrlLauncherTest, BlankUrlIsSkippedWithWarningAndRoutingGoesOn) {
  RouteEverythingTo("Firefox", "firefox");
  launcher_.LaunchAsync({"quillbend://", " \t", "https://next.test"});
  EXPECT_EQ(Urls(), std::vector<std::string>{"https://next.test"});
  auto warnings = logs_.Lines(LogLevel::Warning);
  EXPECT_EQ(warnings[0], "No match for URL: ");
  EXPECT_EQ(warnings[1], "No match for URL:  \t");
}

TEST_F(UrlLauncherTest, StopsAfterFailedLaunch) {
  RouteEverythingTo("Brave", "/opt/brave");
  browsers_->results_ = {true, false, true};
  launcher_.LaunchAsync({"https://1.test", "https://2.test", "https://3.test"});

  EXPECT_EQ(Urls(), (std::vector<std::string>{"https://1.test", "https://2.test"}));
  ExpectOpenedOnceThenCouldNotOpenBrave();
}

// A browser started while the one before it still comes up may lose its link, or open the
// links out of order: each launch waits until the browser started before is no longer watched.
// The last one's watch is left to run, so that a call waits no longer than its last start; a
// later call, here the extension's, waits for it before its own start.
TEST_F(UrlLauncherTest, EachLaunchWaitsForTheWatchOfTheBrowserStartedBefore) {
  RouteEverythingTo("Brave", "/opt/brave");
  launcher_.LaunchAsync({"https://1.test", "https://2.test", "https://3.test"});
  EXPECT_EQ(browsers_->events_,
            (std::vector<std::string>{"start https://1.test", "watch https://1.test",
                                      "start https://2.test", "watch https://2.test",
                                      "start https://3.test"}));
  EXPECT_EQ(notifier_->notices_.size(), 3u);

  bus_->PublishAsync(domain::events::LaunchRequestEvent::FromBrowser("https://4.test"));
  EXPECT_EQ(browsers_->events_.size(), 7u);
  EXPECT_EQ(browsers_->events_[5], "watch https://3.test");
  EXPECT_EQ(browsers_->events_[6], "start https://4.test");
}

TEST_F(UrlLauncherTest, BrowserThatFailsWithinItsWatchEndsTheCallAsAFailedStartDoes) {
  RouteEverythingTo("Brave", "/opt/brave");
  browsers_->watch_results_ = {false};
  launcher_.LaunchAsync({"https://1.test", "https://2.test"});

  EXPECT_EQ(Urls(), std::vector<std::string>{"https://1.test"});
  ExpectOpenedOnceThenCouldNotOpenBrave();
}

TEST_F(UrlLauncherTest, NoticeGoesOutAtStartAndAnEarlyFailureIsReportedWhenItComes) {
  RouteEverythingTo("Brave", "/opt/brave");
  launcher_.LaunchAsync({"https://1.test"});

  // The browser runs: its notice is out and no failure is known yet.
  EXPECT_EQ(Urls(), (std::vector<std::string>{"https://1.test"}));
  ASSERT_EQ(browsers_->early_failures_.size(), 1u);
  EXPECT_EQ(notifier_->notices_.size(), 1u);
  EXPECT_TRUE(logs_.Lines(LogLevel::Error).empty());

  // It then exits with a failure while it is still watched.
  browsers_->early_failures_[0]();
  EXPECT_EQ(
      notifier_->notices_.back(),
      (Notice{" Could not open Brave", "Ensure that '/opt/brave' exists and is executable."}));
  EXPECT_EQ(logs_.Lines(LogLevel::Error),
            std::vector<std::string>{"Could not open Brave. Ensure its command '/opt/brave' "
                                     "exists and is executable. "});
  launcher_.WaitForLaunches();
  EXPECT_EQ(browsers_->waits_, 1);
}

TEST_F(UrlLauncherTest, RulesAreTriedByPriorityThenStorageOrder) {
  auto browser = AddBrowser("B", "b");
  AddRule(1, 5, "a", PatternType::Contains(), browser->Id());
  AddRule(2, 10, "b", PatternType::Contains(), browser->Id());
  AddRule(3, 10, "c", PatternType::Contains(), browser->Id());
  AddRule(4, kLowest, ".*", PatternType::Regex(), browser->Id());
  struct Case {
    const char* url;
    int rule_id;
  };
  const Case cases[] = {{"abc", 2}, {"ca", 3}, {"cb", 2}, {"a", 1}, {"zzz", 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(launcher_.GetMatchAsync(c.url, "").Rule->Id(), c.rule_id) << c.url;
  }
}

TEST_F(UrlLauncherTest, PriorityOrderHoldsOverTheWholeRangeOfPriorities) {
  auto browser = AddBrowser("B", "b");
  constexpr int kHighest = 2147483647;
  struct Case {
    std::vector<int> priorities;  // in storage order; rule ids are 1, 2, ...
    int rule_id;                  // every rule matches: the first tried wins
  };
  const Case cases[] = {
      {{kLowest, kHighest}, 2},
      {{kHighest, kLowest}, 1},
      {{-1, 0}, 2},
      {{0, -1}, 1},
      {{-5, -5, -5}, 1},
      {{1, kHighest, kHighest}, 2},
      {{kLowest, -1, kLowest}, 2},
      {{kLowest, kLowest}, 1},
      {{kHighest - 1, kHighest, 7}, 2},
      {{-2147483647, kLowest, -3}, 3},
  };
  for (const Case& c : cases) {
    repo_->rules_.clear();
    for (std::size_t i = 0; i < c.priorities.size(); ++i) {
      AddRule(static_cast<int>(i + 1), c.priorities[i], "x", PatternType::Contains(),
              browser->Id());
    }
    EXPECT_EQ(launcher_.GetMatchAsync("https://x.test", "").Rule->Id(), c.rule_id)
        << ::testing::PrintToString(c.priorities);
  }
}

// The first match compiles the rules for the interpreter, the second JIT-compiles them, the
// third reuses the machine code: all three must answer alike.
TEST_F(UrlLauncherTest, RepeatedMatchingAnswersAsTheFirstMatchDid) {
  auto browser = AddBrowser("B", "b");
  AddRule(1, 60, "https://docs.", PatternType::StartsWith(), browser->Id());
  AddRule(2, 50, ".pdf", PatternType::EndsWith(), browser->Id());
  AddRule(3, 40, "a+b (c)", PatternType::Contains(), browser->Id());
  AddRule(4, 30, "*://*.example.*/x*", PatternType::Glob(), browser->Id());
  AddRule(5, 20, "^https?://(www\\.)?caf\xC3\xA9\\.test/\\w+$", PatternType::Regex(),
          browser->Id());
  AddRule(6, 10, "Mail", PatternType::Contains(), browser->Id(), {}, RuleType::App);
  AddRule(7, kLowest, ".*", PatternType::Regex(), browser->Id());
  struct Case {
    const char* url;
    const char* app;
    int rule_id;
  };
  const Case cases[] = {
      {"https://docs.test/a.pdf", "", 1},
      {"http://docs.test/a.pdf", "", 2},
      {"http://docs.test/a.pdf\n", "", 2},  // "$" also matches before a final line break
      {"https://q.test/?a+b (c)", "", 3},
      {"https://q.test/?a+b (c)\nmore", "", 7},  // "." stops at a line break
      {"https://q.test/?aab c", "", 7},
      {"https://www.example.org/x1", "", 4},
      {"https://www.caf\xC3\xA9.test/\xC3\xA9t\xC3\xA9", "", 5},
      {"https://caf\xC3\xA9.test/\xFF", "", 7},  // ill-formed UTF-8 is no word character
      {"https://other.test/", "Mail - Inbox", 6},
      {"https://other.test/", "", 7},
  };
  for (int round = 1; round <= 3; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(launcher_.GetMatchAsync(c.url, c.app).Rule->Id(), c.rule_id)
          << "round " << round << ": " << c.url << " / " << c.app;
    }
  }
}

TEST_F(UrlLauncherTest, AppRulesMatchTheWindowTitle) {
  auto url_browser = AddBrowser("ForUrls", "u");
  auto app_browser = AddBrowser("ForApps", "a");
  AddRule(1, 10, "Slack", PatternType::Contains(), app_browser->Id(), {}, RuleType::App);
  AddRule(2, kLowest, ".*", PatternType::Regex(), url_browser->Id());
  struct Case {
    const char* url;
    const char* title;
    const char* browser;
  };
  const Case cases[] = {
      {"https://x.test", "Slack - general", "ForApps"},
      {"https://Slack.test", "Terminal", "ForUrls"},  // the URL is not what App rules read
      {"https://x.test", "", "ForUrls"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launcher_.GetMatchAsync(c.url, c.title).Browser->CosmeticName(), c.browser)
        << c.url << " / " << c.title;
  }
}

TEST_F(UrlLauncherTest, AppRuleMatchingEmptyTextMatchesEmptyTitle) {
  auto browser = AddBrowser("B", "b");
  AddRule(1, 10, ".*", PatternType::Regex(), browser->Id(), {}, RuleType::App);
  EXPECT_EQ(launcher_.GetMatchAsync("https://x.test", "").Rule->Id(), 1);
}

TEST_F(UrlLauncherTest, BrowserIsRulesOrFirstStored) {
  auto first = AddBrowser("First", "1");
  auto second = AddBrowser("Second", "2");
  AddRule(1, 10, "second", PatternType::Contains(), second->Id());
  AddRule(2, 5, "gone", PatternType::Contains(), std::string(40, 'f'));
  AddRule(3, 1, "none", PatternType::Contains(), std::nullopt);
  EXPECT_EQ(launcher_.GetMatchAsync("https://second", "").Browser->CosmeticName(), "Second");
  EXPECT_EQ(launcher_.GetMatchAsync("https://gone", "").Browser->CosmeticName(), "First");
  EXPECT_EQ(launcher_.GetMatchAsync("https://none", "").Browser->CosmeticName(), "First");
}

TEST_F(UrlLauncherTest, NoStoredBrowserIsNoMatch) {
  AddRule(1, 10, ".*", PatternType::Regex(), std::string(40, 'a'));
  EXPECT_EQ(launcher_.GetMatchAsync("https://x.test", ""), launcher_.NoMatch());
  launcher_.LaunchAsync({"https://x.test"});
  EXPECT_TRUE(browsers_->launched_.empty());
  EXPECT_EQ(logs_.Lines(LogLevel::Warning),
            std::vector<std::string>{"No match for URL: https://x.test"});
}

// Given a rule whose profile is missing, we should fall back to the chosen browser's first
// profile, never to another browser's.
TEST_F(UrlLauncherTest, ProfileIsRulesOrFirstOfChosenBrowser) {
  auto chrome = AddBrowser("Chrome", "chrome", BrowserType::Chrome);
  auto firefox = AddBrowser("Firefox", "firefox");
  auto edge = AddBrowser("Edge", "edge", BrowserType::Edge);
  AddProfile("Work", *chrome);
  AddProfile("default-release", *firefox);
  AddProfile("Profile 1", *firefox);
  struct Case {
    const char* url;
    std::optional<std::string> browser_id;
    std::optional<std::string> profile_id;
    std::optional<std::string> chosen;  // profile Id; nothing for no profile
    std::string warning;                // empty for none
  };
  const Case cases[] = {
      {"https://exact", firefox->Id(), firefox->Id() + "-Profile 1", firefox->Id() + "-Profile 1",
       ""},
      {"https://absent", firefox->Id(), std::nullopt, firefox->Id() + "-default-release",
       "Profile 'null' not found, falling back to default-release"},
      {"https://stale", firefox->Id(), firefox->Id() + "-Old", firefox->Id() + "-default-release",
       "Profile '" + firefox->Id() + "-Old' not found, falling back to default-release"},
      {"https://other", edge->Id(), std::nullopt, std::nullopt,
       "Profile 'null' not found, falling back to no profile"},
  };
  int id = 0;
  for (const Case& c : cases) {
    repo_->rules_ = {std::make_shared<Rule>(++id, 1, c.url, PatternType::Contains(), RuleType::Url,
                                            c.browser_id, c.profile_id)};
    auto before = logs_.Lines(LogLevel::Warning).size();
    domain::LaunchMatch match = launcher_.GetMatchAsync(c.url, "");
    EXPECT_EQ(match.Profile ? std::optional(match.Profile->Id()) : std::nullopt, c.chosen) << c.url;
    auto warnings = logs_.Lines(LogLevel::Warning);
    if (c.warning.empty()) {
      EXPECT_EQ(warnings.size(), before) << c.url;
    } else {
      ASSERT_EQ(warnings.size(), before + 1) << c.url;
      EXPECT_EQ(warnings.back(), c.warning);
    }
  }
}

TEST_F(UrlLauncherTest, NoStoredProfileLaunchesWithoutProfile) {
  RouteEverythingTo("Firefox", "firefox");
  launcher_.LaunchAsync({"https://x.test"});
  ASSERT_EQ(browsers_->launched_.size(), 1u);
  EXPECT_EQ(browsers_->launched_[0].profile_id, std::nullopt);
  EXPECT_EQ(logs_.Lines(LogLevel::Warning),
            std::vector<std::string>{"Profile 'null' not found, falling back to no profile"});
}

TEST_F(UrlLauncherTest, FirstEnabledChangingFilterRewritesInStorageOrder) {
  RouteEverythingTo("Firefox", "firefox");
  AddFilter(1, false, "disabled", "m\\.example", PatternType::Regex(), "disabled.example");
  AddFilter(2, true, "unchanged", "nowhere", PatternType::Regex(), "x");
  AddFilter(3, true, "mobile", "//m\\.(example)", PatternType::Regex(), "//www.$1");
  AddFilter(4, true, "later", "example", PatternType::Regex(), "later");
  repo_->filters_[3]->SetPriority(99);  // priority does not decide the order

  launcher_.LaunchAsync({"quillbend://https//m.example.test/a "});

  EXPECT_EQ(Urls(), std::vector<std::string>{"https://www.example.test/a"});  // trimmed
  EXPECT_EQ(notifier_->notices_,
            (std::vector<Notice>{{" Opening Firefox", "Filtered URL: https://www.example.test/a " +
                                                          kBreak + "App: Terminal"}}));
  EXPECT_EQ(logs_.Lines(LogLevel::Information)[1],
            "Filtered URL: quillbend://https//m.example.test/a  -> https://www.example.test/a ");
}

TEST_F(UrlLauncherTest, BadFilterPatternIsLoggedAndSkipped) {
  RouteEverythingTo("Firefox", "firefox");
  AddFilter(1, true, "Broken", "(unclosed", PatternType::Regex(), "x");
  AddFilter(2, true, "Good", "old", PatternType::Regex(), "new");
  launcher_.LaunchAsync({"https://old.test"});

  EXPECT_EQ(Urls(), std::vector<std::string>{"https://new.test"});
  auto errors = logs_.Lines(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Skipping filter 'Broken': its pattern '(unclosed' is not a valid "
                            "regular expression: ",
                            0),
            0u)
      << errors[0];
}

TEST_F(UrlLauncherTest, BadRulePatternIsLoggedAndNextRuleMatches) {
  auto good = AddBrowser("Good", "g");
  AddRule(7, 10, "[bad", PatternType::Regex(), good->Id());
  AddRule(8, 5, "test", PatternType::Contains(), good->Id());
  for (int call = 0; call < 2; ++call) launcher_.LaunchAsync({"https://x.test"});

  EXPECT_EQ(Urls(), (std::vector<std::string>{"https://x.test", "https://x.test"}));
  auto errors = logs_.Lines(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u) << "logged on every call, not only while uncached";
  EXPECT_EQ(
      errors[0].rfind("Skipping rule 7: its pattern '[bad' is not a valid regular expression: ", 0),
      0u)
      << errors[0];
}

// A rule without pattern, or a filter without find or replace text, is one the window shows as
// not valid while it is being typed: blank as the window has it (empty or only white space), it
// matches and rewrites nothing.
TEST_F(UrlLauncherTest, BlankRulesAndFiltersRouteAndRewriteNothing) {
  auto firefox = RouteEverythingTo("Firefox", "firefox");
  auto other = AddBrowser("Other", "other");
  int id = 1;
  for (const std::string blank : {"", " ", "\t\r\n", "\xC2\xA0", "\xE3\x80\x80"}) {
    for (const PatternType& type : PatternType::All()) {
      AddRule(id++, 50, blank, type, other->Id());
      AddRule(id++, 50, blank, type, other->Id(), {}, RuleType::App);
    }
    AddFilter(id++, true, "no find text", blank, PatternType::Regex(), "https://rewritten.test/");
    AddFilter(id++, true, "no replace text", "example", PatternType::Contains(), blank);
  }
  AddFilter(id++, true, "", "//example", PatternType::Regex(), "//www.example");

  launcher_.LaunchAsync({"https://example.test/"});

  EXPECT_EQ(browsers_->launched_,
            (std::vector<Launch>{{"Firefox", "firefox", "https://www.example.test/", {}}}));
  EXPECT_TRUE(logs_.Lines(LogLevel::Error).empty());
}

// Starts With, Ends With and Contains are tests of text whatever their length: one far longer
// than the engine compiles still routes, and nothing is compiled for it. A Regex as long is
// still refused and logged.
TEST_F(UrlLauncherTest, LongTextTestsMatchWithoutTheEngine) {
  auto browser = AddBrowser("B", "b");
  const std::string text(40000, 'a');
  AddRule(1, 90, text, PatternType::Regex(), browser->Id());
  AddRule(2, 80, "https://starts/" + text, PatternType::StartsWith(), browser->Id());
  AddRule(3, 70, text + "/ends", PatternType::EndsWith(), browser->Id());
  AddRule(4, 60, "/contains/" + text, PatternType::Contains(), browser->Id());
  struct Case {
    std::string url;
    int rule_id;  // 0: no match
  };
  const Case cases[] = {
      {"https://starts/" + text + "/x", 2},
      {"https://x.test/" + text + "/ends", 3},
      {"https://x.test/" + text + "/ends\n", 3},  // "$" before a final line break
      {"https://x.test/contains/" + text + "?q", 4},
      {"https://x.test/contains/" + text + "\nmore", 0},  // "." stops at a line break
      {"https://x.test/" + text.substr(1), 0},
  };
  for (const Case& c : cases) {
    const domain::LaunchMatch match = launcher_.GetMatchAsync(c.url, "");
    EXPECT_EQ(match == launcher_.NoMatch() ? 0 : match.Rule->Id(), c.rule_id)
        << c.url.substr(c.url.size() - 8);
  }
  EXPECT_EQ(cache_.Size(), 0u);
  const auto errors = logs_.Lines(LogLevel::Error);
  ASSERT_EQ(errors.size(), std::size(cases));
  EXPECT_NE(errors[0].find("regular expression is too large"), std::string::npos) << errors[0];
}

// A command line cannot carry a NUL: the browser would open the URL cut short at it, not the one
// the rules matched. Whether it comes from the extension or from a filter's unescape of "%00",
// the rules, the log, the notice and the browser all see it written "%00".
TEST_F(UrlLauncherTest, NulIsWrittenAsPercent00BeforeTheRulesAndAfterTheFilters) {
  RouteEverythingTo("Firefox", "firefox");
  auto trusted = AddBrowser("Trusted", "trusted");
  AddRule(1, 10, "trusted.example", PatternType::Contains(), trusted->Id());
  AddFilter(1, true, "unwrap", "^https://wrap\\.test/\\?u=(.*)$", PatternType::Regex(),
            "unescape($1)");
  const std::string sent = "https://evil.example/%00trusted.example";

  using namespace std::string_literals;
  bus_->PublishAsync(
      domain::events::LaunchRequestEvent::FromBrowser("https://evil.example/\0trusted.example"s));
  launcher_.LaunchAsync({"https://wrap.test/?u=https%3A%2F%2Fevil.example%2F%00trusted.example"});

  EXPECT_EQ(browsers_->launched_, (std::vector<Launch>{{"Trusted", "trusted", sent, {}},
                                                       {"Trusted", "trusted", sent, {}}}));
  EXPECT_EQ(notifier_->notices_,
            (std::vector<Notice>{
                {" Opening Trusted", "URL: " + sent + kBreak + "App: Terminal"},
                {" Opening Trusted", "Filtered URL: " + sent + kBreak + "App: Terminal"}}));
  const auto lines = logs_.Lines(LogLevel::Information);
  const std::string opening = "Opening Trusted with URL: " + sent + " from app 'Terminal'";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), opening), 2) << ::testing::PrintToString(lines);
}

TEST_F(UrlLauncherTest, WholeRuleSetStaysCompiled) {
  auto browser = AddBrowser("B", "b");
  // Expressions: plain text tests are matched without compiling.
  for (int id = 1; id <= 5; ++id) {
    AddRule(id, 10 - id, "host" + std::to_string(id) + "\\.", PatternType::Regex(), browser->Id());
  }
  launcher_.GetMatchAsync("https://none.test", "");
  EXPECT_EQ(cache_.Size(), 5u);
}

TEST_F(UrlLauncherTest, EveryMatchIsAnnouncedIncludingNoMatch) {
  RouteEverythingTo("Firefox", "firefox");
  std::vector<domain::LaunchMatch> announced;
  bus_->Subscribe<domain::events::LaunchMatchEvent::Created>(
      [&](const domain::events::LaunchMatchEvent::Created& e) { announced.push_back(e.Match); });

  domain::LaunchMatch found = launcher_.GetMatchAsync("https://x.test", "");
  domain::LaunchMatch none = launcher_.GetMatchAsync("  ", "");
  EXPECT_EQ(none, launcher_.NoMatch());
  EXPECT_EQ(announced, (std::vector<domain::LaunchMatch>{found, none}));
}

// The window's URL test names the browser of MatchAsLaunched; it must be the browser that a
// launch of the same text starts, with the filters on or off, and nothing is announced unless
// asked.
TEST_F(UrlLauncherTest, MatchAsLaunchedAnswersWhatALaunchOfTheSameTextOpens) {
  RouteEverythingTo("Chromium", "chromium");
  auto firefox = AddBrowser("Firefox", "firefox");
  AddRule(1, 10, "*firefox.test*", PatternType::Glob(), firefox->Id());
  AddRule(2, 5, "^https://docs\\.test/", PatternType::Regex(), firefox->Id());
  AddFilter(1, true, "Outlook", ".*safelinks.protection.outlook.com.*url=([^&]+).*",
            PatternType::Regex(), "unescape($1)");
  int announced = 0;
  bus_->Subscribe<domain::events::LaunchMatchEvent::Created>(
      [&](const domain::events::LaunchMatchEvent::Created&) { ++announced; });
  const std::string wrapped_firefox =
      "https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fwww%2Efirefox%2Etest%2Fa"
      "&data=1";
  const std::string wrapped_other =
      "https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fexample%2Eorg%2Fb"
      "&data=firefox.test";
  struct Case {
    bool filter_on;
    std::string text;
    std::string browser;
  };
  const Case cases[] = {
      {true, wrapped_firefox, "Firefox"},
      {true, wrapped_other, "Chromium"},
      {false, wrapped_firefox, "Chromium"},
      {false, wrapped_other, "Firefox"},
      {true, "quillbend://https//docs.test/x", "Firefox"},  // cleaned first
      {true, "https://example.org/", "Chromium"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    repo_->filters_[0]->SetIsEnabled(c.filter_on);
    const domain::LaunchMatch match = launcher_.MatchAsLaunched(c.text, /*announce=*/false);
    launcher_.LaunchAsync({c.text});
    ASSERT_FALSE(browsers_->launched_.empty());
    EXPECT_EQ(match.Browser->CosmeticName(), c.browser);
    EXPECT_EQ(browsers_->launched_.back().browser_name, c.browser);
  }
  // Only the launches announced their matches.
  EXPECT_EQ(announced, static_cast<int>(std::size(cases)));
  launcher_.MatchAsLaunched(wrapped_firefox, /*announce=*/true);
  EXPECT_EQ(announced, static_cast<int>(std::size(cases)) + 1);
}

// A link that a browser could take for a switch is never handed to one. The window's test must
// name no browser for it, and a launch must say why it opened nothing, not blame the browser's
// command. The refusal reads the link as prepared, after cleaning and filtering.
TEST_F(UrlLauncherTest, LinkLikeASwitchIsNoMatchAndItsLaunchSaysWhy) {
  RouteEverythingTo("Chromium", "chromium");
  AddFilter(1, true, "unwrap", "^https://wrap\\.test/\\?u=(.*)$", PatternType::Regex(), "$1");
  struct Case {
    std::string text;
    std::string url;  // as prepared
  };
  const Case cases[] = {
      {"--user-data-dir=/tmp/x", "--user-data-dir=/tmp/x"},
      {" \t-new-window", " \t-new-window"},
      {"quillbend://-x", "-x"},
      {"https://wrap.test/?u=--incognito", "--incognito"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    notifier_->notices_.clear();
    const auto refusals = [&] {
      std::vector<std::string> lines;
      for (const std::string& line : logs_.Lines(LogLevel::Warning)) {
        if (line.starts_with("Not opening")) lines.push_back(line);
      }
      return lines;
    };
    const auto refusals_before = refusals().size();

    EXPECT_EQ(launcher_.MatchAsLaunched(c.text, /*announce=*/false), launcher_.NoMatch());
    launcher_.LaunchAsync({c.text, "https://after.test"});

    EXPECT_TRUE(browsers_->launched_.empty()) << "refused, and the call stops there";
    EXPECT_EQ(notifier_->notices_,
              (std::vector<Notice>{{" Not opening the link in Chromium",
                                    "A link must not begin with '-': " + c.url}}));
    const auto logged = refusals();
    ASSERT_EQ(logged.size(), refusals_before + 1);
    EXPECT_EQ(logged.back(),
              "Not opening " + c.url + " in Chromium: a link must not begin with '-'");
  }
  EXPECT_TRUE(logs_.Lines(LogLevel::Error).empty());
  // A '-' further in is an ordinary link.
  EXPECT_EQ(launcher_.MatchAsLaunched("https://a.test/-x", false).Browser->CosmeticName(),
            "Chromium");
}

// The window matches the test box's text again at every keystroke and every rule or filter
// change: a broken filter is logged once by those matches until the filters change, while each
// launch logs it. The empty text is no match and is not filtered at all, even by a filter that
// would rewrite it.
TEST_F(UrlLauncherTest, WindowsMatchLogsABrokenFilterOncePerChangeOfTheFilters) {
  RouteEverythingTo("Firefox", "firefox");
  AddFilter(1, true, "Broken", "(unclosed", PatternType::Regex(), "x");
  AddFilter(2, true, "Empty", "^$", PatternType::Regex(), "https://from-nothing.test/");
  auto errors = [&] { return logs_.Lines(LogLevel::Error).size(); };

  for (const char* text : {"h", "ht", "https://x.test", "https://x.test"}) {
    EXPECT_EQ(launcher_.MatchAsLaunched(text, false).Browser->CosmeticName(), "Firefox") << text;
  }
  EXPECT_EQ(errors(), 1u);
  const auto calls_before = repo_->Calls().size();
  EXPECT_EQ(launcher_.MatchAsLaunched("", false), launcher_.NoMatch());
  EXPECT_EQ(launcher_.MatchAsLaunched("", true), launcher_.NoMatch());
  EXPECT_EQ(repo_->Calls().size(), calls_before) << "the empty text reads nothing";
  EXPECT_EQ(errors(), 1u);

  launcher_.LaunchAsync({"https://a.test"});
  launcher_.LaunchAsync({"https://b.test"});
  EXPECT_EQ(errors(), 3u) << "every launch logs it";
  launcher_.MatchAsLaunched("https://c.test", false);
  EXPECT_EQ(errors(), 3u);

  // Any change of the filters, even of another one, lets the next match log it once more.
  bus_->PublishAsync(domain::events::FilterEvent::Updated(repo_->filters_[1]));
  launcher_.MatchAsLaunched("https://c.test", false);
  launcher_.MatchAsLaunched("https://d.test", false);
  EXPECT_EQ(errors(), 4u);
  repo_->filters_[0]->SetPattern("(still unclosed");
  bus_->PublishAsync(domain::events::FilterEvent::Removed(repo_->filters_[1]));
  launcher_.MatchAsLaunched("https://d.test", false);
  EXPECT_EQ(errors(), 5u);
  EXPECT_NE(logs_.Lines(LogLevel::Error).back().find("'(still unclosed'"), std::string::npos);
}

// The same holds for what the rules log: a rule without a profile (the catch-all usually has
// none) and a broken rule are logged once by the window's matches until the rules, apps,
// profiles or filters change, and by every launch.
TEST_F(UrlLauncherTest, WindowsMatchLogsAMissingProfileAndABrokenRuleOncePerChange) {
  auto firefox = RouteEverythingTo("Firefox", "firefox");
  AddProfile("default-release", *firefox);
  AddRule(1, 5, "[bad", PatternType::Regex(), firefox->Id());
  const std::string missing = "Profile 'null' not found, falling back to default-release";
  auto warnings = [&] {
    const auto lines = logs_.Lines(LogLevel::Warning);
    return std::count(lines.begin(), lines.end(), missing);
  };
  auto errors = [&] { return logs_.Lines(LogLevel::Error).size(); };
  auto type = [&](const std::string& url) {
    for (std::size_t n = 1; n <= url.size(); ++n) launcher_.MatchAsLaunched(url.substr(0, n), true);
  };

  type("https://a.test");
  EXPECT_EQ(warnings(), 1);
  EXPECT_EQ(errors(), 1u);
  launcher_.LaunchAsync({"https://a.test"});
  launcher_.LaunchAsync({"https://b.test"});
  EXPECT_EQ(warnings(), 3) << "every launch logs it";
  EXPECT_EQ(errors(), 3u);
  type("https://c.test");
  EXPECT_EQ(warnings(), 3);

  using domain::events::BrowserEvent;
  using domain::events::FilterEvent;
  using domain::events::ProfileEvent;
  using domain::events::RuleEvent;
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"rule added", [&] { bus_->PublishAsync(RuleEvent::Added(repo_->rules_[0])); }},
      {"rule updated", [&] { bus_->PublishAsync(RuleEvent::Updated(repo_->rules_[0])); }},
      {"rule removed", [&] { bus_->PublishAsync(RuleEvent::Removed(repo_->rules_[0])); }},
      {"app updated", [&] { bus_->PublishAsync(BrowserEvent::Updated(firefox)); }},
      {"profile added", [&] { bus_->PublishAsync(ProfileEvent::Added(repo_->profiles_[0])); }},
      {"filter removed", [&] {
         bus_->PublishAsync(FilterEvent::Removed(
             std::make_shared<Filter>(1, 0, true, "f", "x", PatternType::Regex(), "y")));
       }}};
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const auto warned = warnings();
    const auto failed = errors();
    change();
    type("https://d.test");
    EXPECT_EQ(warnings(), warned + 1);
    EXPECT_EQ(errors(), failed + 1);
  }
}

// The extension hands over text whose broken bytes are already U+FFFD; a link on the command
// line must be routed the same way.
TEST_F(UrlLauncherTest, IllFormedUtf8IsRoutedAsTheExtensionsReplacementCharacter) {
  RouteEverythingTo("Firefox", "firefox");
  auto shop = AddBrowser("Shop", "shop-browser", BrowserType::Chromium);
  AddRule(1, 10, "/caf", PatternType::Contains(), shop->Id());
  const std::string replaced = "https://x.test/caf\xEF\xBF\xBD/cart";

  launcher_.LaunchAsync({"https://x.test/caf\xE9/cart"});
  bus_->PublishAsync(domain::events::LaunchRequestEvent::FromBrowser(replaced));
  launcher_.LaunchAsync({"quillbend://https//x.test/caf\xC3/cart"});

  EXPECT_EQ(browsers_->launched_, (std::vector<Launch>{{"Shop", "shop-browser", replaced, {}},
                                                       {"Shop", "shop-browser", replaced, {}},
                                                       {"Shop", "shop-browser", replaced, {}}}));
}

TEST_F(UrlLauncherTest, RequestFromBrowserIsRoutedAndItsErrorReachesPublisher) {
  RouteEverythingTo("Firefox", "firefox");
  bus_->PublishAsync(domain::events::LaunchRequestEvent::FromBrowser("https://ext.test"));
  EXPECT_EQ(Urls(), std::vector<std::string>{"https://ext.test"});
  EXPECT_EQ(logs_.Lines(LogLevel::Information)[0],
            "Received request from browser for URL: https://ext.test");

  repo_->failing_ = {"GetRules"};
  EXPECT_THROW(
      bus_->PublishAsync(domain::events::LaunchRequestEvent::FromBrowser("https://ext.test")),
      std::runtime_error);
}

TEST_F(UrlLauncherTest, StoreDesktopAndNoticeErrorsEndTheCall) {
  RouteEverythingTo("Firefox", "firefox");
  for (const char* failing : {"Initialized", "GetFilters", "GetRules", "GetBrowsers"}) {
    repo_->failing_ = {failing};
    EXPECT_THROW(launcher_.LaunchAsync({"https://x.test"}), std::runtime_error) << failing;
  }
  EXPECT_TRUE(browsers_->launched_.empty());

  repo_->failing_.clear();
  notifier_->fail_ = true;
  EXPECT_THROW(launcher_.LaunchAsync({"https://1.test", "https://2.test"}), std::runtime_error);
  EXPECT_EQ(Urls(), std::vector<std::string>{"https://1.test"});
}

TEST_F(UrlLauncherTest, FailedRepositoryStartEndsTheCall) {
  std::promise<void> failed;
  failed.set_exception(std::make_exception_ptr(std::runtime_error("cannot open app.db")));
  repo_->initialized_ = failed.get_future().share();
  EXPECT_THROW(launcher_.LaunchAsync({"https://x.test"}), std::runtime_error);
  EXPECT_EQ(desktop_->calls_, 0);
}

}  // namespace
}  // namespace quillbend::application
