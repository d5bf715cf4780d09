#include "infrastructure/data/sqlite_repo.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "application/effect.h"
#include "domain/events/events.h"
#include "domain/utf8_path.h"
#include "fakes/latch.h"
#include "fakes/sqlite_rows.h"
#include "fakes/storage_fakes.h"
#include "infrastructure/db_config.h"

namespace quillbend::infrastructure {
namespace {

namespace ev = domain::events;
using application::LogLevel;
using domain::BrowserType;
using domain::PatternType;
using domain::RuleType;
using fakes::Rows;

domain::BrowserPtr MakeBrowser(const std::string& name, const std::string& command) {
  return std::make_shared<domain::Browser>(name, BrowserType::Chrome, command);
}

domain::RulePtr MakeRule(int priority, const std::string& pattern,
                         std::optional<std::string> browser_id = std::nullopt,
                         RuleType type = RuleType::Url) {
  return std::make_shared<domain::Rule>(0, priority, pattern, PatternType::Glob(), type,
                                        std::move(browser_id), std::nullopt);
}

domain::FilterPtr MakeFilter(int priority, const std::string& name, bool enabled = true) {
  return std::make_shared<domain::Filter>(0, priority, enabled, name, "a(b)", PatternType::Regex(),
                                          "$1");
}

std::vector<std::string> Errors(const fakes::RecordingLogger& logger) {
  std::vector<std::string> texts;
  for (const auto& e : logger.At(LogLevel::Error)) texts.push_back(e.message_template);
  return texts;
}

#ifndef _WIN32
// Forks `count` processes that all start `child` (given its index; its result is the exit
// status) at the same moment, and answers their exit statuses (-1 for one that did not exit).
std::vector<int> RunProcessesAtOnce(int count, const std::function<int(int)>& child) {
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid < 0) break;
    if (pid == 0) {
      // Wait until every sibling exists.
      ::close(gate[1]);
      char byte;
      while (::read(gate[0], &byte, 1) > 0) {
      }
      int code = 1;
      try {
        code = child(i);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "child %d: %s\n", i, e.what());
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // releases every child at once
  std::vector<int> statuses;
  for (const pid_t pid : children) {
    int status = 0;
    const bool exited = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    statuses.push_back(exited ? WEXITSTATUS(status) : -1);
  }
  return statuses;
}
#endif

// A repository over a freshly created database file in a temporary data folder.
class SqliteRepoTest : public ::testing::Test {
 protected:
  SqliteRepoTest() {
    repo_->InitAsync(DbConfig().Path());
    repo_->Initialized().get();
    bus_->Reset();
  }

  // Reads through a connection of its own, as another process would.
  Rows Query(const std::string& query) {
    SQLite::Database db(DbConfig().Path(), SQLite::OPEN_READWRITE);
    return fakes::QueryRows(db, query);
  }

  fakes::TempDataDir dir_;
  std::shared_ptr<fakes::RecordingEventBus> bus_ = std::make_shared<fakes::RecordingEventBus>();
  std::shared_ptr<fakes::RecordingLogger> logger_ = std::make_shared<fakes::RecordingLogger>();
  std::shared_ptr<SqliteRepo> repo_ = std::make_shared<SqliteRepo>(bus_, logger_);
};

TEST_F(SqliteRepoTest, DatabaseLiesInTheDataFolder) {
  EXPECT_EQ(domain::Utf8Path(DbConfig().Path()).lexically_normal(),
            (dir_.Path() / "Quillbend" / "app.db").lexically_normal());
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "Quillbend" / "app.db"));
  EXPECT_EQ(Query("PRAGMA journal_mode"), (Rows{{"wal"}}));
}

// Rules.

