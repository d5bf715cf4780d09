#include "application/services/system_sync_service.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>
#include <ostream>

#include <nlohmann/json.hpp>

#include "application/env.h"
#include "application/services/empty_event_service.h"
#include "application/services/native_message_service.h"
#include "fakes/fakes.h"
#include "fakes/host_fakes.h"
#include "fakes/sync_fakes.h"
#include "fakes/temp_dir.h"

namespace quillbend::application {
namespace {

using domain::Browser;
using domain::BrowserPtr;
using domain::BrowserType;

constexpr char kLastAskedKey[] = "LastAskedToBeDefaultBrowser";

// Pattern, BrowserId, ProfileId of a rule ("<none>" for an absent id).
using RuleRow = std::tuple<std::string, std::string, std::string>;
// Id, Name, CosmeticName, BrowserId of a profile.
using ProfileRow = std::tuple<std::string, std::string, std::string, std::string>;

std::string Or(const std::optional<std::string>& v) { return v.value_or("<none>"); }

// Given a fake machine (discovery, default-browser role, manifests, clock) and an in-memory
// store, the fixture runs syncs inline and describes the stored rows.
class SystemSyncTest : public ::testing::Test {
 protected:
  SystemSyncTest()
      : chrome_(std::make_shared<Browser>("Google Chrome", BrowserType::Chrome, "C:/chrome.exe")),
        firefox_(std::make_shared<Browser>("Firefox", BrowserType::Firefox, "C:/firefox.exe")),
        edge_(std::make_shared<Browser>("Microsoft Edge", BrowserType::Edge, "C:/msedge.exe")),
        custom_(std::make_shared<Browser>("Mine", BrowserType::Custom, "/opt/mine")) {}

  // With the fake manifests unless `native` is given.
  std::unique_ptr<SystemSyncService> MakeSync(
      std::shared_ptr<INativeMessageService> native = nullptr) {
    auto last_asked = std::make_shared<LastAskedToBeDefaultBrowser>(repo_, events_, time_);
    return std::make_unique<SystemSyncService>(default_browser_, finder_, native ? native : native_,
                                               last_asked, repo_,
                                               [](std::function<void()> work) { work(); });
  }

  // A stored browser, as the store would hold it from an earlier sync.
  void Store(const BrowserPtr& b) { repo_->browsers_.push_back(std::make_shared<Browser>(*b)); }
  void StoreProfile(const BrowserPtr& b, const std::string& name, const std::string& shown) {
    repo_->profiles_.push_back(std::make_shared<domain::Profile>(name, shown, b->Id()));
  }
  domain::RulePtr StoreRule(const std::string& pattern, std::optional<std::string> browser_id,
                            std::optional<std::string> profile_id,
                            domain::PatternType type = domain::PatternType::Glob()) {
    auto rule = std::make_shared<domain::Rule>(static_cast<int>(repo_->rules_.size()) + 100, 5,
                                               pattern, type, domain::RuleType::Url,
                                               std::move(browser_id), std::move(profile_id));
    repo_->rules_.push_back(rule);
    return rule;
  }

  std::vector<std::string> BrowserNames() const {
    std::vector<std::string> out;
    for (const auto& b : repo_->browsers_) out.push_back(b->CosmeticName());
    return out;
  }
  std::vector<RuleRow> Rules() const {
    std::vector<RuleRow> out;
    for (const auto& r : repo_->rules_)
      out.emplace_back(r->Pattern(), Or(r->BrowserId()), Or(r->ProfileId()));
    return out;
  }
  std::vector<ProfileRow> Profiles() const {
    std::vector<ProfileRow> out;
    for (const auto& p : repo_->profiles_) {
      out.emplace_back(p->Id(), p->Name(), p->CosmeticName(), p->BrowserId());
    }
    return out;
  }
  // Names of the store's writes since `from`.
  std::vector<std::string> WritesSince(size_t from) const {
    std::vector<std::string> out;
    const auto calls = repo_->Calls();
    for (size_t i = from; i < calls.size(); ++i) {
      if (calls[i].rfind("Get", 0) != 0 && calls[i] != "Initialized") out.push_back(calls[i]);
    }
    return out;
  }

