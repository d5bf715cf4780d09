// The theme service over the real settings value and database: the stored setting decides the
// variant once the database is ready, the switch flips it, and only the main thread touches
// the application object.
#include "ui/theme/theme_service.h"

#include <gtest/gtest.h>

#include "application/services/config/settings.h"
#include "ui/fakes/fake_application_theme.h"
#include "ui/fakes/ui_storage.h"

namespace quillbend::ui {
namespace {

using application::ConfigSetResult;
using testing::FakeApplicationTheme;
using testing::WaitFor;

class ThemeServiceTest : public ::testing::Test {
 protected:
  std::unique_ptr<ThemeService> NewService() {
    auto config = std::make_shared<application::DarkModeConfig>(db_.repo, *db_.bus);
    // Each service gets the fixture's database and bus, and a getter that returns app_ as it was
    // when the service was made. Reassigning app_ before NewService therefore changes what that
    // service sees.
    return std::make_unique<ThemeService>(*db_.bus, config, [app = app_] { return app; });
  }
  // Writes the IsDarkMode row directly through the repository, bypassing the service.
  void StoreDarkMode(bool dark) { db_.repo->Update(domain::Config::From("IsDarkMode", dark)); }
  std::optional<std::string> StoredDarkMode() {
    auto row = db_.repo->GetConfig("IsDarkMode");
    // Gives the stored text, or nullopt when there is no row.
    return row ? std::optional(row->Value) : std::nullopt;
  }
  template <typename T>
  T Await(std::shared_future<T> future) {
    // Polls with a zero wait while WaitFor keeps the GUI thread serving events, so work the
    // service sends to the main thread can run.
    EXPECT_TRUE(WaitFor(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return future.get();
  }

  testing::TempRepo db_;
  std::shared_ptr<FakeApplicationTheme> app_ = std::make_shared<FakeApplicationTheme>();
};

TEST_F(ThemeServiceTest, StoredLightTurnsTheWindowLightOnceTheDatabaseIsReady) {
  StoreDarkMode(false);
  // A second start over the same file, with the service there before the database is ready.
  auto bus = std::make_shared<application::EventService>();
  auto repo = std::make_shared<infrastructure::SqliteRepo>(bus, db_.logger);
  auto config = std::make_shared<application::DarkModeConfig>(repo, *bus);
  ThemeService service(*bus, config, [app = app_] { return app; });
  // Nothing is applied before the new repository has been initialised.
  EXPECT_TRUE(app_->Set().empty());

  repo->StartInit(infrastructure::DbConfig().Path());
  // Once StartInit finishes over the existing file, the stored false is read and Light is applied.
  ASSERT_TRUE(WaitFor([&] { return !app_->Set().empty(); }));
  EXPECT_EQ(app_->Set().front(), ThemeVariant::Light);
  // Every call on the application object was made on the GUI thread.
  for (QThread* thread : app_->Threads()) EXPECT_EQ(thread, QThread::currentThread());
}

TEST_F(ThemeServiceTest, StoredDarkOrNoRowAppliesDark) {
  for (std::optional<bool> stored : {std::optional<bool>(), std::optional<bool>(true)}) {
    SCOPED_TRACE(stored ? "stored dark" : "no row");
    if (stored) StoreDarkMode(*stored);
    // Each round starts from a Light application so that an applied Dark can be seen; with no row,
    // Dark is what gets applied.
    app_ = std::make_shared<FakeApplicationTheme>(ThemeVariant::Light);
    auto service = NewService();  // loads at once: the database became ready moments ago
    ASSERT_TRUE(WaitFor([&] { return !app_->Set().empty(); }));
    EXPECT_EQ(app_->Set(), std::vector<ThemeVariant>{ThemeVariant::Dark});
  }
}

TEST_F(ThemeServiceTest, ToggleStoresTheNegationOfTheThemeInForce) {
  auto service = NewService();
  // The first toggle negates the Dark start state and adds a row holding "False"; the second
  // toggle finds that row and updates it to "True".
  EXPECT_EQ(Await(service->ToggleDarkMode()), ConfigSetResult::Added);
  EXPECT_EQ(StoredDarkMode(), "False");
  ASSERT_TRUE(WaitFor([&] { return app_->Set().size() == 1; }));
  EXPECT_EQ(app_->Set().back(), ThemeVariant::Light);
  EXPECT_FALSE(service->DarkModeValue()->Value());

  EXPECT_EQ(Await(service->ToggleDarkMode()), ConfigSetResult::Updated);
  EXPECT_EQ(StoredDarkMode(), "True");
  ASSERT_TRUE(WaitFor([&] { return app_->Set().size() == 2; }));
  EXPECT_EQ(app_->Set().back(), ThemeVariant::Dark);
}

TEST_F(ThemeServiceTest, ApplyingReportsWhetherItChangedAnything) {
  auto service = NewService();
  // Asking for the variant already in force returns false and records nothing, so only the one
  // Light call is recorded.
  EXPECT_FALSE(service->ApplyThemeVariant(true));  // dark already
  EXPECT_TRUE(service->ApplyThemeVariant(false));
  EXPECT_FALSE(service->ApplyThemeVariant(false));
  EXPECT_FALSE(service->IsDarkThemeActive());
  EXPECT_EQ(app_->Set(), std::vector<ThemeVariant>{ThemeVariant::Light});
}

TEST_F(ThemeServiceTest, WithoutAnApplicationObjectNothingIsApplied) {
  app_ = nullptr;
  auto service = NewService();
  EXPECT_FALSE(service->ApplyThemeVariant(false));
  // With a null application object nothing is applied and the theme still counts as dark.
  EXPECT_TRUE(service->IsDarkThemeActive());
}

TEST_F(ThemeServiceTest, NoRequestedVariantCountsAsDark) {
  app_ = std::make_shared<FakeApplicationTheme>(std::nullopt);
  auto service = NewService();
  EXPECT_TRUE(service->IsDarkThemeActive());
  // An application that reports no requested variant reads as dark, so asking for light counts as
  // a change.
  EXPECT_TRUE(service->ApplyThemeVariant(false));
}

}  // namespace
}  // namespace quillbend::ui