TEST_F(SqliteRepoTest, RuleAddSetsNewIdBeforeAnnouncingAndNeverReusesIds) {
  std::vector<int> ids_seen_by_handler;
  bus_->Subscribe<ev::RuleEvent::Added>(
      [&](const ev::RuleEvent::Added& e) { ids_seen_by_handler.push_back(e.Rule->Id()); });

  auto first = MakeRule(1, "a");
  auto second = MakeRule(2, "b");
  ASSERT_TRUE(repo_->Add(first));
  ASSERT_TRUE(repo_->Add(second));
  ASSERT_TRUE(repo_->Remove(second));
  auto third = MakeRule(3, "c");
  ASSERT_TRUE(repo_->Add(third));

  EXPECT_EQ(first->Id(), 1);
  EXPECT_EQ(second->Id(), 2);
  EXPECT_EQ(third->Id(), 3);
  EXPECT_EQ(ids_seen_by_handler, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(bus_->Count<ev::RuleEvent::Removed>(), 1);
}

TEST_F(SqliteRepoTest, RuleTypeIsStoredAsDigitOnAddAndAsNameOnUpdate) {
  auto rule = MakeRule(5, "it's", std::nullopt, RuleType::App);
  ASSERT_TRUE(repo_->Add(rule));
  EXPECT_EQ(Query(R"(SELECT "Type", "Pattern", "BrowserId" FROM "Rule")"),
            (Rows{{"1", "it's", "NULL"}}));
  EXPECT_EQ(repo_->GetRules().at(0)->Type(), RuleType::App);

  rule->SetPattern("o'clock");
  repo_->Update(rule);
  EXPECT_EQ(Query(R"(SELECT "Type", "Pattern", "BrowserId" FROM "Rule")"),
            (Rows{{"App", "o'clock", "NULL"}}));
  const auto read = repo_->GetRules().at(0);
  EXPECT_EQ(read->Type(), RuleType::App);
  EXPECT_EQ(read->Pattern(), "o'clock");
  EXPECT_EQ(bus_->Count<ev::RuleEvent::Updated>(), 1);
}

TEST_F(SqliteRepoTest, UpdateOfUnstoredRuleChangesNothingAndPublishesNothing) {
  auto ghost = MakeRule(1, "x");
  ghost->SetId(42);
  repo_->Update(ghost);
  EXPECT_EQ(bus_->Total(), 0);
  EXPECT_TRUE(repo_->GetRules().empty());
}

TEST_F(SqliteRepoTest, RulesOfOneBrowserByPriorityAllRulesByInsertion) {
  auto browser = MakeBrowser("B", "/b");
  ASSERT_TRUE(repo_->Add(browser));
  ASSERT_TRUE(repo_->Add(MakeRule(1, "low", browser->Id())));
  ASSERT_TRUE(repo_->Add(MakeRule(9, "other")));
  ASSERT_TRUE(repo_->Add(MakeRule(7, "high", browser->Id())));

  std::vector<std::string> of_browser, all;
  for (const auto& r : repo_->GetRules(*browser)) of_browser.push_back(r->Pattern());
  for (const auto& r : repo_->GetRules()) all.push_back(r->Pattern());
  EXPECT_EQ(of_browser, (std::vector<std::string>{"high", "low"}));
  EXPECT_EQ(all, (std::vector<std::string>{"low", "other", "high"}));
}

// A row whose Type is no rule type (a damaged or foreign database) is logged and left out; the
// other rules still serve.
TEST_F(SqliteRepoTest, RuleOfUnknownTypeIsLoggedAndLeftOut) {
  auto browser = MakeBrowser("B", "/b");
  ASSERT_TRUE(repo_->Add(browser));
  ASSERT_TRUE(repo_->Add(MakeRule(1, "first", browser->Id())));
  Query(R"(INSERT INTO "Rule" ("Priority", "Pattern", "PatternType", "Type", "BrowserId") )"
        R"(VALUES (5, 'bogus', 'Glob', 'Bogus', ')" +
        browser->Id() + "')");
  ASSERT_TRUE(repo_->Add(MakeRule(3, "third", browser->Id())));

  std::vector<std::string> of_browser, all;
  for (const auto& r : repo_->GetRules(*browser)) of_browser.push_back(r->Pattern());
  for (const auto& r : repo_->GetRules()) all.push_back(r->Pattern());
  EXPECT_EQ(of_browser, (std::vector<std::string>{"third", "first"}));
  EXPECT_EQ(all, (std::vector<std::string>{"first", "third"}));
  const auto errors = logger_->At(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  for (const auto& e : errors) {
    EXPECT_EQ(e.message_template, "Skipping rule {ruleId}: {error}");
    EXPECT_EQ(e.args, (std::vector<std::string>{"2", "Not a rule type: 'Bogus'"}));
  }
}

TEST_F(SqliteRepoTest, MaxPriorityOfRulesAndFilters) {
  const struct {
    std::vector<int> priorities;
    int expected;
  } cases[] = {{{}, 0}, {{INT_MIN}, INT_MIN}, {{INT_MIN, -5, 3}, 3}};
  for (const auto& c : cases) {
    Query(R"(DELETE FROM "Rule")");
    Query(R"(DELETE FROM "Filter")");
    for (int p : c.priorities) {
      ASSERT_TRUE(repo_->Add(MakeRule(p, "r")));
      repo_->Add(MakeFilter(p, "f"));
    }
    EXPECT_EQ(repo_->GetRuleMaxPriority(), c.expected) << c.priorities.size() << " rules";
    EXPECT_EQ(repo_->GetFilterMaxPriority(), c.expected) << c.priorities.size() << " filters";
  }
}

// Filters.

TEST_F(SqliteRepoTest, FilterAddSetsIdAndRoundTripsEveryValue) {
  auto filter = MakeFilter(3, "Strip", false);
  repo_->Add(filter);
  EXPECT_EQ(filter->Id(), 1);
  EXPECT_EQ(bus_->Count<ev::FilterEvent::Added>(), 1);

  const auto read = repo_->GetFilters();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_NE(read[0], filter);  // a new object
  EXPECT_EQ(read[0]->Id(), 1);
  EXPECT_EQ(read[0]->Priority(), 3);
  EXPECT_FALSE(read[0]->IsEnabled());
  EXPECT_EQ(read[0]->Name(), "Strip");
  EXPECT_EQ(read[0]->Pattern(), "a(b)");
  EXPECT_EQ(read[0]->GetPatternType(), PatternType::Regex());
  EXPECT_EQ(read[0]->Template(), "$1");
}

TEST_F(SqliteRepoTest, FilterUpdateOfUnstoredIdInsertsItAndAnnounces) {
  auto filter = MakeFilter(1, "New");
  filter->SetId(17);
  repo_->Update(filter);
  EXPECT_EQ(Query(R"(SELECT "Id", "Name", "IsEnabled", "PatternType" FROM "Filter")"),
            (Rows{{"17", "New", "1", "Regex"}}));
  EXPECT_EQ(bus_->Count<ev::FilterEvent::Updated>(), 1);
}

// Browsers.

TEST_F(SqliteRepoTest, DuplicateBrowserAddAnswersFalseAndPublishesNothing) {
  ASSERT_TRUE(repo_->Add(MakeBrowser("First", "/usr/bin/chrome")));
  bool second = true;
  EXPECT_NO_THROW(second = repo_->Add(MakeBrowser("Second", "/usr/bin/chrome")));
  EXPECT_FALSE(second);
  EXPECT_EQ(bus_->Count<ev::BrowserEvent::Added>(), 1);
  EXPECT_EQ(Query(R"(SELECT "CosmeticName" FROM "Browser")"), (Rows{{"First"}}));

  // The sequence form goes on past a browser that is already stored.
  repo_->Add({MakeBrowser("Again", "/usr/bin/chrome"), MakeBrowser("Fox", "/usr/bin/firefox")});
  EXPECT_EQ(Query(R"(SELECT "CosmeticName" FROM "Browser")"), (Rows{{"First"}, {"Fox"}}));
  EXPECT_EQ(bus_->Count<ev::BrowserEvent::Added>(), 2);
}

TEST_F(SqliteRepoTest, BrowserUpdateKeepsRowPositionAndProfiles) {
  auto first = MakeBrowser("One", "/one");
  auto second = MakeBrowser("Two", "/two");
  ASSERT_TRUE(repo_->Add(first));
  ASSERT_TRUE(repo_->Add(second));
  repo_->Add(std::make_shared<domain::Profile>("Default", "Me", first->Id()));

  first->SetCosmeticName("Renamed");
  first->SetType(BrowserType::Vivaldi);
  repo_->Update(first);

  const auto browsers = repo_->GetBrowsers();
  ASSERT_EQ(browsers.size(), 2u);
  EXPECT_EQ(browsers[0]->CosmeticName(), "Renamed");
  EXPECT_EQ(browsers[0]->Type(), BrowserType::Vivaldi);
  EXPECT_EQ(browsers[1]->CosmeticName(), "Two");
  EXPECT_EQ(repo_->GetProfiles().size(), 1u);
  EXPECT_EQ(bus_->Count<ev::BrowserEvent::Updated>(), 1);

  // An update of a browser that is not stored stores it.
  repo_->Update(MakeBrowser("Three", "/three"));
  EXPECT_EQ(repo_->GetBrowsers().size(), 3u);
}

TEST_F(SqliteRepoTest, BrowserReferencedByRuleCannotBeRemoved) {
  auto browser = MakeBrowser("B", "/b");
  ASSERT_TRUE(repo_->Add(browser));
  repo_->Add(std::make_shared<domain::Profile>("P", "Person", browser->Id()));
  ASSERT_TRUE(repo_->Add(MakeRule(1, "x", browser->Id())));

  EXPECT_FALSE(repo_->Remove(browser));
  EXPECT_THAT(Errors(*logger_), ::testing::ElementsAre("Exception deleting from database"));
  EXPECT_EQ(bus_->Count<ev::BrowserEvent::Removed>(), 0);
  EXPECT_EQ(repo_->GetBrowsers().size(), 1u);
  EXPECT_EQ(repo_->GetProfiles().size(), 1u);
}

TEST_F(SqliteRepoTest, RemovingBrowserRemovesItsProfiles) {
  auto browser = MakeBrowser("B", "/b");
  auto other = MakeBrowser("O", "/o");
  ASSERT_TRUE(repo_->Add(browser));
  ASSERT_TRUE(repo_->Add(other));
  repo_->Add({std::make_shared<domain::Profile>("P1", "One", browser->Id()),
              std::make_shared<domain::Profile>("P2", "Two", browser->Id()),
              std::make_shared<domain::Profile>("Q", "Kept", other->Id())});

  EXPECT_TRUE(repo_->Remove(browser));
  EXPECT_EQ(bus_->Count<ev::BrowserEvent::Removed>(), 1);
  EXPECT_EQ(bus_->Count<ev::ProfileEvent::Removed>(), 0);
  const auto profiles = repo_->GetProfiles();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]->Id(), other->Id() + "-Q");
}