  std::shared_ptr<fakes::FakeRepo> repo_ = std::make_shared<fakes::FakeRepo>();
  EmptyEventService events_;
  std::shared_ptr<fakes::FakeBrowserFinder> finder_ = std::make_shared<fakes::FakeBrowserFinder>();
  std::shared_ptr<fakes::FakeDefaultBrowser> default_browser_ =
      std::make_shared<fakes::FakeDefaultBrowser>();
  std::shared_ptr<fakes::FakeNativeMessaging> native_ =
      std::make_shared<fakes::FakeNativeMessaging>();
  std::shared_ptr<fakes::FakeTime> time_ = std::make_shared<fakes::FakeTime>();
  BrowserPtr chrome_, firefox_, edge_, custom_;
};

TEST_F(SystemSyncTest, FirstRunStoresTheMachine) {
  finder_->browsers_ = {chrome_, firefox_};
  finder_->profiles_[BrowserType::Chrome] = {{"Default", "Person 1"}, {"Profile 1", "Work"}};
  finder_->profiles_[BrowserType::Firefox] = {{"default-release", "default-release"}};
  bool time_stored_before_asking = false;
  default_browser_->on_ask_ = [&] {
    time_stored_before_asking = repo_->configs_.contains(kLastAskedKey);
  };

  MakeSync()->Run();

  EXPECT_TRUE(time_stored_before_asking);
  ASSERT_TRUE(repo_->configs_.contains(kLastAskedKey));
  EXPECT_EQ(repo_->configs_[kLastAskedKey].Value, domain::Config::FormatDateTime(time_->now_));
  EXPECT_EQ(default_browser_->calls_,
            (std::vector<std::string>{"IsDefaultAsync", "MakeDefaultAsync"}));
  EXPECT_EQ(BrowserNames(), (std::vector<std::string>{"Google Chrome", "Firefox"}));
  EXPECT_EQ(native_->installed_,
            (std::vector<BrowserType>{BrowserType::Chrome, BrowserType::Firefox}));
  const std::string c = chrome_->Id(), f = firefox_->Id();
  EXPECT_EQ(Profiles(), (std::vector<ProfileRow>{
                            {c + "-Default", "Default", "Person 1", c},
                            {c + "-Profile 1", "Profile 1", "Work", c},
                            {f + "-default-release", "default-release", "default-release", f}}));
  ASSERT_EQ(repo_->rules_.size(), 1u);
  const auto& catch_all = *repo_->rules_[0];
  EXPECT_EQ(catch_all.Pattern(), ".*");
  EXPECT_EQ(catch_all.GetPatternType(), domain::PatternType::Regex());
  EXPECT_EQ(catch_all.Priority(), INT_MIN);
  EXPECT_EQ(catch_all.BrowserId(), c);
  EXPECT_EQ(catch_all.ProfileId(), std::nullopt);

  ASSERT_EQ(repo_->filters_.size(), 2u);
  const auto& teams = *repo_->filters_[0];
  const auto& outlook = *repo_->filters_[1];
  EXPECT_EQ(std::make_tuple(teams.Name(), teams.Priority(), teams.IsEnabled(), teams.Pattern(),
                            teams.Template()),
            std::make_tuple(std::string("Microsoft Teams"), 0, true,
                            std::string(".*statics\\.teams\\.cdn\\.office\\.net.*url=([^&]+).*"),
                            std::string("unescape($1)")));
  EXPECT_EQ(std::make_tuple(outlook.Name(), outlook.Priority(), outlook.IsEnabled(),
                            outlook.Pattern(), outlook.Template()),
            std::make_tuple(std::string("Outlook"), 1, true,
                            std::string(".*safelinks.protection.outlook.com.*url=([^&]+).*"),
                            std::string("unescape($1)")));
  EXPECT_EQ(teams.GetPatternType(), domain::PatternType::Regex());
  EXPECT_EQ(outlook.GetPatternType(), domain::PatternType::Regex());
}

TEST_F(SystemSyncTest, SecondRunChangesNothing) {
  finder_->browsers_ = {chrome_, firefox_};
  finder_->profiles_[BrowserType::Chrome] = {{"Default", "Person 1"}};
  MakeSync()->Run();
  const auto rules = Rules();
  const auto profiles = Profiles();
  const size_t calls = repo_->Calls().size();

  MakeSync()->Run();

  EXPECT_EQ(WritesSince(calls), std::vector<std::string>{});
  EXPECT_EQ(Rules(), rules);
  EXPECT_EQ(Profiles(), profiles);
  EXPECT_EQ(repo_->filters_.size(), 2u);
  EXPECT_EQ(native_->installed_.size(), 2u);
  // The first-run question is asked once, ever; so is the desktop's browser, for the
  // catch-all rule.
  EXPECT_EQ(default_browser_->calls_.size(), 2u);
  EXPECT_EQ(finder_->default_asks_, 1);
}

TEST_F(SystemSyncTest, CatchAllRuleNamesTheDesktopsBrowserWhenItWasFound) {
  struct Case {
    const char* name;
    std::optional<std::string> desktop_choice;
    bool lookup_fails;
    BrowserPtr expected;
  };
  const Case cases[] = {
      {"the desktop's browser", firefox_->Id(), false, firefox_},
      {"a browser not found", edge_->Id(), false, chrome_},
      {"no answer", std::nullopt, false, chrome_},
      {"a failed lookup", std::nullopt, true, chrome_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repo_ = std::make_shared<fakes::FakeRepo>();
    finder_->browsers_ = {chrome_, firefox_};
    finder_->default_id_ = c.desktop_choice;
    finder_->default_fails_ = c.lookup_fails;

    MakeSync()->SyncWithSystem();

    EXPECT_EQ(Rules(), (std::vector<RuleRow>{{".*", c.expected->Id(), "<none>"}}));
  }
}

TEST_F(SystemSyncTest, AskedBeforeMeansNeverAskedAgain) {
  repo_->configs_[kLastAskedKey] = domain::Config::From(kLastAskedKey, time_->now_);
  MakeSync()->Run();
  EXPECT_TRUE(default_browser_->calls_.empty());
}

TEST_F(SystemSyncTest, EveryStartFollowsAMovedRegistrationButARescanDoesNot) {
  repo_->configs_[kLastAskedKey] = domain::Config::From(kLastAskedKey, time_->now_);
  MakeSync()->Run();
  MakeSync()->Run();
  EXPECT_EQ(default_browser_->moves_followed_, 2);
  MakeSync()->SyncWithSystem();
  EXPECT_EQ(default_browser_->moves_followed_, 2);
}

TEST_F(SystemSyncTest, AlreadyDefaultIsNotMadeDefaultAgain) {
  default_browser_->is_default_ = true;
  MakeSync()->Run();
  EXPECT_EQ(default_browser_->calls_, std::vector<std::string>{"IsDefaultAsync"});
  EXPECT_TRUE(repo_->configs_.contains(kLastAskedKey));
}

TEST_F(SystemSyncTest, VanishedBrowsersHandTheirRulesOn) {
  struct Case {
    const char* label;
    std::vector<BrowserPtr> stored;
    std::vector<BrowserPtr> found;
    std::vector<std::string> names_after;
    // Who gets the vanished Chrome's rules; nothing when no browser survives.
    std::optional<std::string> heir;
  };
  const Case cases[] = {
      {"first surviving stored browser",
       {chrome_, edge_, firefox_},
       {firefox_, edge_},
       {"Microsoft Edge", "Firefox"},
       edge_->Id()},
      {"a custom browser is never removed and may inherit",
       {chrome_, custom_},
       {},
       {"Mine"},
       custom_->Id()},
      {"no survivor", {chrome_}, {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    repo_ = std::make_shared<fakes::FakeRepo>();
    for (const auto& b : c.stored) Store(b);
    StoreProfile(chrome_, "Default", "Person 1");
    StoreRule("work.example", chrome_->Id(), chrome_->Id() + "-Default");
    StoreRule("*.test", chrome_->Id(), std::nullopt);
    StoreRule("other", std::nullopt, std::nullopt);
    finder_->browsers_ = c.found;

    MakeSync()->SyncWithSystem();

    EXPECT_EQ(BrowserNames(), c.names_after);
    const std::string heir = Or(c.heir);
    std::vector<RuleRow> expected = {
        {"work.example", heir, ""}, {"*.test", heir, "<none>"}, {"other", "<none>", "<none>"}};
    if (!c.found.empty()) expected.emplace_back(".*", c.found.front()->Id(), "<none>");
    EXPECT_EQ(Rules(), expected);
    EXPECT_EQ(Profiles(), std::vector<ProfileRow>{});
  }
}

TEST_F(SystemSyncTest, VanishedProfileLeavesItsRulesWithoutProfile) {
  Store(chrome_);
  StoreProfile(chrome_, "Default", "Person 1");
  StoreProfile(chrome_, "Profile 3", "Old");
  const std::string c = chrome_->Id();
  StoreRule("old.example", c, c + "-Profile 3");
  StoreRule("kept.example", c, c + "-Default");
  finder_->browsers_ = {chrome_};
  finder_->profiles_[BrowserType::Chrome] = {{"Default", "Person 1"}};

  MakeSync()->SyncWithSystem();

  EXPECT_EQ(Profiles(), (std::vector<ProfileRow>{{c + "-Default", "Default", "Person 1", c}}));
  EXPECT_EQ(Rules(),
            (std::vector<RuleRow>{
                {"old.example", c, ""}, {"kept.example", c, c + "-Default"}, {".*", c, "<none>"}}));
}

TEST_F(SystemSyncTest, RenamedProfileIsUpdatedInPlace) {
  Store(chrome_);
  StoreProfile(chrome_, "Default", "Person 1");
  finder_->browsers_ = {chrome_};
  finder_->profiles_[BrowserType::Chrome] = {{"Default", "Me"}};
  const size_t calls = repo_->Calls().size();

  MakeSync()->SyncWithSystem();

  const std::string c = chrome_->Id();
  EXPECT_EQ(Profiles(), (std::vector<ProfileRow>{{c + "-Default", "Default", "Me", c}}));
  const auto writes = WritesSince(calls);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "Update(Profile)"), 1);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "Add(Profile)"), 0);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "Remove(Profile)"), 0);
}

