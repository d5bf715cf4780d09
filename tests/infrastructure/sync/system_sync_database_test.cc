// The system sync against a real database file, with discovery faked and profiles read from
// real files.
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "application/services/config/settings.h"
#include "application/services/system_sync_service.h"
#include "fakes/sqlite_rows.h"
#include "fakes/storage_fakes.h"
#include "fakes/sync_fakes.h"
#include "infrastructure/browsers/browser_profiles.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"

namespace quillbend::infrastructure {
namespace {

using application::LastAskedToBeDefaultBrowser;
using application::SystemSyncService;
using domain::Browser;
using domain::BrowserPtr;
using domain::BrowserType;
using fakes::Rows;
using fakes::WriteFile;

// Text expected in the rows read back where a column holds NULL, kept apart from the empty string
// that a rule's ProfileId can end up as.
constexpr char kNull[] = "NULL";

// Discovery as the fake says, profiles from real files under `folders_`.
class FileProfilesFinder : public fakes::FakeBrowserFinder {
 public:
  // Browser discovery stays the fake's `browsers_` list, but profiles come from whatever files the
  // test wrote under the three folders.
  std::vector<domain::ProfilePtr> GetProfiles(BrowserType type) override {
    return BrowserProfiles::Get(type, folders_);
  }
  // Filled in by the fixture constructor with local, roaming and home under the temporary folder,
  // in that order. `BrowserProfiles::Location` is given the same list, so tests write their files
  // exactly where `GetProfiles` looks.
  BrowserProfiles::Folders folders_;
};

// Given a fresh database in a temporary data folder and a fake machine, we run the sync as the
// program does and read the tables through a connection of our own.
class SystemSyncDatabaseTest : public ::testing::Test {
 protected:
  // `Initialized().get()` blocks until `InitAsync` has finished, so the tables exist before any
  // test stores rows or opens its own connection on the same path.
  SystemSyncDatabaseTest() {
    repo_->InitAsync(DbConfig().Path());
    repo_->Initialized().get();
    finder_->folders_ = {(dir_.Path() / "local").string(), (dir_.Path() / "roaming").string(),
                         (dir_.Path() / "home").string()};
  }

  // A new service is built for each run over the same repository and fakes. The last argument
  // calls each piece of work at once on the calling thread, so whatever the service hands it is
  // done before `Run` or `SyncWithSystem` returns. The last-asked date goes through `repo_` and
  // `bus_`, and reads `time_`.
  std::unique_ptr<SystemSyncService> MakeSync() {
    auto last_asked = std::make_shared<LastAskedToBeDefaultBrowser>(repo_, *bus_, time_);
    return std::make_unique<SystemSyncService>(default_browser_, finder_, native_, last_asked,
                                               repo_, [](std::function<void()> work) { work(); });
  }

  // Each query opens a separate read-only connection, so tests see what reached the database file
  // rather than anything held by `repo_`.
  Rows Query(const std::string& query) {
    SQLite::Database db(DbConfig().Path(), SQLite::OPEN_READONLY);
    return fakes::QueryRows(db, query);
  }
  Rows Browsers() {
    return Query(R"(SELECT "CosmeticName", "Type" FROM "Browser" ORDER BY rowid)");
  }
  Rows Profiles() {
    return Query(
        R"(SELECT "Id", "Name", "CosmeticName", "BrowserId" FROM "Profile" ORDER BY rowid)");
  }
  Rows Rules() {
    return Query(R"(SELECT "Priority", "Pattern", "PatternType", "BrowserId", "ProfileId")"
                 R"( FROM "Rule" ORDER BY "Id")");
  }
  Rows Filters() {
    return Query(R"(SELECT "Priority", "IsEnabled", "Name", "Pattern", "PatternType", "Template")"
                 R"( FROM "Filter" ORDER BY "Id")");
  }
  // Every row of the five tables, each prefixed with its table name and in rowid order, so any
  // added, removed, changed or reordered row makes two snapshots differ.
  Rows Everything() {
    Rows all;
    for (const std::string table : {"Browser", "Profile", "Rule", "Filter", "Config"}) {
      for (auto& row : Query("SELECT * FROM \"" + table + "\" ORDER BY rowid")) {
        row.insert(row.begin(), table);
        all.push_back(std::move(row));
      }
    }
    return all;
  }