// Profiles.

TEST_F(SqliteRepoTest, ProfileAddUpdateAndRead) {
  auto browser = MakeBrowser("B", "/b");
  ASSERT_TRUE(repo_->Add(browser));
  auto profile = std::make_shared<domain::Profile>("Profile 1", "Work", browser->Id());
  repo_->Add(profile);
  profile->SetCosmeticName("Home");
  repo_->Update(std::vector<domain::ProfilePtr>{profile});

  const auto read = repo_->GetProfiles();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->Id(), browser->Id() + "-Profile 1");
  EXPECT_EQ(read[0]->Name(), "Profile 1");
  EXPECT_EQ(read[0]->CosmeticName(), "Home");
  EXPECT_EQ(read[0]->BrowserId(), browser->Id());
  EXPECT_EQ(read[0]->Browser(), nullptr);
  EXPECT_EQ(bus_->Count<ev::ProfileEvent::Added>(), 1);
  EXPECT_EQ(bus_->Count<ev::ProfileEvent::Updated>(), 1);
}

TEST_F(SqliteRepoTest, ProfileOfUnknownBrowserFailsAndPublishesNothing) {
  EXPECT_THROW(repo_->Add(std::make_shared<domain::Profile>("P", "P", "no-such-browser")),
               SQLite::Exception);
  EXPECT_EQ(bus_->Total(), 0);
}