TEST_F(SystemSyncTest, UserCatchAllRuleOfAnyTypePreventsOurs) {
  for (const auto& type : domain::PatternType::All()) {
    SCOPED_TRACE(type.DisplayName());
    repo_ = std::make_shared<fakes::FakeRepo>();
    StoreRule(".*", std::nullopt, std::nullopt, type);
    finder_->browsers_ = {chrome_};
    MakeSync()->SyncWithSystem();
    EXPECT_EQ(Rules(), (std::vector<RuleRow>{{".*", "<none>", "<none>"}}));
  }
}

TEST_F(SystemSyncTest, SampleFiltersOnlyIntoAnEmptyTable) {
  MakeSync()->SyncWithSystem();
  ASSERT_EQ(repo_->filters_.size(), 2u);
  repo_->filters_.erase(repo_->filters_.begin());
  MakeSync()->SyncWithSystem();
  EXPECT_EQ(repo_->filters_.size(), 1u);
  repo_->filters_.clear();
  MakeSync()->SyncWithSystem();
  EXPECT_EQ(repo_->filters_.size(), 2u);
}

TEST_F(SystemSyncTest, NoBrowsersFoundAddsNoCatchAllRule) {
  Store(chrome_);
  MakeSync()->SyncWithSystem();
  EXPECT_TRUE(repo_->browsers_.empty());
  EXPECT_TRUE(repo_->rules_.empty());
  EXPECT_EQ(repo_->filters_.size(), 2u);
}