  // Stores a user rule with Id 0 and priority 5, which is why stored rules read back with "5". A
  // failed `ASSERT_TRUE` here only leaves this helper, not the calling test.
  void StoreRule(const std::string& pattern, std::optional<std::string> browser_id,
                 std::optional<std::string> profile_id,
                 domain::PatternType type = domain::PatternType::Glob()) {
    ASSERT_TRUE(repo_->Add(std::make_shared<domain::Rule>(
        0, 5, pattern, type, domain::RuleType::Url, std::move(browser_id), std::move(profile_id))));
  }
  // The profile's Id reads back as the browser Id, a dash and `name`, and `shown` goes to
  // CosmeticName. The result of `Add` is not checked.
  void StoreProfile(const BrowserPtr& b, const std::string& name, const std::string& shown) {
    repo_->Add(std::make_shared<domain::Profile>(name, shown, b->Id()));
  }

  // Declared first, so the temporary folder exists before `repo_` and the constructor body that
  // opens the database.
  fakes::TempDataDir dir_;
  std::shared_ptr<fakes::RecordingEventBus> bus_ = std::make_shared<fakes::RecordingEventBus>();
  std::shared_ptr<SqliteRepo> repo_ =
      std::make_shared<SqliteRepo>(bus_, std::make_shared<fakes::RecordingLogger>());
  std::shared_ptr<FileProfilesFinder> finder_ = std::make_shared<FileProfilesFinder>();
  std::shared_ptr<fakes::FakeDefaultBrowser> default_browser_ =
      std::make_shared<fakes::FakeDefaultBrowser>();
  std::shared_ptr<fakes::FakeNativeMessaging> native_ =
      std::make_shared<fakes::FakeNativeMessaging>();
  std::shared_ptr<fakes::FakeTime> time_ = std::make_shared<fakes::FakeTime>();

  BrowserPtr chrome_ =
      std::make_shared<Browser>("Google Chrome", BrowserType::Chrome, "C:/chrome.exe");
  BrowserPtr firefox_ =
      std::make_shared<Browser>("Firefox", BrowserType::Firefox, "C:/firefox.exe");
  BrowserPtr edge_ =
      std::make_shared<Browser>("Microsoft Edge", BrowserType::Edge, "C:/msedge.exe");
  BrowserPtr custom_ = std::make_shared<Browser>("Mine", BrowserType::Custom, "/opt/mine");
};

// The first run stores found browsers in discovery order, installs native messaging for each,
// reads profiles, adds one catch-all rule and two sample filters, records when the user was asked,
// and asks to become the default. A second run two days later must leave every table alone,
// publish no events and repeat none of these calls.
TEST_F(SystemSyncDatabaseTest, FirstRunStoresTheMachineAndSecondRunChangesNothing) {
  finder_->browsers_ = {chrome_, firefox_};
  WriteFile(
      BrowserProfiles::Location(BrowserType::Chrome, finder_->folders_) + "/Local State",
      R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{"name":"Work"}}}})");
  WriteFile(BrowserProfiles::Location(BrowserType::Firefox, finder_->folders_),
            "[Profile0]\nName=default-release\nPath=Profiles/x.default-release\n");

  MakeSync()->Run();

  const std::string c = chrome_->Id(), f = firefox_->Id();
  EXPECT_EQ(Browsers(), (Rows{{"Google Chrome", "Chrome"}, {"Firefox", "Firefox"}}));
  EXPECT_EQ(native_->installed_,
            (std::vector<BrowserType>{BrowserType::Chrome, BrowserType::Firefox}));
  // Chrome rows take the info_cache key as Name and its "name" as CosmeticName, for example
  // "Profile 1" shown as "Work". Firefox has no separate shown name, so the ini Name is used for
  // both.
  EXPECT_EQ(Profiles(), (Rows{{c + "-Default", "Default", "Person 1", c},
                              {c + "-Profile 1", "Profile 1", "Work", c},
                              {f + "-default-release", "default-release", "default-release", f}}));
  // The catch-all rule: priority -2147483648, pattern ".*" as Regex, aimed at the first found
  // browser with no profile.
  EXPECT_EQ(Rules(), (Rows{{"-2147483648", ".*", "Regex", c, kNull}}));
  EXPECT_EQ(
      Filters(),
      (Rows{{"0", "1", "Microsoft Teams", ".*statics\\.teams\\.cdn\\.office\\.net.*url=([^&]+).*",
             "Regex", "unescape($1)"},
            {"1", "1", "Outlook", ".*safelinks.protection.outlook.com.*url=([^&]+).*", "Regex",
             "unescape($1)"}}));
  // Exactly one Config row, holding the fake clock's time at the first run.
  EXPECT_EQ(Query(R"(SELECT "Id", "Value" FROM "Config")"),
            (Rows{{"LastAskedToBeDefaultBrowser", domain::Config::FormatDateTime(time_->now_)}}));
  EXPECT_EQ(default_browser_->calls_,
            (std::vector<std::string>{"IsDefaultAsync", "MakeDefaultAsync"}));

  // The clock moves on 48 hours and the bus count is reset, so the checks below cover only the
  // second run.
  const Rows before = Everything();
  bus_->Reset();
  time_->now_ += std::chrono::hours(48);
  MakeSync()->Run();

  EXPECT_EQ(Everything(), before);
  EXPECT_EQ(bus_->Total(), 0);
  // Still two installs and two default-browser calls: the second run made none of either.
  EXPECT_EQ(native_->installed_.size(), 2u);
  EXPECT_EQ(default_browser_->calls_.size(), 2u);
}