TEST_F(SqliteRepoTest, RemovingWhatIsNotStoredAnswersFalseQuietly) {
  auto rule = MakeRule(1, "r");
  rule->SetId(5);
  auto filter = MakeFilter(1, "f");
  filter->SetId(5);
  const struct {
    const char* what;
    std::function<bool()> remove;
  } cases[] = {
      {"rule", [&] { return repo_->Remove(rule); }},
      {"filter", [&] { return repo_->Remove(filter); }},
      {"browser", [&] { return repo_->Remove(MakeBrowser("B", "/nowhere")); }},
      {"profile",
       [&] { return repo_->Remove(std::make_shared<domain::Profile>("P", "P", "none")); }},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.remove()) << c.what;
  EXPECT_EQ(bus_->Total(), 0);
  EXPECT_TRUE(logger_->At(LogLevel::Error).empty());
}

// Settings rows.

TEST_F(SqliteRepoTest, ConfigRowsAreReplacedByKey) {
  EXPECT_EQ(repo_->GetConfig("IsDarkMode"), std::nullopt);
  repo_->Update(domain::Config{"IsDarkMode", "True", "bool"});
  repo_->Update(domain::Config{"IsDarkMode", "False", "bool"});
  EXPECT_EQ(repo_->GetConfig("IsDarkMode"), (domain::Config{"IsDarkMode", "False", "bool"}));
  EXPECT_EQ(Query(R"(SELECT count(*) FROM "Config")"), (Rows{{"1"}}));

  // A row that another process inserted first is not an error for the insert.
  EXPECT_NO_THROW(repo_->InsertConfig(domain::Config{"IsDarkMode", "True", "bool"}));
  EXPECT_EQ(repo_->GetConfig("IsDarkMode")->Value, "True");
  EXPECT_EQ(bus_->Total(), 0);
}