TEST_F(SystemSyncTest, UnreadableProfilesDoNotStopTheSync) {
  finder_->browsers_ = {firefox_, chrome_};
  finder_->failing_types_ = {BrowserType::Firefox};
  finder_->profiles_[BrowserType::Chrome] = {{"Default", "Person 1"}};

  MakeSync()->SyncWithSystem();

  const std::string c = chrome_->Id();
  EXPECT_EQ(Profiles(), (std::vector<ProfileRow>{{c + "-Default", "Default", "Person 1", c}}));
  EXPECT_EQ(Rules(), (std::vector<RuleRow>{{".*", firefox_->Id(), "<none>"}}));
  EXPECT_EQ(repo_->filters_.size(), 2u);
}

// Given stored profiles of two browsers whose profile files cannot be read this time, we
// should leave those profiles and the rules that use them exactly as they are, while the
// readable browser's profiles are added, updated and removed as usual.
TEST_F(SystemSyncTest, UnreadableProfilesLeaveThatBrowsersStoredProfilesAlone) {
  for (const auto& b : {chrome_, firefox_, edge_}) Store(b);
  const std::string c = chrome_->Id(), f = firefox_->Id(), e = edge_->Id();
  StoreProfile(chrome_, "Default", "Person 1");
  StoreProfile(chrome_, "Profile 1", "Work");
  StoreProfile(firefox_, "default-release", "default-release");
  StoreProfile(edge_, "Default", "Old name");
  StoreProfile(edge_, "Profile 2", "Gone");
  StoreRule("work.example", c, c + "-Profile 1");
  StoreRule("mozilla.example", f, f + "-default-release");
  StoreRule("gone.example", e, e + "-Profile 2");
  finder_->browsers_ = {chrome_, firefox_, edge_};
  finder_->failing_types_ = {BrowserType::Chrome, BrowserType::Firefox};
  // What the readers would have said had they worked: none of it may be used.
  finder_->profiles_[BrowserType::Chrome] = {{"Profile 9", "New"}};
  finder_->profiles_[BrowserType::Firefox] = {{"default-release", "renamed"}};
  finder_->profiles_[BrowserType::Edge] = {{"Default", "Me"}, {"Profile 3", "Added"}};
  const size_t calls = repo_->Calls().size();

  MakeSync()->SyncWithSystem();

  EXPECT_EQ(Profiles(), (std::vector<ProfileRow>{
                            {c + "-Default", "Default", "Person 1", c},
                            {c + "-Profile 1", "Profile 1", "Work", c},
                            {f + "-default-release", "default-release", "default-release", f},
                            {e + "-Default", "Default", "Me", e},
                            {e + "-Profile 3", "Profile 3", "Added", e}}));
  EXPECT_EQ(Rules(), (std::vector<RuleRow>{{"work.example", c, c + "-Profile 1"},
                                           {"mozilla.example", f, f + "-default-release"},
                                           {"gone.example", e, ""},
                                           {".*", c, "<none>"}}));
  EXPECT_EQ(repo_->filters_.size(), 2u);
  const auto writes = WritesSince(calls);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "Remove(Profile)"), 1);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "Remove(Browser)"), 0);
}

