// The settings tab: the registration check schedule on a manual clock, the switches, and the
// update notice.
#include "ui/view_models/settings_view_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <thread>

#include "application/services/config/settings.h"
#include "ui/fakes/fake_application_theme.h"
#include "ui/fakes/manual_scheduler.h"
#include "ui/fakes/ui_storage.h"

namespace quillbend::ui {
namespace {

using namespace std::chrono_literals;
using fakes::WaitFor;

// Thread-safe: checks and toggles arrive on pool threads.
class CountingDefaultBrowser : public application::ISetsDefaultBrowser {
 public:
  bool MakeDefaultAsync() override { return true; }
  bool ToggleDefaultAsync() override {
    ++toggles;
    if (fail_toggle) throw std::runtime_error("registry locked");
    is_default = !is_default;
    return true;
  }
  bool IsDefaultAsync() override {
    ++checks;
    if (fail_check) throw std::runtime_error("registry locked");
    return is_default;
  }
  bool UpdateMovedRegistration() override { return false; }
  std::atomic<bool> is_default{false};
  std::atomic<bool> fail_check{false};
  std::atomic<bool> fail_toggle{false};
  std::atomic<int> checks{0};
  std::atomic<int> toggles{0};
};

// Times in milliseconds from `from` up to, not including, `to`.
std::vector<long> Every(long from, long to, long step) {
  std::vector<long> times;
  for (long t = from; t < to; t += step) times.push_back(t);
  return times;
}
std::vector<long> Join(std::initializer_list<std::vector<long>> parts) {
  std::vector<long> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class SettingsViewModelTest : public ::testing::Test {
 protected:
  SettingsViewModelTest() {
    auto dark_mode = std::make_shared<application::DarkModeConfig>(db_.repo, *db_.bus);
    theme_ = std::make_shared<ThemeService>(*db_.bus, dark_mode, [app = app_] { return app; });
    auto_update_ = std::make_shared<application::AutoUpdateConfig>(db_.repo, *db_.bus);
    CheckTiming timing;
    timing.Scheduler = clock_;
    vm_ = std::make_unique<SettingsViewModel>(*db_.bus, browser_, theme_, auto_update_, timing);
  }

  std::vector<long> TickMillis() { return clock_->TickMillis(); }
  // The clock moves only once the clicked toggle has started its faster checks.
  void ClickRegistrationSwitch(int clicks_so_far) {
    vm_->HandleToggleDefaultBrowserClicked();
    ASSERT_TRUE(clock_->WaitForDelays(clicks_so_far + 1));
  }

  fakes::TempRepo db_;
  std::shared_ptr<fakes::FakeApplicationTheme> app_ =
      std::make_shared<fakes::FakeApplicationTheme>();
  std::shared_ptr<fakes::ManualScheduler> clock_ = std::make_shared<fakes::ManualScheduler>();
  std::shared_ptr<CountingDefaultBrowser> browser_ = std::make_shared<CountingDefaultBrowser>();
  std::shared_ptr<ThemeService> theme_;
  std::shared_ptr<application::AutoUpdateConfig> auto_update_;
  std::unique_ptr<SettingsViewModel> vm_;
};

TEST_F(SettingsViewModelTest, ChecksAtOnceThenEveryTenSeconds) {
  EXPECT_EQ(vm_->CheckPeriod(), 10s);
  EXPECT_EQ(vm_->FastCheckPeriod(), 1s);
  clock_->Advance(0ms);
  EXPECT_EQ(TickMillis(), (std::vector<long>{0}));
  clock_->Advance(35s);
  EXPECT_EQ(TickMillis(), (std::vector<long>{0, 10'000, 20'000, 30'000}));
  // Every tick asks the browser service.
  EXPECT_TRUE(WaitFor([&] { return browser_->checks == 4; }));
}

TEST_F(SettingsViewModelTest, AClickChecksEverySecondForThirtySeconds) {
  clock_->Advance(25s);
  ClickRegistrationSwitch(0);
  clock_->Advance(55s);  // to 80 s
  EXPECT_EQ(TickMillis(),
            Join({{0, 10'000, 20'000}, Every(25'000, 55'000, 1'000), {55'000, 65'000, 75'000}}));
  EXPECT_EQ(browser_->toggles, 1);
}

TEST_F(SettingsViewModelTest, ASecondClickRestartsTheThirtySeconds) {
  clock_->Advance(25s);
  ClickRegistrationSwitch(0);
  clock_->Advance(10'500ms);  // to 35.5 s
  ClickRegistrationSwitch(1);
  clock_->Advance(45s);  // to 80.5 s
  EXPECT_EQ(TickMillis(), Join({{0, 10'000, 20'000},
                                Every(25'000, 36'000, 1'000),
                                Every(35'500, 65'500, 1'000),
                                {65'500, 75'500}}));
}

TEST_F(SettingsViewModelTest, AFailedToggleStartsNoFasterChecks) {
  browser_->fail_toggle = true;
  vm_->HandleToggleDefaultBrowserClicked();
  ASSERT_TRUE(WaitFor([&] { return browser_->toggles == 1; }));
  EXPECT_FALSE(clock_->WaitForDelays(1, 100ms));
  clock_->Advance(15s);
  EXPECT_EQ(TickMillis(), (std::vector<long>{0, 10'000}));
}

TEST_F(SettingsViewModelTest, IsDefaultBrowserFollowsTheChecksOnTheGuiThread) {
  QSignalSpy changing(vm_.get(), &ObservableObject::PropertyChanging);
  QSignalSpy changed(vm_.get(), &ObservableObject::PropertyChanged);
  QSignalSpy is_default_changed(vm_.get(), &SettingsViewModel::IsDefaultBrowserChanged);
  EXPECT_FALSE(vm_->IsDefaultBrowser());

  browser_->is_default = true;
  clock_->Advance(0ms);
  ASSERT_TRUE(WaitFor([&] { return vm_->IsDefaultBrowser(); }));
  EXPECT_EQ(is_default_changed.count(), 1);
  EXPECT_EQ(changing.count(), 1);
  EXPECT_EQ(changing.at(0).at(0).toString(), "IsDefaultBrowser");
  EXPECT_EQ(changed.at(0).at(0).toString(), "IsDefaultBrowser");

  // The same answer again raises nothing; a failed check keeps the value.
  EXPECT_TRUE(vm_->CheckDefaultBrowser().get());
  browser_->fail_check = true;
  EXPECT_THROW(vm_->CheckDefaultBrowser().get(), std::runtime_error);
  QCoreApplication::processEvents();
  EXPECT_TRUE(vm_->IsDefaultBrowser());
  EXPECT_EQ(is_default_changed.count(), 1);
}

TEST_F(SettingsViewModelTest, UpdateNoticeShowsTheNewestVersion) {
  QSignalSpy changed(vm_.get(), &ObservableObject::PropertyChanged);
  EXPECT_FALSE(vm_->IsUpdateAvailable());
  EXPECT_TRUE(vm_->NextVersion().isNull());

  std::thread([&] {
    db_.bus->PublishAsync(domain::events::UpdateEvent::Available("2.0.0"));
  }).join();
  ASSERT_TRUE(WaitFor([&] { return vm_->NextVersion() == "2.0.0"; }));
  EXPECT_TRUE(vm_->IsUpdateAvailable());
  db_.bus->PublishAsync(domain::events::UpdateEvent::Available("2.1.0"));
  ASSERT_TRUE(WaitFor([&] { return vm_->NextVersion() == "2.1.0"; }));

  EXPECT_EQ(fakes::SpyNames(changed),
            (QStringList{"IsUpdateAvailable", "NextVersion", "NextVersion"}));
}

TEST_F(SettingsViewModelTest, AutoUpdateSwitchStoresTheNegationEachTime) {
  QSignalSpy value_changed(vm_->AutoUpdate(), &ConfigValue::ValueChanged);
  auto stored = [&] {
    auto row = db_.repo->GetConfig("IsAutoUpdateEnabled");
    return row ? row->Value : "";
  };
  EXPECT_TRUE(vm_->AutoUpdate()->Value());
  vm_->HandleToggleAutoUpdateClicked();
  ASSERT_TRUE(WaitFor([&] { return stored() == "False" && value_changed.count() == 1; }));
  EXPECT_FALSE(vm_->AutoUpdate()->Value());
  vm_->HandleToggleAutoUpdateClicked();
  ASSERT_TRUE(WaitFor([&] { return stored() == "True" && value_changed.count() == 2; }));
  EXPECT_TRUE(vm_->AutoUpdate()->Value());
}

TEST_F(SettingsViewModelTest, DarkModeSwitchFlipsTheTheme) {
  vm_->HandleToggleDarkModeClicked();
  ASSERT_TRUE(WaitFor([&] { return !app_->Set().empty(); }));
  EXPECT_EQ(app_->Set().back(), ThemeVariant::Light);
  ASSERT_TRUE(WaitFor([&] { return db_.repo->GetConfig("IsDarkMode").has_value(); }));
  EXPECT_EQ(db_.repo->GetConfig("IsDarkMode")->Value, "False");
}

}  // namespace
}  // namespace quillbend::ui
