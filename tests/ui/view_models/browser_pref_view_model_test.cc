// The apps tab over the real repository: loading, selecting, adding, renaming and deleting an
// app, whose rules are handed to the top app (or a new Unknown app) without their profile.
#include "ui/view_models/browser_pref_view_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "domain/events/events.h"
#include "domain/hash.h"
#include "ui/fakes/ui_storage.h"

namespace quillbend::ui {
namespace {

using domain::BrowserType;
using fakes::WaitFor;

domain::BrowserPtr NewBrowser(const std::string& name, BrowserType type, const std::string& cmd) {
  return std::make_shared<domain::Browser>(name, type, cmd);
}

class BrowserPrefViewModelTest : public ::testing::Test {
 protected:
  // Browsers stored before the view model exists; it loads them on the replayed ready event.
  void Seed(std::vector<domain::BrowserPtr> browsers) {
    for (auto& b : browsers) ASSERT_TRUE(db_.repo->Add(b));
  }
  // Call through ASSERT_NO_FATAL_FAILURE: a test must end when the list never loads.
  void Create(int expected_rows) {
    vm_ = std::make_unique<BrowserPrefViewModel>(db_.repo, db_.bus);
    tester_ = std::make_unique<QAbstractItemModelTester>(
        &vm_->Items(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(WaitFor([&] { return vm_->Items().Count() == expected_rows; }));
  }
  QStringList RowNames() {
    QStringList names;
    for (const auto& row : vm_->Items().Items()) names << row->CosmeticName();
    return names;
  }
  domain::RulePtr StoreRule(const domain::Browser& browser, std::optional<std::string> profile) {
    auto rule = std::make_shared<domain::Rule>(0, 1, "example", domain::PatternType::Contains(),
                                               domain::RuleType::Url, browser.Id(), profile);
    EXPECT_TRUE(db_.repo->Add(rule));
    return rule;
  }
  std::vector<domain::RulePtr> StoredRules() { return db_.repo->GetRules(); }

  fakes::TempRepo db_;
  std::unique_ptr<BrowserPrefViewModel> vm_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(BrowserPrefViewModelTest, StartsEmptyWithAnUnlistedUnknownSelection) {
  ASSERT_NO_FATAL_FAILURE(Create(0));
  EXPECT_EQ(vm_->Items().Count(), 0);
  ASSERT_NE(vm_->Selection(), nullptr);
  EXPECT_EQ(vm_->Selection()->Type(), BrowserType::Unknown);
  EXPECT_FALSE(vm_->HaveSelection());
  EXPECT_FALSE(vm_->IsAdding());
  EXPECT_EQ(vm_->ToAdd()->Type(), BrowserType::Custom);
  EXPECT_TRUE(vm_->ToAdd()->CanSetCommand());
}

TEST_F(BrowserPrefViewModelTest, LoadsTheStoredAppsInStorageOrderWithCommandsLocked) {
  Seed({NewBrowser("Firefox", BrowserType::Firefox, "/usr/bin/firefox"),
        NewBrowser("Chrome", BrowserType::Chrome, "/usr/bin/chrome")});
  ASSERT_NO_FATAL_FAILURE(Create(2));
  EXPECT_EQ(RowNames(), (QStringList{"Firefox", "Chrome"}));
  for (const auto& row : vm_->Items().Items()) EXPECT_FALSE(row->CanSetCommand());

  // A later load replaces the rows and keeps the add form.
  vm_->ToAdd()->SetCosmeticName("typed");
  QSignalSpy reset(&vm_->Items(), &QAbstractItemModel::modelReset);
  vm_->LoadAsync();
  ASSERT_TRUE(WaitFor([&] { return reset.count() == 1; }));
  EXPECT_EQ(RowNames(), (QStringList{"Firefox", "Chrome"}));
  EXPECT_EQ(vm_->ToAdd()->CosmeticName(), "typed");
}

TEST_F(BrowserPrefViewModelTest, OnlyAnAppThatIsNotUnknownCanBeDeleted) {
  Seed({NewBrowser("Mystery", BrowserType::Unknown, "/opt/mystery"),
        NewBrowser("Firefox", BrowserType::Firefox, "/usr/bin/firefox")});
  ASSERT_NO_FATAL_FAILURE(Create(2));
  QSignalSpy changing(vm_.get(), &ObservableObject::PropertyChanging);
  QSignalSpy changed(vm_.get(), &ObservableObject::PropertyChanged);

  QSignalSpy index_changed(vm_.get(), &BrowserPrefViewModel::SelectionIndexChanged);
  EXPECT_EQ(vm_->SelectionIndex(), -1);
  vm_->SetSelectionObject(vm_->Items().At(1).get());
  EXPECT_TRUE(vm_->HaveSelection());
  EXPECT_EQ(vm_->SelectionIndex(), 1);
  EXPECT_EQ(index_changed.count(), 1);
  EXPECT_EQ(fakes::SpyNames(changing), (QStringList{"Selection", "HaveSelection"}));
  EXPECT_EQ(fakes::SpyNames(changed), (QStringList{"HaveSelection", "Selection"}));

  vm_->SetSelectionObject(vm_->Items().At(0).get());
  EXPECT_FALSE(vm_->HaveSelection());
  EXPECT_EQ(vm_->SelectionIndex(), 0);
  vm_->SetSelectionObject(nullptr);
  EXPECT_EQ(vm_->SelectionIndex(), -1);
  EXPECT_EQ(vm_->Selection(), nullptr);
  EXPECT_FALSE(vm_->HaveSelection());
}

// A selected row that a load replaces or a rescan removes is no longer marked, and delete has
// nothing to act on: the button goes off.
TEST_F(BrowserPrefViewModelTest, SelectionWhoseRowLeavesTheListIsNone) {
  auto chrome = NewBrowser("Chrome", BrowserType::Chrome, "/usr/bin/chrome");
  Seed({NewBrowser("Firefox", BrowserType::Firefox, "/usr/bin/firefox"), chrome});
  ASSERT_NO_FATAL_FAILURE(Create(2));

  vm_->SetSelectionObject(vm_->Items().At(0).get());
  ASSERT_TRUE(vm_->HaveSelection());
  QSignalSpy reset(&vm_->Items(), &QAbstractItemModel::modelReset);
  vm_->LoadAsync();
  ASSERT_TRUE(WaitFor([&] { return reset.count() == 1; }));
  EXPECT_FALSE(vm_->HaveSelection());
  EXPECT_EQ(vm_->SelectionIndex(), -1);

  vm_->SetSelectionObject(vm_->Items().At(1).get());  // Chrome
  ASSERT_TRUE(vm_->HaveSelection());
  ASSERT_TRUE(db_.repo->Remove(chrome));
  ASSERT_TRUE(WaitFor([&] { return vm_->Items().Count() == 1; }));
  EXPECT_FALSE(vm_->HaveSelection());
  vm_->HandleDeleteClicked();
  EXPECT_EQ(RowNames(), (QStringList{"Firefox"}));
}

TEST_F(BrowserPrefViewModelTest, ConfirmedAppIsStoredAndListedOnTop) {
  Seed({NewBrowser("Firefox", BrowserType::Firefox, "/usr/bin/firefox")});
  ASSERT_NO_FATAL_FAILURE(Create(1));
  QSignalSpy inserted(&vm_->Items(), &QAbstractItemModel::rowsInserted);
  vm_->HandleBeginAddClicked();
  EXPECT_TRUE(vm_->IsAdding());
  auto form = vm_->ToAdd();
  form->SetCosmeticName("Work");
  form->SetCommand("/usr/bin/work-browser");
  // Cancelling keeps what was typed.
  vm_->HandleCancelAddClicked();
  vm_->HandleBeginAddClicked();
  EXPECT_EQ(vm_->ToAdd()->Command(), "/usr/bin/work-browser");

  vm_->HandleConfirmAddClicked();
  EXPECT_FALSE(vm_->IsAdding());
  ASSERT_TRUE(WaitFor([&] { return vm_->ToAdd() != form; }));
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
  EXPECT_EQ(RowNames(), (QStringList{"Work", "Firefox"}));
  EXPECT_FALSE(vm_->Items().At(0)->CanSetCommand());
  EXPECT_EQ(vm_->ToAdd()->CosmeticName(), "");
  EXPECT_TRUE(vm_->ToAdd()->CanSetCommand());
  EXPECT_EQ(db_.repo->GetBrowsers().back()->Type(), BrowserType::Custom);

  // The same command again stores and lists nothing, and still clears the form.
  auto again = vm_->ToAdd();
  again->SetCosmeticName("Twin");
  again->SetCommand("/usr/bin/work-browser");
  vm_->HandleConfirmAddClicked();
  ASSERT_TRUE(WaitFor([&] { return vm_->ToAdd() != again; }));
  EXPECT_EQ(vm_->Items().Count(), 2);
  EXPECT_EQ(db_.repo->GetBrowsers().size(), 2u);
}

TEST_F(BrowserPrefViewModelTest, RenamingAListedAppWritesItInPlace) {
  Seed({NewBrowser("Firefox", BrowserType::Firefox, "/usr/bin/firefox"),
        NewBrowser("Chrome", BrowserType::Chrome, "/usr/bin/chrome")});
  ASSERT_NO_FATAL_FAILURE(Create(2));
  vm_->Items().At(0)->SetCosmeticName("Fox");
  vm_->Items().At(0)->SetCommand("/elsewhere");  // shown, never written
  auto stored = db_.repo->GetBrowsers();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]->CosmeticName(), "Fox");
  EXPECT_EQ(stored[0]->Command(), "/usr/bin/firefox");
  EXPECT_EQ(RowNames(), (QStringList{"Fox", "Chrome"}));
}

TEST_F(BrowserPrefViewModelTest, DeletingAnAppHandsItsRulesToTheTopAppWithoutProfile) {
  auto firefox = NewBrowser("Firefox", BrowserType::Firefox, "/usr/bin/firefox");
  auto chrome = NewBrowser("Chrome", BrowserType::Chrome, "/usr/bin/chrome");
  Seed({chrome, firefox});
  db_.repo->Add(std::make_shared<domain::Profile>("default", "Default", firefox->Id()));
  std::vector<domain::RulePtr> rules;
  for (int i = 0; i < 3; ++i) rules.push_back(StoreRule(*firefox, firefox->Id() + "-default"));
  ASSERT_NO_FATAL_FAILURE(Create(2));

  vm_->SetSelectionObject(vm_->Items().At(1).get());  // Firefox
  vm_->HandleDeleteClicked();
  EXPECT_EQ(RowNames(), (QStringList{"Chrome"}));  // unlisted at once
  // Nothing is selected, and the delete button shows it.
  EXPECT_EQ(vm_->Selection(), nullptr);
  EXPECT_FALSE(vm_->HaveSelection());
  EXPECT_EQ(vm_->SelectionIndex(), -1);
  ASSERT_TRUE(WaitFor([&] { return db_.repo->GetBrowsers().size() == 1; }));
  for (const auto& rule : StoredRules()) {
    EXPECT_EQ(rule->BrowserId(), chrome->Id());
    EXPECT_EQ(rule->ProfileId(), std::string());
  }
  EXPECT_EQ(StoredRules().size(), 3u);
  EXPECT_TRUE(db_.repo->GetProfiles().empty());
  EXPECT_EQ(RowNames(), (QStringList{"Chrome"}));

  // A second click finds nothing selected and does nothing.
  vm_->HandleDeleteClicked();
  EXPECT_EQ(vm_->Items().Count(), 1);
}

TEST_F(BrowserPrefViewModelTest, DeletingTheLastAppHandsItsRulesToANewUnknownApp) {
  auto firefox = NewBrowser("Firefox", BrowserType::Firefox, "/usr/bin/firefox");
  Seed({firefox});
  StoreRule(*firefox, std::nullopt);
  ASSERT_NO_FATAL_FAILURE(Create(1));

  vm_->SetSelectionObject(vm_->Items().At(0).get());
  vm_->HandleDeleteClicked();
  ASSERT_TRUE(WaitFor([&] {
    return vm_->Items().Count() == 1 && vm_->Items().At(0)->Type() == BrowserType::Unknown;
  }));
  ASSERT_TRUE(WaitFor([&] { return db_.repo->GetBrowsers().size() == 1; }));
  EXPECT_EQ(db_.repo->GetBrowsers()[0]->Type(), BrowserType::Unknown);
  ASSERT_EQ(StoredRules().size(), 1u);
  EXPECT_EQ(StoredRules()[0]->BrowserId(), domain::Hash::Compute(""));
  // The Unknown app is the new top row and cannot be deleted.
  vm_->SetSelectionObject(vm_->Items().At(0).get());
  EXPECT_FALSE(vm_->HaveSelection());
}

TEST_F(BrowserPrefViewModelTest, HandsRulesToAnUnknownAppThatIsStoredAlready) {
  auto unknown = domain::Browser::Unknown();
  Seed({unknown});
  ASSERT_NO_FATAL_FAILURE(Create(1));
  vm_->Items().RemoveAt(0);  // the list is empty, the Unknown app still stored
  auto rule = std::make_shared<domain::Rule>(0, 1, "x", domain::PatternType::Contains(),
                                             domain::RuleType::Url, "gone", "gone-p");
  std::atomic<bool> done{false};
  std::thread worker([&] {
    vm_->AddPrefsBack({rule});
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(rule->ProfileId(), std::string());
  EXPECT_EQ(rule->BrowserId(), unknown->Id());
  EXPECT_EQ(db_.repo->GetBrowsers().size(), 1u);
  EXPECT_EQ(vm_->Items().Count(), 0);  // the failed add lists nothing
}

TEST_F(BrowserPrefViewModelTest, FollowsBrowserEventsFromOtherThreads) {
  auto firefox = NewBrowser("Firefox", BrowserType::Firefox, "/usr/bin/firefox");
  Seed({firefox});
  ASSERT_NO_FATAL_FAILURE(Create(1));
  auto brave = NewBrowser("Brave", BrowserType::Brave, "/usr/bin/brave");
  std::thread writer([&] {
    db_.repo->Add(brave);
    db_.repo->Remove(firefox);
  });
  ASSERT_TRUE(WaitFor([&] { return RowNames() == QStringList{"Brave"}; }));
  writer.join();
}

// Given a view of the list connected after the view model (as the window's list is, since a
// tab is built when first shown), the view model should announce where the selection is
// listed only once that view has had each change of the list, whether events from another
// thread or a load's refill make it: a view told of the selection's place earlier lays out
// rows it has not been told of, and draws them in the wrong delegates.
TEST_F(BrowserPrefViewModelTest, AnnouncesTheSelectionsPlaceOnlyAfterTheViewsHaveTheChange) {
  const auto firefox = NewBrowser("Firefox", BrowserType::Firefox, "/usr/bin/firefox");
  const auto brave = NewBrowser("Brave", BrowserType::Brave, "/usr/bin/brave");
  const auto opera = NewBrowser("Opera", BrowserType::Opera, "/usr/bin/opera");
  Seed({firefox, NewBrowser("Chrome", BrowserType::Chrome, "/usr/bin/chrome")});
  ASSERT_NO_FATAL_FAILURE(Create(2));
  ObservableList<ObservableBrowser>& items = vm_->Items();
  // The change under way that the view has not had yet ("" when none).
  std::string behind;
  QObject view;
  QObject::connect(&items, &QAbstractItemModel::rowsAboutToBeInserted, &view,
                   [&] { behind = "insert"; });
  QObject::connect(&items, &QAbstractItemModel::rowsAboutToBeRemoved, &view,
                   [&] { behind = "removal"; });
  QObject::connect(&items, &QAbstractItemModel::modelAboutToBeReset, &view,
                   [&] { behind = "refill"; });
  for (auto done : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    QObject::connect(&items, done, &view, [&] { behind.clear(); });
  }
  QObject::connect(&items, &QAbstractItemModel::modelReset, &view, [&] { behind.clear(); });
  std::vector<std::string> early;
  QSignalSpy announced(vm_.get(), &BrowserPrefViewModel::SelectionIndexChanged);
  QObject::connect(vm_.get(), &BrowserPrefViewModel::SelectionIndexChanged, &view, [&] {
    if (!behind.empty()) early.push_back(behind);
  });
  vm_->SetSelection(items.At(1));

  std::atomic<bool> rescanned{false};
  std::thread rescan([&] {
    db_.repo->Add(brave);
    db_.repo->Add(opera);
    db_.repo->Remove(firefox);
    rescanned = true;
  });
  // Each event waits for this (the GUI) thread.
  while (!rescanned) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  rescan.join();
  QSignalSpy reset(&items, &QAbstractItemModel::modelReset);
  vm_->LoadAsync();
  ASSERT_TRUE(WaitFor([&] { return reset.count() == 1; }));

  EXPECT_EQ(announced.count(), 5);  // the selection, three events and the refill
  EXPECT_EQ(early, std::vector<std::string>{}) << "announced during these changes";
}

// A pause of 0 to 300 microseconds, different on each call from any thread: where a thread
// may be preempted between two steps that other threads race with.
void Jitter() {
  static std::atomic<unsigned> calls{0};
  const unsigned n = calls.fetch_add(1) * 2654435761u;
  std::this_thread::sleep_for(std::chrono::microseconds((n >> 8) % 300));
}

// The stored apps, read as the view model reads them, and handed over a moment later.
class SlowHandOverRepo : public fakes::ForwardingRepo {
 public:
  using ForwardingRepo::ForwardingRepo;
  std::vector<domain::BrowserPtr> GetBrowsers() override {
    auto browsers = ForwardingRepo::GetBrowsers();
    Jitter();
    return browsers;
  }
};

// Given apps stored and deleted by another thread (as a rescan does, announcing each change a
// moment after storing it) while loads of the list read and refill it, we should find the
// list, once each burst's events are in, holding exactly the stored apps with one row each: a
// refill must not drop an app whose event came before it, and an event must not list again an
// app that a refill already brought. A refill still on its way lands during a later burst,
// whose check it must not spoil either.
TEST_F(BrowserPrefViewModelTest, SettlesToTheStoredAppsWhileEventsAndLoadsInterleave) {
  std::vector<domain::BrowserPtr> apps;
  for (int i = 0; i < 6; ++i) {
    apps.push_back(NewBrowser("App " + std::to_string(i), BrowserType::Chrome,
                              "/usr/bin/app-" + std::to_string(i)));
  }
  Seed({apps[0], apps[1]});
  // Subscribed before the view model, so each event reaches it after the pause.
  auto pause_added =
      db_.bus->Subscribe<domain::events::BrowserEvent::Added>([](const auto&) { Jitter(); });
  auto pause_removed =
      db_.bus->Subscribe<domain::events::BrowserEvent::Removed>([](const auto&) { Jitter(); });
  vm_ =
      std::make_unique<BrowserPrefViewModel>(std::make_shared<SlowHandOverRepo>(db_.repo), db_.bus);
  tester_ = std::make_unique<QAbstractItemModelTester>(
      &vm_->Items(), QAbstractItemModelTester::FailureReportingMode::Warning);
  const auto listed_ids = [&] {
    std::vector<std::string> ids;
    for (const auto& row : vm_->Items().Items()) ids.push_back(row->Id().toStdString());
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  const auto stored_ids = [&] {
    std::vector<std::string> ids;
    for (const auto& b : db_.repo->GetBrowsers()) ids.push_back(b->Id());
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  ASSERT_TRUE(WaitFor([&] { return listed_ids() == stored_ids(); }));

  std::mt19937 random(20261217);
  for (int round = 0; round < 1000; ++round) {
    // Each change follows a request for a load, so that the load's read and its refill fall
    // before, between or after the change's commit and its event.
    std::vector<domain::BrowserPtr> changes;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) changes.push_back(apps[random() % apps.size()]);
    std::atomic<bool> done{false};
    std::thread rescan([&] {
      for (const auto& app : changes) {
        vm_->LoadAsync();
        Jitter();
        if (!db_.repo->Add(app)) db_.repo->Remove(app);
      }
      done = true;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // Each event waits for this (the GUI) thread.
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    rescan.join();
    ASSERT_EQ(listed_ids(), stored_ids()) << "round " << round;
  }
}

}  // namespace
}  // namespace quillbend::ui