TEST_F(SystemSyncTest, ProfileNamedTwiceCountsOnce) {
  finder_->browsers_ = {firefox_};
  finder_->profiles_[BrowserType::Firefox] = {{"a", "a"}, {"b", "b"}, {"a", "a"}};

  MakeSync()->SyncWithSystem();

  const std::string f = firefox_->Id();
  EXPECT_EQ(Profiles(),
            (std::vector<ProfileRow>{{f + "-a", "a", "a", f}, {f + "-b", "b", "b", f}}));
  EXPECT_EQ(Rules(), (std::vector<RuleRow>{{".*", f, "<none>"}}));
}

TEST_F(SystemSyncTest, AManifestThatCannotBeWrittenDoesNotStopTheSync) {
  finder_->browsers_ = {chrome_, firefox_};
  native_->failing_types_ = {BrowserType::Chrome};

  EXPECT_NO_THROW(MakeSync()->SyncWithSystem());
  EXPECT_EQ(BrowserNames(), (std::vector<std::string>{"Google Chrome", "Firefox"}));
  EXPECT_EQ(native_->installed_, std::vector<BrowserType>{BrowserType::Firefox});
  EXPECT_EQ(Rules(), (std::vector<RuleRow>{{".*", chrome_->Id(), "<none>"}}));
  EXPECT_EQ(repo_->filters_.size(), 2u);

  // Later syncs put back a missing manifest of a stored browser, and only that one.
  native_->failing_types_.clear();
  MakeSync()->SyncWithSystem();
  EXPECT_EQ(native_->installed_,
            (std::vector<BrowserType>{BrowserType::Firefox, BrowserType::Chrome}));
  native_->present_.erase(BrowserType::Firefox);
  MakeSync()->SyncWithSystem();
  EXPECT_EQ(
      native_->installed_,
      (std::vector<BrowserType>{BrowserType::Firefox, BrowserType::Chrome, BrowserType::Firefox}));
}

