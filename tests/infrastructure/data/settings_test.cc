// The settings values over the real repository and database file.
#include "application/services/config/settings.h"
#include "application/services/event_service.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "application/services/threads.h"
#include "fakes/main_thread_fakes.h"
#include "fakes/storage_fakes.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"

namespace quillbend::application {
namespace {

using namespace std::chrono;
using domain::DateTime;

class FixedTime : public ITime {
 public:
  DateTime UtcNow() const override {
    return DateTime{sys_days{year{2026} / 12 / 15}} + hours{17} + minutes{3} + seconds{45};
  }
};

// Counts the change notices of one value and the threads they ran on.
struct Notices {
  explicit Notices(domain::HasProperties& value) {
    value.AddPropertyChanged([this](domain::HasProperties&, const std::string& name) {
      std::lock_guard lock(mutex);
      names.push_back(name);
      threads.push_back(std::this_thread::get_id());
    });
  }
  size_t Count() {
    std::lock_guard lock(mutex);
    return names.size();
  }
  std::mutex mutex;
  std::vector<std::string> names;
  std::vector<std::thread::id> threads;
};

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    Threads::Main::ResetForTesting();
    main_.Run([] { ASSERT_TRUE(Threads::Main::Set()); });
  }
  ~SettingsTest() override { Threads::Main::ResetForTesting(); }

  void StartDatabase() {
    sqlite_->InitAsync(infrastructure::DbConfig().Path());
    sqlite_->Initialized().get();
  }

  // Writes a settings row through a connection of its own.
  void StoreRow(const std::string& id, const std::string& value, const std::string& type) {
    SQLite::Database db(infrastructure::DbConfig().Path(), SQLite::OPEN_READWRITE);
    SQLite::Statement insert(db, R"(INSERT OR REPLACE INTO "Config" VALUES (?, ?, ?))");
    insert.bind(1, id);
    insert.bind(2, value);
    insert.bind(3, type);
    insert.exec();
  }

  fakes::TempDataDir dir_;
  fakes::FakeMainThread main_;
  EventService bus_;
  std::shared_ptr<fakes::RecordingLogger> logger_ = std::make_shared<fakes::RecordingLogger>();
  std::shared_ptr<infrastructure::SqliteRepo> sqlite_ =
      std::make_shared<infrastructure::SqliteRepo>(
          std::shared_ptr<IEventService>(&bus_, [](IEventService*) {}), logger_);
  std::shared_ptr<fakes::ForwardingRepo> repo_ = std::make_shared<fakes::ForwardingRepo>(sqlite_);
};

TEST_F(SettingsTest, FirstSetAddsRowThenUnchangedThenUpdated) {
  StartDatabase();
  DarkModeConfig dark(repo_, bus_);

  EXPECT_EQ(dark.SetAsync(false), ConfigSetResult::Added);
  EXPECT_EQ(repo_->GetConfig("IsDarkMode"), (domain::Config{"IsDarkMode", "False", "bool"}));
  EXPECT_EQ(dark.SetAsync(false), ConfigSetResult::Unchanged);
  EXPECT_EQ(dark.SetAsync(true), ConfigSetResult::Updated);
  EXPECT_EQ(repo_->GetConfig("IsDarkMode")->Value, "True");
  EXPECT_TRUE(dark.Value());
}

TEST_F(SettingsTest, WithoutRowBothSwitchesKeepTheirDefaultsQuietly) {
  StartDatabase();
  DarkModeConfig dark(repo_, bus_);
  AutoUpdateConfig update(repo_, bus_);
  Notices dark_notices(dark), update_notices(update);

  EXPECT_TRUE(dark.GetAsync());
  EXPECT_TRUE(update.GetAsync());
  main_.Drain();
  EXPECT_EQ(dark_notices.Count(), 0u);
  EXPECT_EQ(update_notices.Count(), 0u);
  EXPECT_EQ(repo_->GetConfig("IsDarkMode"), std::nullopt);
}

TEST_F(SettingsTest, StoredTextDecidesOrFailsWithoutChangingValue) {
  StartDatabase();
  AutoUpdateConfig update(repo_, bus_);
  StoreRow("IsAutoUpdateEnabled", " FALSE ", "bool");
  EXPECT_FALSE(update.GetAsync());

  StoreRow("IsAutoUpdateEnabled", "yes", "bool");
  EXPECT_THROW(update.GetAsync(), domain::ConfigFormatError);
  EXPECT_FALSE(update.Value());

  StoreRow("IsAutoUpdateEnabled", "True", "string");
  EXPECT_THROW(update.GetAsync(), domain::ConfigInvalidCastError);
}

TEST_F(SettingsTest, ChangesAreAnnouncedOnceOnTheMainThread) {
  StartDatabase();
  DarkModeConfig dark(repo_, bus_);
  Notices notices(dark);

  dark.SetAsync(false);
  dark.SetAsync(false);
  main_.Drain();
  ASSERT_EQ(notices.Count(), 1u);
  EXPECT_EQ(notices.names[0], "Value");
  EXPECT_EQ(notices.threads[0], main_.Id());
}