// Chrome, stored with a profile and two rules, is no longer found. Its rules move to the heir, the
// first stored browser still found, or to NULL when none is. The rule that named a profile keeps
// an empty ProfileId rather than NULL.
TEST_F(SystemSyncDatabaseTest, VanishedBrowserHandsItsRulesOn) {
  struct Case {
    const char* label;
    std::vector<BrowserPtr> found;
    std::string heir;  // kNull when no stored browser survives
  };
  // Edge is stored in both cases but is found only in the first.
  for (const Case& c : {Case{"to the first surviving browser", {edge_}, edge_->Id()},
                        Case{"to nobody", {}, kNull}}) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(repo_->Add(chrome_));
    ASSERT_TRUE(repo_->Add(edge_));
    StoreProfile(chrome_, "Default", "Person 1");
    StoreRule("work.example", chrome_->Id(), chrome_->Id() + "-Default");
    StoreRule("*.test", chrome_->Id(), std::nullopt);
    finder_->browsers_ = c.found;

    MakeSync()->SyncWithSystem();

    // The catch-all is added only when some browser was found. Chrome's profile is deleted, and
    // Edge gets none because no Edge file was written.
    Rows expected = {{"5", "work.example", "Glob", c.heir, ""},
                     {"5", "*.test", "Glob", c.heir, kNull}};
    if (!c.found.empty()) expected.push_back({"-2147483648", ".*", "Regex", c.heir, kNull});
    EXPECT_EQ(Rules(), expected);
    EXPECT_EQ(Profiles(), Rows{});
    EXPECT_EQ(Browsers().size(), c.found.size());

    // Start the next case from empty tables.
    for (const auto& rule : repo_->GetRules()) repo_->Remove(rule);
    // Profiles need no clearing because the sync left none. Filters stay, and the second case does
    // not check them.
    for (const auto& browser : repo_->GetBrowsers()) repo_->Remove(browser);
  }
}

// "Profile 3" is gone from Local State, so its row is deleted and its rule keeps Chrome with an
// empty ProfileId. "Default" stays but is renamed from "Person 1" to "Me".
TEST_F(SystemSyncDatabaseTest, VanishedAndRenamedProfiles) {
  ASSERT_TRUE(repo_->Add(chrome_));
  StoreProfile(chrome_, "Default", "Person 1");
  StoreProfile(chrome_, "Profile 3", "Old");
  const std::string c = chrome_->Id();
  StoreRule("old.example", c, c + "-Profile 3");
  StoreRule("kept.example", c, c + "-Default");
  finder_->browsers_ = {chrome_};
  WriteFile(BrowserProfiles::Location(BrowserType::Chrome, finder_->folders_) + "/Local State",
            R"({"profile":{"info_cache":{"Default":{"name":"Me"}}}})");

  MakeSync()->SyncWithSystem();

  EXPECT_EQ(Profiles(), (Rows{{c + "-Default", "Default", "Me", c}}));
  EXPECT_EQ(Rules(), (Rows{{"5", "old.example", "Glob", c, ""},
                           {"5", "kept.example", "Glob", c, c + "-Default"},
                           {"-2147483648", ".*", "Regex", c, kNull}}));
}