// Concurrency inside one process: ids handed back belong to the rows inserted.
TEST_F(SqliteRepoTest, ConcurrentInsertsGetTheirOwnIds) {
  constexpr int kThreads = 8;
  constexpr int kEach = 40;
  std::vector<std::vector<domain::RulePtr>> added(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto rule = MakeRule(i, std::to_string(t) + "/" + std::to_string(i));
        if (repo_->Add(rule)) added[t].push_back(rule);
      }
    });
  }
  for (auto& t : threads) t.join();

  std::map<int, std::string> stored;
  for (const auto& r : repo_->GetRules()) stored[r->Id()] = r->Pattern();
  ASSERT_EQ(stored.size(), size_t{kThreads * kEach});
  for (const auto& list : added) {
    ASSERT_EQ(list.size(), size_t{kEach});
    for (const auto& rule : list) EXPECT_EQ(stored[rule->Id()], rule->Pattern());
  }
}

// Initialisation.

class SqliteRepoInitTest : public ::testing::Test {
 protected:
  fakes::TempDataDir dir_;
  std::shared_ptr<fakes::RecordingEventBus> bus_ = std::make_shared<fakes::RecordingEventBus>();
  std::shared_ptr<fakes::RecordingLogger> logger_ = std::make_shared<fakes::RecordingLogger>();
  std::shared_ptr<SqliteRepo> repo_ = std::make_shared<SqliteRepo>(bus_, logger_);
};

TEST_F(SqliteRepoInitTest, ReadyHandlerReadsMigratedDatabaseBeforeInitializedCompletes) {
  bool pending_during_handler = false;
  int rules_seen = -1;
  bus_->Subscribe<ev::DbEvent::Ready>([&](const ev::DbEvent::Ready&) {
    pending_during_handler =
        repo_->Initialized().wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    rules_seen = static_cast<int>(repo_->GetRules().size());
  });
  repo_->StartInit(DbConfig().Path());
  repo_->Initialized().get();

  EXPECT_TRUE(pending_during_handler);
  EXPECT_EQ(rules_seen, 0);
  EXPECT_EQ(bus_->Count<ev::DbEvent::Ready>(), 1);
  const auto info = logger_->At(LogLevel::Information);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].message_template, "Initializing database at {connStr}");
  EXPECT_EQ(info[0].args, (std::vector<std::string>{DbConfig().Path()}));
}

TEST_F(SqliteRepoInitTest, FailingReadyHandlerIsLoggedAndDatabaseStillBecomesReady) {
  bus_->Subscribe<ev::DbEvent::Ready>(
      [](const ev::DbEvent::Ready&) { throw std::runtime_error("view broke"); });
  repo_->InitAsync(DbConfig().Path());

  EXPECT_NO_THROW(repo_->Initialized().get());
  const auto errors = logger_->At(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0].args, ::testing::ElementsAre("view broke"));
  EXPECT_TRUE(repo_->Add(MakeRule(1, "works")));
}