TEST_F(SettingsTest, FailedSetRestoresThePreviousValue) {
  StartDatabase();
  DarkModeConfig dark(repo_, bus_);
  Notices notices(dark);
  repo_->fail_config_writes = true;

  EXPECT_THROW(dark.SetAsync(false), std::runtime_error);
  EXPECT_TRUE(dark.Value());
  main_.Drain();
  EXPECT_EQ(notices.Count(), 2u);  // the change and its undoing
  EXPECT_EQ(sqlite_->GetConfig("IsDarkMode"), std::nullopt);
}

TEST_F(SettingsTest, RowCreatedMeanwhileByAnotherInstanceIsNoError) {
  StartDatabase();
  DarkModeConfig first(repo_, bus_);
  DarkModeConfig second(repo_, bus_);
  ASSERT_EQ(first.SetAsync(false), ConfigSetResult::Added);

  // The second looked before the first had written.
  repo_->hide_config_rows = true;
  EXPECT_EQ(second.SetAsync(true), ConfigSetResult::Added);
  repo_->hide_config_rows = false;
  EXPECT_EQ(sqlite_->GetConfig("IsDarkMode")->Value, "True");
  // Instances do not see each other's writes until they read.
  EXPECT_FALSE(first.Value());
  EXPECT_TRUE(first.GetAsync());
}

TEST_F(SettingsTest, ReloadsWhenTheDatabaseBecomesReadyBeforeInitializedCompletes) {
  // A database some earlier start has filled.
  {
    auto earlier = std::make_shared<infrastructure::SqliteRepo>(
        std::make_shared<fakes::RecordingEventBus>(), logger_);
    earlier->InitAsync(infrastructure::DbConfig().Path());
    earlier->Initialized().get();
    earlier->Update(domain::Config{"IsDarkMode", "False", "bool"});
  }
  DarkModeConfig dark(repo_, bus_);  // before the database is ready
  EXPECT_TRUE(dark.Value());

  sqlite_->StartInit(infrastructure::DbConfig().Path());
  sqlite_->Initialized().get();
  EXPECT_FALSE(dark.Value());

  // Created while the ready event is remembered: loads at once.
  DarkModeConfig late(repo_, bus_);
  EXPECT_FALSE(late.Value());
}

// The window creates its settings values on the main thread, possibly while the ready event
// is still replayed; the stored value then differs from the default and its change notice is
// due on that very thread.
TEST_F(SettingsTest, CreatedOnTheMainThreadWhileReadyIsRememberedLoadsTheStoredValue) {
  StartDatabase();
  repo_->Update(domain::Config{"IsDarkMode", "False", "bool"});

  bool loaded = true;
  main_.Run([&] {
    DarkModeConfig dark(repo_, bus_);
    loaded = dark.Value();
  });
  EXPECT_FALSE(loaded);
}

TEST_F(SettingsTest, FailingReloadDoesNotKeepTheDatabaseFromReady) {
  {
    auto earlier = std::make_shared<infrastructure::SqliteRepo>(
        std::make_shared<fakes::RecordingEventBus>(), logger_);
    earlier->InitAsync(infrastructure::DbConfig().Path());
    earlier->Initialized().get();
    earlier->Update(domain::Config{"IsDarkMode", "maybe", "bool"});
  }
  DarkModeConfig dark(repo_, bus_);
  sqlite_->InitAsync(infrastructure::DbConfig().Path());

  EXPECT_NO_THROW(sqlite_->Initialized().get());
  EXPECT_TRUE(dark.Value());
  EXPECT_EQ(logger_->At(LogLevel::Error).size(), 1u);
}

TEST_F(SettingsTest, LastAskedIsSetOnceATimeIsStored) {
  StartDatabase();
  auto clock = std::make_shared<FixedTime>();
  LastAskedToBeDefaultBrowser asked(repo_, bus_, clock);
  EXPECT_FALSE(asked.IsSetAsync());

  EXPECT_EQ(asked.SetAsync(asked.Time().UtcNow()), ConfigSetResult::Added);
  EXPECT_TRUE(asked.IsSetAsync());
  EXPECT_EQ(sqlite_->GetConfig("LastAskedToBeDefaultBrowser"),
            (domain::Config{"LastAskedToBeDefaultBrowser", "2026-12-15T17:03:45Z", "datetime"}));
}

TEST_F(SettingsTest, TimeThatDoesNotParseCountsAsSet) {
  StartDatabase();
  LastAskedToBeDefaultBrowser asked(repo_, bus_, std::make_shared<SystemTime>());
  for (const char* stored : {"12/15/2026 5:03:45 PM", "15.12.2026 17:03:45", ""}) {
    StoreRow("LastAskedToBeDefaultBrowser", stored, "datetime");
    EXPECT_TRUE(asked.IsSetAsync()) << stored;
  }
  StoreRow("LastAskedToBeDefaultBrowser", "0001-01-01T00:00:00Z", "datetime");
  EXPECT_FALSE(asked.IsSetAsync());
}

}  // namespace
}  // namespace quillbend::application