// With nothing found, Chrome is deleted but the Custom browser "Mine" is kept, and Chrome's rule
// moves to it. No catch-all rule is added, though the two sample filters are.
TEST_F(SystemSyncDatabaseTest, NoBrowsersFoundKeepsCustomBrowsersOnly) {
  ASSERT_TRUE(repo_->Add(chrome_));
  ASSERT_TRUE(repo_->Add(custom_));
  StoreRule("a.example", chrome_->Id(), std::nullopt);

  MakeSync()->SyncWithSystem();

  EXPECT_EQ(Browsers(), (Rows{{"Mine", "Custom"}}));
  EXPECT_EQ(Rules(), (Rows{{"5", "a.example", "Glob", custom_->Id(), kNull}}));
  EXPECT_EQ(Filters().size(), 2u);
}

// A stored rule with pattern ".*", even of Contains type and with no browser, means no catch-all
// is added. The rule itself stays as stored.
TEST_F(SystemSyncDatabaseTest, UserRuleMatchingEverythingPreventsTheCatchAll) {
  StoreRule(".*", std::nullopt, std::nullopt, domain::PatternType::Contains());
  finder_->browsers_ = {chrome_};

  MakeSync()->SyncWithSystem();

  EXPECT_EQ(Rules(), (Rows{{"5", ".*", "Contains", kNull, kNull}}));
}

// The Firefox ini breaks off in an unclosed section header and Edge has no file, so only Chrome's
// one profile is stored. The catch-all still goes to Firefox, the first browser found.
TEST_F(SystemSyncDatabaseTest, BrokenOrMissingProfileFilesStillGiveACatchAllRule) {
  finder_->browsers_ = {firefox_, chrome_, edge_};
  WriteFile(BrowserProfiles::Location(BrowserType::Firefox, finder_->folders_),
            "[Profile0]\nName=a\n[Profile1\n");
  WriteFile(BrowserProfiles::Location(BrowserType::Chrome, finder_->folders_) + "/Local State",
            R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})");
  // Edge has no "Local State" at all.

  MakeSync()->SyncWithSystem();

  const std::string c = chrome_->Id();
  EXPECT_EQ(Profiles(), (Rows{{c + "-Default", "Default", "Person 1", c}}));
  EXPECT_EQ(Rules(), (Rows{{"-2147483648", ".*", "Regex", firefox_->Id(), kNull}}));
  EXPECT_EQ(Filters().size(), 2u);
}