TEST_F(SqliteRepoInitTest, OpenFailureCompletesInitializedWithTheError) {
  // The data folder's place is taken by a file.
  std::ofstream(dir_.Path() / "Quillbend") << "not a folder";
  repo_->StartInit(DbConfig().Path());

  EXPECT_ANY_THROW(repo_->Initialized().get());
  const auto errors = logger_->At(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message_template, "Failed to initialize database: {exception}");
  EXPECT_EQ(bus_->Count<ev::DbEvent::Ready>(), 0);
}

TEST_F(SqliteRepoInitTest, FailedMigrationCompletesInitializedWithTheError) {
  const std::string path = DbConfig().Path();
  std::filesystem::create_directories(dir_.Path() / "Quillbend");
  {
    SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(R"(CREATE TABLE "IX_Rule_BrowserId" ("x"))");  // takes an index's name
  }
  repo_->InitAsync(path);

  EXPECT_THROW(repo_->Initialized().get(), SQLite::Exception);
  EXPECT_EQ(bus_->Count<ev::DbEvent::Ready>(), 0);
  // A second start does not wait for the failed migration without end.
  repo_->InitAsync(path);
  EXPECT_EQ(logger_->At(LogLevel::Error).size(), 2u);
}

TEST_F(SqliteRepoInitTest, OperationsBeforeInitFailAsOnMissingTables) {
  EXPECT_FALSE(repo_->Add(MakeRule(1, "x")));
  EXPECT_THAT(Errors(*logger_), ::testing::ElementsAre("Exception inserting into database"));
  EXPECT_THROW(repo_->GetRules(), SQLite::Exception);
  EXPECT_EQ(bus_->Total(), 0);
}

TEST_F(SqliteRepoInitTest, MemoryDatabaseCreatesNoFolder) {
  const auto folder = dir_.Path() / "mem";
  repo_->InitAsync("file:" + (folder / "x.db").string() + "?mode=memory&cache=private");
  EXPECT_NO_THROW(repo_->Initialized().get());
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(repo_->Add(MakeRule(1, "in memory")));
}

// The log file shows what went wrong only when the entry carries the error.
TEST_F(SqliteRepoInitTest, LoggedFailuresCarryTheError) {
  using Provoke = std::function<void(SqliteRepo&, fakes::RecordingEventBus&,
                                     const std::filesystem::path& folder)>;
  const struct {
    const char* what;
    Provoke provoke;
    const char* message_template;
    const char* error_contains;
  } cases[] = {
      {"insert before the database is open",
       [](SqliteRepo& repo, fakes::RecordingEventBus&, const std::filesystem::path&) {
         repo.Add(MakeRule(1, "x"));
       },
       "Exception inserting into database", "no such table"},
      {"removal of a browser a rule uses",
       [](SqliteRepo& repo, fakes::RecordingEventBus&, const std::filesystem::path& folder) {
         repo.InitAsync((folder / "app.db").string());
         auto browser = MakeBrowser("B", "/usr/bin/b");
         repo.Add(browser);
         repo.Add(MakeRule(1, "x", browser->Id()));
         repo.Remove(browser);
       },
       "Exception deleting from database", "FOREIGN KEY constraint failed"},
      {"a data folder that cannot be made",
       [](SqliteRepo& repo, fakes::RecordingEventBus&, const std::filesystem::path& folder) {
         std::filesystem::create_directories(folder);
         std::ofstream(folder / "taken") << "a file";
         repo.InitAsync((folder / "taken" / "app.db").string());
       },
       "Failed to initialize database: {exception}", ""},
      {"a failing ready handler",
       [](SqliteRepo& repo, fakes::RecordingEventBus& bus, const std::filesystem::path& folder) {
         bus.Subscribe<ev::DbEvent::Ready>(
             [](const ev::DbEvent::Ready&) { throw std::runtime_error("view broke"); });
         repo.InitAsync((folder / "app.db").string());
       },
       "Failed to initialize database: {exception}", "view broke"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto bus = std::make_shared<fakes::RecordingEventBus>();
    auto logger = std::make_shared<fakes::RecordingLogger>();
    SqliteRepo repo(bus, logger);
    c.provoke(repo, *bus, dir_.Path() / ("case" + std::to_string(n++)));

    const auto errors = logger->At(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0].message_template, c.message_template) << c.what;
    ASSERT_TRUE(errors[0].error) << c.what;
    const std::string text = application::DescribeException(errors[0].error);
    EXPECT_THAT(text, ::testing::HasSubstr(c.error_contains)) << c.what;
    if (std::string_view(c.message_template).find("{exception}") != std::string_view::npos) {
      EXPECT_EQ(errors[0].args, std::vector<std::string>{text}) << c.what;
    }
  }
}