// Given a Firefox manifest that copy a/ of the program wrote (or none), a sync by copy b/ should
// take it over only once a/ is gone, and never write one naming a program that is not there;
// whether the browser is stored already or newly found.
TEST_F(SystemSyncTest, AnotherCopysManifestIsTakenOverOnlyOnceThatCopyIsGone) {
  enum class A { kNoManifest, kThere, kDeleted, kNotExecutable };
  struct Case {
    const char* label;
    A a;              // the copy the manifest in place names
    bool b_there;     // the syncing copy
    bool taken_over;  // the manifest names b/ afterwards; else it is as it was (or absent)
  };
  const Case cases[] = {
      {"a/ still there", A::kThere, true, false},
      {"a/ deleted", A::kDeleted, true, true},
      {"a/ no longer executable", A::kNotExecutable, true, true},
      {"no manifest", A::kNoManifest, true, true},
      {"b/ itself gone, no manifest", A::kNoManifest, false, false},
      {"b/ itself gone, a/ deleted", A::kDeleted, false, false},
  };
  fakes::TempDir dir;
  const auto a = dir.path() / "a" / "quillbend";
  const auto b = dir.path() / "b" / "quillbend";
  const auto manifest =
      dir.path() / "home/.mozilla/native-messaging-hosts/com.harrowmint.quillbend.extension.json";
  // Not the text b/ writes, so that any rewrite shows.
  const std::string a_text = "{\n  \"path\": " + nlohmann::json(a.string()).dump() + "\n}\n";
  finder_->browsers_ = {firefox_};
  for (const Case& c : cases) {
    for (bool stored : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (stored ? ", stored browser" : ", new browser"));
      if (c.a == A::kNotExecutable && Env::Platform() == PlatformKind::Windows) continue;
      std::filesystem::remove_all(dir.path());
      if (c.a != A::kNoManifest) fakes::WriteFile(manifest, a_text);
      for (const auto& [program, there, mode] :
           {std::tuple{a, c.a == A::kThere || c.a == A::kNotExecutable,
                       c.a == A::kThere ? 0755 : 0644},
            std::tuple{b, c.b_there, 0755}}) {
        if (!there) continue;
        fakes::WriteFile(program, "#!/bin/sh\n");
        std::filesystem::permissions(program, static_cast<std::filesystem::perms>(mode));
      }
      repo_ = std::make_shared<fakes::FakeRepo>();
      if (stored) Store(firefox_);
      NativeMessageService::Setup setup;
      setup.platform = PlatformKind::Linux;
      setup.home_dir = (dir.path() / "home").string();
      setup.program_path = b.string();
      auto native =
          std::make_shared<NativeMessageService>(std::make_shared<fakes::RecordingEventBus>(),
                                                 std::make_shared<fakes::RecordingLogger>(), setup);

      MakeSync(native)->SyncWithSystem();

      if (c.taken_over) {
        EXPECT_EQ(fakes::ReadFile(manifest), native->GetManifestText(BrowserType::Firefox));
      } else if (c.a == A::kNoManifest) {
        EXPECT_FALSE(std::filesystem::exists(manifest));
      } else {
        EXPECT_EQ(fakes::ReadFile(manifest), a_text);
      }
    }
  }
}

