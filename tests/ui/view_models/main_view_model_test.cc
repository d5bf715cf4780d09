// The main view: the URL test's match of the typed text (superseded matches dropped, rule
// changes re-matching), the launch and rescan buttons, and the update alert.
#include "ui/view_models/main_view_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <thread>
#include <vector>

#include "application/services/url_launcher.h"
#include "fakes/fakes.h"
#include "ui/fakes/fake_launcher.h"
#include "ui/fakes/ui_storage.h"

namespace quillbend::ui {
namespace {

using fakes::WaitFor;
namespace events = domain::events;

class MainViewModelTest : public ::testing::Test {
 protected:
  MainViewModelTest() {
    fakes::UseGuiThreadAsMain();
    vm_ =
        std::make_unique<MainViewModel>(bus_, sync_, launcher_, nullptr, nullptr, nullptr, nullptr);
    vm_->WireEvents();
  }

  QString ShownName() { return vm_->BrowserToLaunchSummary().CosmeticName; }

  std::shared_ptr<application::EventService> bus_ = std::make_shared<application::EventService>();
  std::shared_ptr<fakes::CountingSync> sync_ = std::make_shared<fakes::CountingSync>();
  std::shared_ptr<fakes::ScriptedLauncher> launcher_ = std::make_shared<fakes::ScriptedLauncher>();
  std::unique_ptr<MainViewModel> vm_;
};

TEST_F(MainViewModelTest, StartsWithNoTextAndTheUnknownBrowser) {
  EXPECT_EQ(vm_->LaunchUrl(), "");
  EXPECT_EQ(vm_->BrowserToLaunch()->Type(), domain::BrowserType::Unknown);
  EXPECT_EQ(ShownName(), "");
  EXPECT_FALSE(vm_->IsUpdateAvailable());
  EXPECT_TRUE(launcher_->Asked().empty());
}

TEST_F(MainViewModelTest, TypingMatchesTheTextWithAnEmptyAppTitle) {
  auto firefox = std::make_shared<domain::Browser>("Firefox", domain::BrowserType::Firefox, "ff");
  launcher_->Route("https://a.example", firefox);
  QSignalSpy changing(vm_.get(), &ObservableObject::PropertyChanging);
  QSignalSpy changed(vm_.get(), &ObservableObject::PropertyChanged);
  QSignalSpy url_changed(vm_.get(), &MainViewModel::LaunchUrlChanged);

  vm_->SetLaunchUrl("https://a.example");
  ASSERT_TRUE(WaitFor([&] { return vm_->BrowserToLaunch() == firefox; }));
  EXPECT_EQ(ShownName(), "Firefox");
  EXPECT_EQ(launcher_->Asked(),
            (std::vector<std::pair<std::string, std::string>>{{"https://a.example", ""}}));
  EXPECT_EQ(fakes::SpyNames(changing), (QStringList{"LaunchUrl", "BrowserToLaunch"}));
  EXPECT_EQ(fakes::SpyNames(changed), (QStringList{"LaunchUrl", "BrowserToLaunch"}));
  EXPECT_EQ(url_changed.count(), 1);

  // The same text again starts nothing and raises nothing.
  vm_->SetLaunchUrl("https://a.example");
  EXPECT_EQ(launcher_->Asked().size(), 1u);
  EXPECT_EQ(url_changed.count(), 1);
}

TEST_F(MainViewModelTest, AMatchOfASupersededTextIsDropped) {
  auto old_browser = std::make_shared<domain::Browser>("Old", domain::BrowserType::Custom, "o");
  auto new_browser = std::make_shared<domain::Browser>("New", domain::BrowserType::Custom, "n");
  launcher_->Route("https://a", old_browser);
  launcher_->Route("https://ab", new_browser);
  launcher_->Hold("https://a");

  vm_->SetLaunchUrl("https://a");
  vm_->SetLaunchUrl("https://ab");
  ASSERT_TRUE(WaitFor([&] { return vm_->BrowserToLaunch() == new_browser; }));
  launcher_->Release("https://a");
  // The late answer for the old text arrives and must not replace the new one.
  ASSERT_TRUE(WaitFor([&] { return launcher_->Answered() == 2; }));
  EXPECT_FALSE(QTest::qWaitFor([&] { return vm_->BrowserToLaunch() != new_browser; }, 200));
  EXPECT_EQ(ShownName(), "New");
}

TEST_F(MainViewModelTest, AFailedMatchKeepsTheBrowserShown) {
  auto chrome = std::make_shared<domain::Browser>("Chrome", domain::BrowserType::Chrome, "c");
  launcher_->Route("https://a", chrome);
  vm_->SetLaunchUrl("https://a");
  ASSERT_TRUE(WaitFor([&] { return vm_->BrowserToLaunch() == chrome; }));
  launcher_->Fail("https://b");
  vm_->SetLaunchUrl("https://b");
  ASSERT_TRUE(WaitFor([&] { return launcher_->Answered() == 2; }));
  EXPECT_FALSE(QTest::qWaitFor([&] { return vm_->BrowserToLaunch() != chrome; }, 200));
}

// A re-match after a rule or filter change is not announced: only typed text moves the rules
// tab's selection, never an edit of a rule.
TEST_F(MainViewModelTest, EachRuleOrFilterChangeReMatchesTheUnchangedTextUnannounced) {
  vm_->SetLaunchUrl("https://a");
  ASSERT_TRUE(WaitFor([&] { return launcher_->Asked().size() == 1; }));
  auto rule = domain::Rule::New();
  auto filter = domain::Filter::New();
  const std::vector<std::function<void()>> changes = {
      [&] { bus_->PublishAsync(events::RuleEvent::Added(rule)); },
      [&] { bus_->PublishAsync(events::RuleEvent::Updated(rule)); },
      [&] { bus_->PublishAsync(events::RuleEvent::Removed(rule)); },
      [&] { bus_->PublishAsync(events::FilterEvent::Added(filter)); },
      [&] { bus_->PublishAsync(events::FilterEvent::Updated(filter)); },
      [&] { bus_->PublishAsync(events::FilterEvent::Removed(filter)); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Changes come from whichever thread wrote them.
    std::thread(changes[i]).join();
    ASSERT_TRUE(WaitFor([&] { return launcher_->Asked().size() == i + 2; })) << i;
  }
  for (const auto& [url, app] : launcher_->Asked()) EXPECT_EQ(url, "https://a");
  std::vector<bool> announced(changes.size() + 1, false);
  announced[0] = true;  // the typed text
  EXPECT_EQ(launcher_->Announced(), announced);
}

// Given a burst of rule changes while a re-match runs, we should match once more after it, not
// once per change, and show what that last match answers.
TEST_F(MainViewModelTest, ABurstOfRuleChangesReMatchesOnceMoreAfterTheRunningMatch) {
  auto before = std::make_shared<domain::Browser>("Before", domain::BrowserType::Custom, "b");
  auto after = std::make_shared<domain::Browser>("After", domain::BrowserType::Custom, "a");
  launcher_->Route("https://a", before);
  vm_->SetLaunchUrl("https://a");
  ASSERT_TRUE(WaitFor([&] { return vm_->BrowserToLaunch() == before; }));

  auto rule = domain::Rule::New();
  launcher_->Hold("https://a");
  bus_->PublishAsync(events::RuleEvent::Updated(rule));
  ASSERT_TRUE(WaitFor([&] { return launcher_->Asked().size() == 2; }));  // that match runs
  launcher_->Route("https://a", after);
  for (int i = 0; i < 10; ++i) bus_->PublishAsync(events::RuleEvent::Updated(rule));
  launcher_->Release("https://a");

  ASSERT_TRUE(WaitFor([&] { return launcher_->Answered() == 3; }));
  ASSERT_TRUE(WaitFor([&] { return vm_->BrowserToLaunch() == after; }));
  EXPECT_FALSE(QTest::qWaitFor([&] { return launcher_->Asked().size() > 3; }, 200));
}

TEST_F(MainViewModelTest, LaunchOpensTheTextExactlyAsTyped) {
  vm_->SetLaunchUrl(" -x https://a ");
  vm_->HandleLaunchClicked();
  ASSERT_TRUE(WaitFor([&] { return !launcher_->Launched().empty(); }));
  EXPECT_EQ(launcher_->Launched().front(), std::vector<std::string>{" -x https://a "});
}

TEST_F(MainViewModelTest, EachRefreshStartsARescan) {
  vm_->HandleRefreshClicked();
  vm_->HandleRefreshClicked();
  EXPECT_TRUE(WaitFor([&] { return sync_->rescans == 2; }));
}

TEST_F(MainViewModelTest, TheFirstUpdateNoticeRaisesTheAlertForGood) {
  QSignalSpy alert(vm_.get(), &MainViewModel::IsUpdateAvailableChanged);
  std::thread([&] {
    bus_->PublishAsync(events::UpdateEvent::Available("2.0.0"));
    bus_->PublishAsync(events::UpdateEvent::Available("2.1.0"));
  }).join();
  ASSERT_TRUE(WaitFor([&] { return vm_->IsUpdateAvailable(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(alert.count(), 1);
}

// The whole road over the real repository and launcher: the rules decide the browser shown.
TEST(MainViewModelStorageTest, ShowsTheBrowserTheStoredRulesChoose) {
  fakes::TempRepo db;
  auto firefox = std::make_shared<domain::Browser>("Firefox", domain::BrowserType::Firefox, "ff");
  ASSERT_TRUE(db.repo->Add(firefox));
  auto launcher = std::make_shared<application::UrlLauncher>(
      db.repo, std::make_shared<fakes::FakeNotifier>(),
      std::make_shared<fakes::FakeBrowserLauncher>(), std::make_shared<fakes::FakeDesktop>(),
      db.bus, db.logger);
  MainViewModel vm(db.bus, std::make_shared<fakes::CountingSync>(), launcher, nullptr, nullptr,
                   nullptr, nullptr);
  vm.WireEvents();

  vm.SetLaunchUrl("https://news.example.org/today");
  // No rule yet: the launcher's no-match answer, the Unknown browser.
  ASSERT_TRUE(WaitFor([&] { return vm.BrowserToLaunch() == launcher->NoMatch().Browser; }));

  // Adding a rule re-matches the unchanged text.
  auto rule = std::make_shared<domain::Rule>(0, 5, "example.org", domain::PatternType::Contains(),
                                             domain::RuleType::Url, firefox->Id(), std::nullopt);
  ASSERT_TRUE(db.repo->Add(rule));
  ASSERT_TRUE(WaitFor([&] { return vm.BrowserToLaunchSummary().CosmeticName == "Firefox"; }));

  vm.SetLaunchUrl("");
  EXPECT_TRUE(WaitFor([&] { return vm.BrowserToLaunchSummary().CosmeticName.isEmpty(); }));
}

}  // namespace
}  // namespace quillbend::ui
