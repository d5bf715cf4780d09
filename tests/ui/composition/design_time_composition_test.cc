// The design-time composition: do-nothing services, the real database, and a view-model graph
// whose lists stay empty because its bus never delivers the ready event.
#include "ui/composition/design_time_composition.h"

#include <gtest/gtest.h>

#include "application/contracts/i_native_message_service.h"
#include "application/contracts/i_view_models.h"
#include "application/services/config/settings.h"
#include "host/update/auto_updater.h"
#include "ui/fakes/ui_storage.h"
#include "ui/view_models/browser_pref_view_model.h"
#include "ui/view_models/main_view_model.h"
#include "ui/view_models/settings_view_model.h"

namespace quillbend::ui {
namespace {

using fakes::WaitFor;

class DesignTimeCompositionTest : public ::testing::Test {
 protected:
  DesignTimeCompositionTest() { fakes::UseGuiThreadAsMain(); }
  ~DesignTimeCompositionTest() override {
    // The database opens on the pool; let it finish before its folder goes.
    if (opened_) opened_->Initialized().wait();
  }
  std::shared_ptr<application::IRepo> Repo() {
    opened_ = resolver_.Get<application::IRepo>();
    return opened_;
  }

  fakes::TempDataDir dir_;
  DesignTimeResolver resolver_;
  std::shared_ptr<application::IRepo> opened_;
};

TEST_F(DesignTimeCompositionTest, EveryUrlMatchesTheEmptyResult) {
  auto launcher = resolver_.Get<application::ILaunchesUrls>();
  for (const char* url : {"", "https://example.com", "not a url"}) {
    SCOPED_TRACE(url);
    domain::LaunchMatch match = launcher->GetMatchAsync(url, "Some App");
    ASSERT_NE(match.Browser, nullptr);
    EXPECT_EQ(match.Browser->Type(), domain::BrowserType::Unknown);
    ASSERT_NE(match.Profile, nullptr);
    EXPECT_EQ(match.Profile->Id(), "-");
    EXPECT_NE(match.Rule, launcher->GetMatchAsync(url, "").Rule);  // new on every call
  }
}

TEST_F(DesignTimeCompositionTest, OtherRootsAreRefusedByName) {
  try {
    resolver_.Get<host::update::AutoUpdater>();
    FAIL() << "expected an error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot resolve composition root of type quillbend::host::update::AutoUpdater.");
  }
}

TEST_F(DesignTimeCompositionTest, SingletonsAreSharedAndOtherRootsNew) {
  EXPECT_EQ(Repo(), resolver_.Get<application::IRepo>());
  EXPECT_EQ(resolver_.Get<application::IEventService>(),
            resolver_.Get<application::IEventService>());
  EXPECT_NE(resolver_.Get<application::AutoUpdateConfig>(),
            resolver_.Get<application::AutoUpdateConfig>());
  EXPECT_NE(resolver_.Get<application::ISyncsSystem>(), nullptr);
  EXPECT_NE(resolver_.Get<application::INativeMessageService>(), nullptr);
}

TEST_F(DesignTimeCompositionTest, TheViewModelsListsStayEmpty) {
  auto repo = Repo();
  repo->Initialized().get();
  ASSERT_TRUE(repo->Add(std::make_shared<domain::Browser>("Firefox", domain::BrowserType::Firefox,
                                                          "/usr/bin/firefox")));
  auto first = resolver_.Get<application::IMainViewModel>();
  auto second = resolver_.Get<application::IMainViewModel>();
  EXPECT_NE(first, second);
  auto* main = dynamic_cast<MainViewModel*>(first.get());
  ASSERT_NE(main, nullptr);
  auto* apps = qobject_cast<BrowserPrefViewModel*>(main->BrowserPrefObject());
  ASSERT_NE(apps, nullptr);
  EXPECT_FALSE(QTest::qWaitFor([&] { return apps->Items().Count() > 0; }, 200));
  // The do-nothing browser service says the program is the default browser.
  auto* settings = qobject_cast<SettingsViewModel*>(main->SettingsObject());
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->CheckDefaultBrowser().get());
}

}  // namespace
}  // namespace quillbend::ui