TEST_F(SystemSyncTest, OtherFailuresEndTheSync) {
  finder_->browsers_ = {chrome_, firefox_};
  finder_->profiles_[BrowserType::Firefox] = {{"a", "a"}};
  repo_->failing_ = {"GetProfiles"};

  EXPECT_THROW(MakeSync()->SyncWithSystem(), std::runtime_error);
  EXPECT_EQ(BrowserNames(), (std::vector<std::string>{"Google Chrome", "Firefox"}));
  EXPECT_EQ(native_->installed_.size(), 2u);
  EXPECT_TRUE(repo_->profiles_.empty());
  EXPECT_TRUE(repo_->rules_.empty());
  EXPECT_TRUE(repo_->filters_.empty());

  // Run's work reports to nobody.
  EXPECT_NO_THROW(MakeSync()->Run());
}

TEST_F(SystemSyncTest, TwoSyncsAtOnceRunOneAfterTheOther) {
  finder_->browsers_ = {chrome_};
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0, most_inside = 0;
  bool first = true;
  finder_->on_find_ = [&] {
    std::unique_lock lock(mutex);
    most_inside = std::max(most_inside, ++inside);
    changed.notify_all();
    // The first sync gives an overlapping one the chance to show itself; a serialised one
    // never does.
    if (std::exchange(first, false)) {
      changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return inside > 1; });
    }
    --inside;
  };

  std::thread other([&] { MakeSync()->SyncWithSystem(); });
  MakeSync()->SyncWithSystem();
  other.join();

  EXPECT_EQ(most_inside, 1);
  EXPECT_EQ(Rules().size(), 1u);
  EXPECT_EQ(repo_->filters_.size(), 2u);
}

}  // namespace
}  // namespace quillbend::application

namespace quillbend::application {
namespace {

// Given one machine, the whole sync waited for on the calling thread should do what the queued
// one does, and hand its failure to the caller instead of dropping it.
struct WaitCase {
  const char* name;
  bool wait;
  bool fails;
  friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

class SystemSyncRunWaysTest : public SystemSyncTest,
                              public ::testing::WithParamInterface<WaitCase> {};

TEST_P(SystemSyncRunWaysTest, AsksFirstThenSyncsAndTellsFailureOnlyWhenWaited) {
  const WaitCase& c = GetParam();
  finder_->browsers_ = {chrome_};
  if (c.fails) repo_->failing_ = {"GetProfiles"};
  // Queued work that never runs would leave nothing stored.
  std::vector<std::function<void()>> queued;
  auto sync = std::make_unique<SystemSyncService>(
      default_browser_, finder_, native_,
      std::make_shared<LastAskedToBeDefaultBrowser>(repo_, events_, time_), repo_,
      [&](std::function<void()> work) { queued.push_back(std::move(work)); });

  bool threw = false;
  try {
    if (c.wait) {
      sync->RunAndWait();
    } else {
      sync->Run();
      for (auto& work : queued) work();
    }
  } catch (const std::runtime_error&) {
    threw = true;
  }

  EXPECT_EQ(threw, c.wait && c.fails);
  EXPECT_EQ(queued.size(), c.wait ? 0u : 1u) << "only Run queues";
  EXPECT_EQ(default_browser_->calls_,
            (std::vector<std::string>{"IsDefaultAsync", "MakeDefaultAsync"}));
  EXPECT_EQ(BrowserNames(), std::vector<std::string>{"Google Chrome"});
  if (c.fails) {
    EXPECT_EQ(Rules(), std::vector<RuleRow>{});
    EXPECT_TRUE(repo_->filters_.empty());
  } else {
    EXPECT_EQ(Rules(), (std::vector<RuleRow>{{".*", chrome_->Id(), "<none>"}}));
    EXPECT_EQ(repo_->filters_.size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, SystemSyncRunWaysTest,
                         ::testing::Values(WaitCase{"Queued", false, false},
                                           WaitCase{"QueuedFailing", false, true},
                                           WaitCase{"Waited", true, false},
                                           WaitCase{"WaitedFailing", true, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillbend::application