// Given stored profiles of Chrome and Firefox, rules that use them, and profile files that are
// there but cannot be read this time, we should leave those rows exactly as they are while Edge,
// whose file reads, is synced, the catch-all rule and the sample filters are added; once the
// files read again, the next sync brings the profiles up to date.
TEST_F(SystemSyncDatabaseTest, UnreadableProfileFilesKeepTheStoredProfiles) {
  namespace fs = std::filesystem;
  // Both paths come from the same folders `GetProfiles` reads, so the files written below are the
  // ones the sync tries to read.
  const std::string chrome_state =
      BrowserProfiles::Location(BrowserType::Chrome, finder_->folders_) + "/Local State";
  const std::string firefox_ini =
      BrowserProfiles::Location(BrowserType::Firefox, finder_->folders_);
  struct Case {
    const char* label;
    std::string chrome_bytes;   // "Local State" as found
    std::string firefox_bytes;  // "profiles.ini" as found; empty for a link that leads to itself
  };
  // The three cases are an empty Local State with a truncated ini; Local State holding plain text
  // with an ini line that has no '='; and a Local State whose "Profile 1" entry is null with an
  // ini path that links to itself.
  const Case cases[] = {
      {"files cut short while being written", "", "[Profile0]\nName=default-release\n[Profile1\n"},
      {"files that are not what they should be", "Local State",
       "[Profile0]\nName=default-release\nno value here\n"},
      {"an entry that is not an object, an unreachable file",
       R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":null}}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Everything is stored afresh each pass because the end of the loop deletes all rows.
    for (const BrowserPtr& b : {chrome_, firefox_, edge_}) ASSERT_TRUE(repo_->Add(b));
    const std::string ch = chrome_->Id(), f = firefox_->Id(), e = edge_->Id();
    StoreProfile(chrome_, "Default", "Person 1");
    StoreProfile(chrome_, "Profile 1", "Work");
    StoreProfile(firefox_, "default-release", "default-release");
    StoreProfile(firefox_, "dev", "dev");
    // Edge's file does read and lists only "Default", so "Profile 2" is dropped and gone.example
    // keeps Edge with an empty ProfileId.
    StoreProfile(edge_, "Profile 2", "Gone");
    StoreRule("work.example", ch, ch + "-Profile 1");
    StoreRule("dev.example", f, f + "-dev");
    StoreRule("gone.example", e, e + "-Profile 2");
    finder_->browsers_ = {chrome_, firefox_, edge_};
    WriteFile(chrome_state, c.chrome_bytes);
    // An empty `firefox_bytes` stands for the self-link, which exists but cannot be opened.
    if (c.firefox_bytes.empty()) {
      fs::create_directories(fs::path(firefox_ini).parent_path());
      fs::create_symlink(firefox_ini, firefox_ini);
    } else {
      WriteFile(firefox_ini, c.firefox_bytes);
    }
    WriteFile(BrowserProfiles::Location(BrowserType::Edge, finder_->folders_) + "/Local State",
              R"({"profile":{"info_cache":{"Default":{"name":"Me"}}}})");

    MakeSync()->SyncWithSystem();

    // In the third case Chrome's file is valid JSON with one null entry. The stored "Profile 1"
    // row is still kept, so one bad entry leaves the whole file unread rather than dropping that
    // profile.
    EXPECT_EQ(Profiles(), (Rows{{ch + "-Default", "Default", "Person 1", ch},
                                {ch + "-Profile 1", "Profile 1", "Work", ch},
                                {f + "-default-release", "default-release", "default-release", f},
                                {f + "-dev", "dev", "dev", f},
                                {e + "-Default", "Default", "Me", e}}));
    // Catch-all goes to Chrome, first in the found list.
    EXPECT_EQ(Rules(), (Rows{{"5", "work.example", "Glob", ch, ch + "-Profile 1"},
                             {"5", "dev.example", "Glob", f, f + "-dev"},
                             {"5", "gone.example", "Glob", e, ""},
                             {"-2147483648", ".*", "Regex", ch, kNull}}));
    EXPECT_EQ(Filters().size(), 2u);

    // Removing first drops the self-link from the third case, so a plain file is written in its
    // place.
    fs::remove(firefox_ini);
    WriteFile(chrome_state, R"({"profile":{"info_cache":{"Default":{"name":"Me"}}}})");
    WriteFile(firefox_ini, "[Profile0]\nName=default-release\n");
    // Once both files read, Chrome's "Profile 1" and Firefox's "dev" are deleted and Default is
    // renamed "Me". Their rules keep their browsers with an empty ProfileId, and the catch-all is
    // not added twice.
    MakeSync()->SyncWithSystem();

    EXPECT_EQ(Profiles(), (Rows{{ch + "-Default", "Default", "Me", ch},
                                {f + "-default-release", "default-release", "default-release", f},
                                {e + "-Default", "Default", "Me", e}}));
    EXPECT_EQ(Rules(), (Rows{{"5", "work.example", "Glob", ch, ""},
                             {"5", "dev.example", "Glob", f, ""},
                             {"5", "gone.example", "Glob", e, ""},
                             {"-2147483648", ".*", "Regex", ch, kNull}}));

    // Start the next case from empty tables and no files.
    for (const auto& rule : repo_->GetRules()) repo_->Remove(rule);
    // Profiles and filters are deleted too, so each case starts, like the first, with none. That
    // is what the check of two filters counts on.
    for (const auto& profile : repo_->GetProfiles()) repo_->Remove(profile);
    for (const auto& browser : repo_->GetBrowsers()) repo_->Remove(browser);
    for (const auto& filter : repo_->GetFilters()) repo_->Remove(filter);
    for (const BrowserType type : {BrowserType::Chrome, BrowserType::Edge}) {
      fs::remove(BrowserProfiles::Location(type, finder_->folders_) + "/Local State");
    }
    fs::remove(firefox_ini);
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