// Cross-connection safety: every clicked link is its own process, so many may open one new
// data folder at the same moment.
TEST_F(SqliteRepoInitTest, ManyConnectionsOpeningOneNewFolderAtOnceAllSucceed) {
  constexpr int kStarts = 16;
  fakes::Latch start(kStarts);
  std::vector<std::shared_ptr<fakes::RecordingLogger>> loggers;
  std::vector<std::shared_ptr<SqliteRepo>> repos;
  for (int i = 0; i < kStarts; ++i) {
    loggers.push_back(std::make_shared<fakes::RecordingLogger>());
    repos.push_back(std::make_shared<SqliteRepo>(bus_, loggers.back()));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kStarts; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      repos[i]->InitAsync(DbConfig().Path());
      repos[i]->Add(MakeRule(i, "start " + std::to_string(i)));
    });
  }
  for (auto& t : threads) t.join();

  for (int i = 0; i < kStarts; ++i) {
    EXPECT_NO_THROW(repos[i]->Initialized().get()) << i;
    EXPECT_THAT(Errors(*loggers[i]), ::testing::IsEmpty()) << i;
  }
  SQLite::Database db(DbConfig().Path(), SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet(R"(SELECT group_concat("Id") FROM "Migration")").getString(), "0,1");
  EXPECT_EQ(db.execAndGet(R"(SELECT count(*) FROM "Rule")").getInt(), kStarts);
}

#ifndef _WIN32  // processes are forked
TEST_F(SqliteRepoInitTest, ManyProcessesOpeningOneNewFolderAtOnceAllSucceed) {
  constexpr int kProcesses = 16;
  const std::string path = DbConfig().Path();
  const std::vector<int> statuses = RunProcessesAtOnce(kProcesses, [&](int i) {
    // Each starts as the program does.
    auto logger = std::make_shared<fakes::RecordingLogger>();
    auto repo = std::make_shared<SqliteRepo>(std::make_shared<fakes::RecordingEventBus>(), logger);
    repo->InitAsync(path);
    repo->Initialized().get();
    const bool added = repo->Add(MakeRule(i, "process " + std::to_string(i)));
    for (const auto& e : logger->At(LogLevel::Error)) {
      std::fprintf(stderr, "child %d: %s %s\n", i, e.message_template.c_str(),
                   e.args.empty() ? "" : e.args[0].c_str());
    }
    return added && logger->At(LogLevel::Error).empty() ? 0 : 1;
  });
  EXPECT_EQ(statuses, std::vector<int>(kProcesses, 0));
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet(R"(SELECT group_concat("Id") FROM "Migration")").getString(), "0,1");
  EXPECT_EQ(db.execAndGet(R"(SELECT count(*) FROM "Rule")").getInt(), kProcesses);
}
#endif

