// The window's roots in the program's composition: each resolution of the main view model
// builds a new graph over the shared singletons and wires it to the bus.
#include "ui/composition/window_roots.h"

#include <gtest/gtest.h>

#include "application/services/event_service.h"
#include "fakes/fakes.h"
#include "host/update/auto_updater.h"
#include "ui/fakes/ui_storage.h"
#include "ui/view_models/browser_pref_view_model.h"
#include "ui/view_models/settings_view_model.h"

namespace quillbend::ui {
namespace {

using application::IMainViewModel;
using fakes::WaitFor;

class WindowRootsTest : public ::testing::Test {
 protected:
  WindowRootsTest() {
    fakes::UseGuiThreadAsMain();
    host::WindowsComposition::Options options;
    options.CreateEventService = [this] { return bus_; };
    options.CreateRepo = [this](std::shared_ptr<application::IEventService>,
                                std::shared_ptr<application::ILogger>) {
      ++repos_;
      return std::shared_ptr<application::IRepo>(repo_);
    };
    options.CreateLoggerFactory = [] { return std::make_shared<host::LoggerFactory>(); };
    resolver_ = std::make_unique<host::WindowsResolver>(
        std::make_shared<host::WindowsComposition>(WithWindowRoots(std::move(options))));
  }

  fakes::TempDataDir dir_;  // the registry store of the browser services
  std::shared_ptr<application::EventService> bus_ = std::make_shared<application::EventService>();
  std::shared_ptr<fakes::FakeRepo> repo_ = std::make_shared<fakes::FakeRepo>();
  int repos_ = 0;
  std::unique_ptr<host::WindowsResolver> resolver_;
};

TEST_F(WindowRootsTest, EachMainViewModelIsANewGraphOverTheSharedRepository) {
  auto first = resolver_->Get<IMainViewModel>();
  EXPECT_EQ(repos_, 1);  // created by the first resolution
  auto second = resolver_->Get<IMainViewModel>();
  EXPECT_EQ(repos_, 1);
  auto* a = dynamic_cast<MainViewModel*>(first.get());
  auto* b = dynamic_cast<MainViewModel*>(second.get());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  for (auto [x, y] : {std::pair{a->SettingsObject(), b->SettingsObject()},
                      std::pair{a->BrowserPrefObject(), b->BrowserPrefObject()},
                      std::pair{a->RuleObject(), b->RuleObject()},
                      std::pair{a->FilterObject(), b->FilterObject()}}) {
    ASSERT_NE(x, nullptr);
    EXPECT_NE(x, y);
  }
  EXPECT_EQ(a->LaunchUrl(), "");
  EXPECT_EQ(a->BrowserToLaunch()->Type(), domain::BrowserType::Unknown);
}

TEST_F(WindowRootsTest, TheGraphIsWiredToTheBus) {
  auto root = resolver_->Get<IMainViewModel>();
  auto* main = dynamic_cast<MainViewModel*>(root.get());
  ASSERT_NE(main, nullptr);
  auto* settings = qobject_cast<SettingsViewModel*>(main->SettingsObject());
  ASSERT_NE(settings, nullptr);
  bus_->PublishAsync(domain::events::UpdateEvent::Available("9.9.9"));
  EXPECT_TRUE(WaitFor([&] { return main->IsUpdateAvailable() && settings->IsUpdateAvailable(); }));
  EXPECT_EQ(settings->NextVersion(), "9.9.9");
}

TEST_F(WindowRootsTest, TheUpdateWatchIsARoot) {
  EXPECT_NE(resolver_->Get<host::update::AutoUpdater>(), nullptr);
}

}  // namespace
}  // namespace quillbend::ui
