#include "infrastructure/data/rule_set_snapshot.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "application/services/empty_event_service.h"
#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/system/file_stamp.h"

namespace quillbend::infrastructure {
namespace {

using domain::PatternType;
using domain::RuleType;

constexpr int kLowest = -2147483647 - 1;

// Given a database with a browser, a catch-all rule and a filter, each "link" is a new
// RuleSetSnapshot (as in a new process) asking for the current rules; changes go through a
// connection of their own, as another process's would.
class RuleSetSnapshotTest : public ::testing::Test {
 protected:
  RuleSetSnapshotTest() {
    repo_ = std::make_shared<SqliteRepo>(std::make_shared<application::EmptyEventService>(),
                                         logs_.CreateLogger("SqliteRepo"));
    repo_->InitAsync(DbPath());
    repo_->Initialized().get();
    browser_ = std::make_shared<domain::Browser>("B", domain::BrowserType::Chrome, "/b");
    repo_->Add(browser_);
    repo_->Add(domain::Rule::CatchAll(*browser_));
    repo_->Add(std::make_shared<domain::Rule>(0, 10, "^https://(www\\.)?old\\.test/",
                                              PatternType::Regex(), RuleType::Url, browser_->Id(),
                                              std::nullopt));
    repo_->Add(std::make_shared<domain::Filter>(0, 0, true, "f", "^http://", PatternType::Regex(),
                                                "https://"));
    other_ = std::make_unique<SQLite::Database>(DbPath(), SQLite::OPEN_READWRITE);
    other_->setBusyTimeout(10'000);
    WaitForTheFileClockToPassTheDatabase();
  }

  // So that the first snapshot is one that later links may trust.
  void WaitForTheFileClockToPassTheDatabase() {
    for (int i = 0; i < 5000; ++i) {
      const std::int64_t now = FileClockNowNs();
      if (IsSettled(StampFile(DbPath()), now) && IsSettled(StampFile(DbPath() + "-wal"), now)) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string DbPath() const { return (dir_.path() / "app.db").string(); }

  // One link's snapshot: counts the times it had to read the database.
  std::unique_ptr<RuleSetSnapshot> NewSnapshot() {
    return std::make_unique<RuleSetSnapshot>(
        DbPath(),
        [this] {
          ++database_reads_;
          return std::shared_ptr<application::IRepo>(repo_);
        },
        logs_.CreateLogger("Snapshot"));
  }

  // The id of the rule a URL matches now, as a new link sees it.
  int MatchedRule(const std::string& url) {
    auto set = NewSnapshot()->Current();
    fakes::FakeLoggerFactory logs;
    auto found = set->Match(set->ApplyFilters(url, *logs.CreateLogger("x"), cache_).second, "",
                            *logs.CreateLogger("x"), cache_);
    return found ? found->rule->Id() : -1;
  }

  fakes::TempDir dir_;
  fakes::FakeLoggerFactory logs_;
  std::shared_ptr<SqliteRepo> repo_;
  domain::BrowserPtr browser_;
  std::unique_ptr<SQLite::Database> other_;
  application::RegexCache cache_;
  int database_reads_ = 0;
};

TEST_F(RuleSetSnapshotTest, LaterLinksUseTheSnapshotWithoutTheDatabase) {
  EXPECT_EQ(MatchedRule("https://old.test/a"), 2);
  EXPECT_EQ(database_reads_, 1);
  EXPECT_TRUE(std::filesystem::exists(RuleSetSnapshot::PathFor(DbPath())));
  EXPECT_EQ(MatchedRule("http://old.test/a"), 2);  // the filter came along
  EXPECT_EQ(MatchedRule("https://new.test/"), 1);
  EXPECT_EQ(database_reads_, 1);
}

struct ChangeCase {
  const char* name;
  std::string statement;
  std::string url;
  int rule_before;
  int rule_after;
};

class RuleSetSnapshotChangeTest : public RuleSetSnapshotTest,
                                  public ::testing::WithParamInterface<ChangeCase> {};

// Given a snapshot just written, a change committed by another connection right away (within
// the same tick of the file clock, as often as not) is seen by the very next link.
TEST_P(RuleSetSnapshotChangeTest, NextLinkSeesAChangeMadeRightAfterTheSnapshot) {
  const ChangeCase& c = GetParam();
  ASSERT_EQ(MatchedRule(c.url), c.rule_before);
  other_->exec(c.statement);
  EXPECT_EQ(MatchedRule(c.url), c.rule_after);
  EXPECT_EQ(MatchedRule(c.url), c.rule_after);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RuleSetSnapshotChangeTest,
    ::testing::Values(
        ChangeCase{"RuleChanged", "UPDATE Rule SET Pattern = '^https://new\\.test/' WHERE Id = 2",
                   "https://new.test/x", 1, 2},
        ChangeCase{"RuleAdded",
                   "INSERT INTO Rule (Priority, Pattern, PatternType, Type, BrowserId) "
                   "VALUES (20, 'new.test', 'Contains', 0, NULL)",
                   "https://new.test/x", 1, 3},
        ChangeCase{"RuleRemoved", "DELETE FROM Rule WHERE Id = 2", "https://old.test/", 2, 1},
        ChangeCase{"FilterDisabled", "UPDATE Filter SET IsEnabled = 0", "http://old.test/", 2, 1},
        ChangeCase{"FilterRemoved", "DELETE FROM Filter", "http://old.test/", 2, 1},
        ChangeCase{"FilterAdded",
                   "INSERT INTO Filter (Priority, IsEnabled, Name, Pattern, PatternType, Template) "
                   "VALUES (0, 1, 'g', 'mirror\\.test', 'Regex', 'old.test')",
                   "https://mirror.test/", 1, 2}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(RuleSetSnapshotTest, ALongLivedSourceSeesChangesAndKeepsItsSetWhileNothingChanges) {
  auto source = NewSnapshot();
  auto first = source->Current();
  for (int i = 0; i < 3 && source->Current() != first; ++i) first = source->Current();
  EXPECT_EQ(source->Current(), first) << "nothing changed: the same set, no reading";
  other_->exec("DELETE FROM Rule WHERE Id = 2");
  EXPECT_EQ(source->Current()->RuleCount(), 1u);
}

struct DamageCase {
  const char* name;
  std::function<void(std::string&)> damage;
};

class RuleSetSnapshotDamageTest : public RuleSetSnapshotTest,
                                  public ::testing::WithParamInterface<DamageCase> {};

TEST_P(RuleSetSnapshotDamageTest, ADamagedOrForeignSnapshotIsRebuilt) {
  ASSERT_EQ(MatchedRule("https://old.test/"), 2);
  const std::string path = RuleSetSnapshot::PathFor(DbPath());
  std::string bytes = fakes::ReadFile(path);
  GetParam().damage(bytes);
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }
  const int reads = database_reads_;

  EXPECT_EQ(MatchedRule("https://old.test/"), 2);
  EXPECT_EQ(database_reads_, reads + 1);
  EXPECT_NE(fakes::ReadFile(path), bytes) << "written anew";
}

INSTANTIATE_TEST_SUITE_P(
    Damages, RuleSetSnapshotDamageTest,
    ::testing::Values(DamageCase{"Truncated", [](std::string& b) { b.resize(b.size() / 2); }},
                      DamageCase{"ByteFlipped", [](std::string& b) { b[b.size() / 2] ^= 0x20; }},
                      DamageCase{"Empty", [](std::string& b) { b.clear(); }},
                      DamageCase{"OtherFormat", [](std::string& b) { b[7] = '9'; }},
                      // Another engine build: its version text differs, the checksum made to fit.
                      DamageCase{"OtherEngine",
                                 [](std::string& b) {
                                   const std::size_t at = b.find(domain::Regex::EngineVersion());
                                   ASSERT_NE(at, std::string::npos);
                                   b[at] = b[at] == '9' ? '8' : '9';
                                   const std::uint64_t sum =
                                       RuleSetSnapshot::Checksum(std::string_view(b).substr(24));
                                   std::memcpy(b.data() + 16, &sum, sizeof sum);
                                 }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(RuleSetSnapshotTest, ABadPatternIsLoggedOnEveryLinkAndSkipped) {
  other_->exec(
      "INSERT INTO Rule (Priority, Pattern, PatternType, Type) VALUES (30, '[bad', 'Regex', 0)");
  for (int link = 0; link < 2; ++link) {
    auto set = NewSnapshot()->Current();
    fakes::FakeLoggerFactory logs;
    auto found = set->Match("https://old.test/", "", *logs.CreateLogger("x"), cache_);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->rule->Id(), 2);
    ASSERT_EQ(logs.Lines(application::LogLevel::Error).size(), 1u) << "link " << link;
    EXPECT_EQ(logs.Lines(application::LogLevel::Error)[0].rfind(
                  "Skipping rule 3: its pattern '[bad' is not a valid regular expression: ", 0),
              0u);
  }
}

struct SettleCase {
  const char* name;
  std::int64_t modified_ns;
  std::int64_t clock_ns;
  bool settled;
};

TEST(FileStampTest, OnlyTimesBeforeTheClockHaveSettled) {
  constexpr std::int64_t s = 1'000'000'000;
  const SettleCase cases[] = {
      {"Earlier", 100 * s + 5, 100 * s + 6, true},
      {"SameTick", 100 * s + 5, 100 * s + 5, false},
      {"Later", 100 * s + 7, 100 * s + 5, false},
      {"WholeSecondWithinTwoSeconds", 100 * s, 101 * s + 9, false},
      {"WholeSecondLongBefore", 100 * s, 103 * s, true},
  };
  for (const SettleCase& c : cases) {
    FileStamp stamp{.exists = true, .modified_ns = c.modified_ns, .changed_ns = c.modified_ns};
    EXPECT_EQ(IsSettled(stamp, c.clock_ns), c.settled) << c.name;
  }
  EXPECT_TRUE(IsSettled(FileStamp{}, 0)) << "a missing file";
}

}  // namespace
}  // namespace quillbend::infrastructure