TEST_F(SqliteRepoTest, CheckAndWriteStepsWriteOnlyWhatIsMissing) {
  const domain::Config unset{.Id = "Asked", .Value = "never", .Type = "System.String"};
  const domain::Config first{.Id = "Asked", .Value = "first", .Type = "System.String"};
  const domain::Config second{.Id = "Asked", .Value = "second", .Type = "System.String"};
  EXPECT_TRUE(repo_->ClaimConfig(first, "never"));
  EXPECT_FALSE(repo_->ClaimConfig(second, "never"));
  EXPECT_EQ(repo_->GetConfig("Asked"), first);
  repo_->Update(unset);
  EXPECT_TRUE(repo_->ClaimConfig(second, "never")) << "the unset value counts as absent";
  EXPECT_EQ(repo_->GetConfig("Asked"), second);

  auto catch_all = std::make_shared<domain::Rule>(0, INT_MIN, ".*", PatternType::Regex(),
                                                  RuleType::Url, std::nullopt, std::nullopt);
  ASSERT_TRUE(repo_->AddUnlessPatternStored(catch_all));
  EXPECT_GT(catch_all->Id(), 0);
  EXPECT_FALSE(repo_->AddUnlessPatternStored(MakeRule(3, ".*")));
  EXPECT_TRUE(repo_->AddUnlessPatternStored(MakeRule(3, ".+")));
  EXPECT_EQ(bus_->Count<ev::RuleEvent::Added>(), 2);

  std::vector<domain::FilterPtr> filters = {MakeFilter(0, "A"), MakeFilter(1, "B")};
  ASSERT_TRUE(repo_->AddIfNoFilters(filters));
  EXPECT_LT(filters[0]->Id(), filters[1]->Id());
  EXPECT_GT(filters[0]->Id(), 0);
  EXPECT_FALSE(repo_->AddIfNoFilters({MakeFilter(0, "C")}));
  EXPECT_EQ(Query(R"(SELECT "Name" FROM "Filter" ORDER BY "Id")"), (Rows{{"A"}, {"B"}}));
  EXPECT_EQ(bus_->Count<ev::FilterEvent::Added>(), 2);
  EXPECT_THAT(Errors(*logger_), ::testing::IsEmpty());
}

#ifndef _WIN32  // processes are forked
// Given several processes doing the first-run steps on one database at the same moment, we
// should find each step's write made once between them.
TEST_F(SqliteRepoInitTest, CheckAndWriteStepsOfSimultaneousProcessesWriteOnce) {
  constexpr int kProcesses = 12;
  constexpr int kClaimed = 10;
  const std::string path = DbConfig().Path();
  {
    SqliteRepo setup(std::make_shared<fakes::RecordingEventBus>(),
                     std::make_shared<fakes::RecordingLogger>());
    setup.InitAsync(path);
    setup.Initialized().get();
    ASSERT_TRUE(setup.Add(MakeBrowser("Chrome", "/usr/bin/chrome")));
  }
  const std::string browser_id = MakeBrowser("Chrome", "/usr/bin/chrome")->Id();
  const std::vector<int> statuses = RunProcessesAtOnce(kProcesses, [&](int i) {
    auto logger = std::make_shared<fakes::RecordingLogger>();
    SqliteRepo repo(std::make_shared<fakes::RecordingEventBus>(), logger);
    repo.InitAsync(path);
    repo.Initialized().get();
    const bool claimed =
        repo.ClaimConfig({.Id = "Asked", .Value = std::to_string(i), .Type = "string"}, "");
    repo.Add(std::make_shared<domain::Profile>("Default", "Me", browser_id));
    repo.AddUnlessPatternStored(MakeRule(INT_MIN, ".*", browser_id));
    repo.AddIfNoFilters({MakeFilter(0, "A"), MakeFilter(1, "B")});
    if (!logger->At(LogLevel::Error).empty()) return 1;
    return claimed ? kClaimed : 0;
  });

  ASSERT_EQ(statuses.size(), static_cast<size_t>(kProcesses));
  int claims = 0;
  for (const int status : statuses) {
    EXPECT_TRUE(status == 0 || status == kClaimed) << status;
    if (status == kClaimed) ++claims;
  }
  EXPECT_EQ(claims, 1);
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet(R"(SELECT count(*) FROM "Config" WHERE "Id" = 'Asked')").getInt(), 1);
  EXPECT_EQ(db.execAndGet(R"(SELECT count(*) FROM "Profile")").getInt(), 1);
  EXPECT_EQ(db.execAndGet(R"(SELECT count(*) FROM "Rule")").getInt(), 1);
  EXPECT_EQ(db.execAndGet(R"(SELECT group_concat("Name") FROM "Filter")").getString(), "A,B");
}
#endif

}  // namespace
}  // namespace quillbend::infrastructure
