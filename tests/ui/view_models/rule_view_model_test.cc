#include "ui/view_models/rule_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <atomic>
#include <climits>
#include <functional>
#include <thread>

#include "ui/fakes/list_editor_fixture.h"
#include "ui/view_models/next_priority.h"

namespace quillbend::ui {
namespace {

using domain::PatternType;
namespace events = domain::events;

TEST(NextPriorityTest, OneAboveTheMaximumOrOneWhenThatIsNotPositive) {
  const std::pair<int, int> cases[] = {{0, 1},  {7, 8},       {INT_MIN, 1},
                                       {-5, 1}, {INT_MAX, 1}, {INT_MAX - 1, INT_MAX}};
  for (const auto& [max, next] : cases) EXPECT_EQ(NextPriority(max), next) << max;
}

// The rules tab over a real database holding browser "Main" with profiles Work and Home, an
// "Other" browser without profiles, and the rules A (priority 5), B (3) and Main's catch-all.
class RuleViewModelTest : public fakes::ListEditorFixture {
 protected:
  void SetUp() override {
    vm_.WireEvents();
    Start();
    Seed().Add(main_browser_);
    Seed().Add(other_browser_);
    Seed().Add(std::vector<domain::ProfilePtr>{work_, home_});
    Seed().Add(Rule("a.com", 5));
    Seed().Add(Rule("b.com", 3));
    Seed().Add(domain::Rule::CatchAll(*main_browser_));
    vm_.LoadAsync();
  }

  domain::RulePtr Rule(const std::string& pattern, int priority) {
    return std::make_shared<domain::Rule>(0, priority, pattern, PatternType::Glob(),
                                          domain::RuleType::Url, main_browser_->Id(), std::nullopt);
  }
  QStringList Patterns() {
    QStringList patterns;
    for (const auto& row : vm_.Items().Items()) patterns << row->Pattern();
    return patterns;
  }
  // The stored rule with `pattern`, read back from the database.
  domain::RulePtr Stored(const std::string& pattern) {
    vm_.WaitForPendingWrites();
    for (const auto& rule : repo_->GetRules()) {
      if (rule->Pattern() == pattern) return rule;
    }
    return nullptr;
  }
  void Select(const QString& pattern) {
    vm_.SetSelection(
        vm_.Items().FindIf([&](const ObservableRule& r) { return r.Pattern() == pattern; }));
  }

  domain::BrowserPtr main_browser_ =
      std::make_shared<domain::Browser>("Main", domain::BrowserType::Chrome, "/usr/bin/main");
  domain::BrowserPtr other_browser_ =
      std::make_shared<domain::Browser>("Other", domain::BrowserType::Firefox, "/usr/bin/other");
  domain::ProfilePtr work_ = std::make_shared<domain::Profile>("Work", "Work", main_browser_->Id());
  domain::ProfilePtr home_ = std::make_shared<domain::Profile>("Home", "Home", main_browser_->Id());
  RuleViewModel vm_{store_, bus_, logger_};
  QAbstractItemModelTester tester_{vm_.ItemsModel(),
                                   QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(RuleViewModelTest, LoadListsRulesByPriorityWithTheirChoices) {
  EXPECT_EQ(Patterns(), (QStringList{"a.com", "b.com", ".*"}));
  EXPECT_EQ(vm_.BrowserChoices().size(), 2u);
  const auto first = vm_.Items().At(0);
  EXPECT_EQ(first->Browser()->CosmeticName(), "Main");
  EXPECT_EQ(first->ProfileChoiceList().size(), 2);
  EXPECT_TRUE(first->IsValid());
  EXPECT_EQ(first->thread(), vm_.thread());
}

TEST_F(RuleViewModelTest, ReadyDatabaseLoadsTheListFromTheStartUpThread) {
  RuleViewModel fresh(store_, bus_, logger_);
  QSignalSpy reset(fresh.ItemsModel(), &QAbstractItemModel::modelReset);
  fresh.WireEvents();
  std::atomic<bool> done = false;
  std::thread publisher([&] {
    bus_->PublishAsync(events::DbEvent::Ready::Instance());
    done = true;
  });
  ASSERT_TRUE(fakes::WaitFor([&] { return done.load(); }));
  publisher.join();
  ASSERT_GT(reset.count(), 0);
  EXPECT_EQ(fresh.Items().Count(), 3);
}

TEST_F(RuleViewModelTest, PromoteSwapsPrioritiesWritesBothAndKeepsTheMovedRuleSelected) {
  Select("b.com");
  QSignalSpy changed(vm_.ItemsModel(), &QAbstractItemModel::dataChanged);
  vm_.HandlePromoteClicked();

  EXPECT_EQ(Patterns(), (QStringList{"b.com", "a.com", ".*"}));
  EXPECT_EQ(vm_.Selection()->Pattern(), "b.com");
  EXPECT_EQ(vm_.SelectionIndex(), 0);
  EXPECT_TRUE(vm_.SelectionIsFirst());
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(Stored("b.com")->Priority(), 5);
  EXPECT_EQ(Stored("a.com")->Priority(), 3);
}

TEST_F(RuleViewModelTest, SelectionFlagsAndTheImmobileCatchAll) {
  struct Case {
    const char* pattern;  // nullptr: no selection
    bool have, first, last, catch_all;
  };
  for (const Case& c :
       {Case{"a.com", true, true, false, false}, Case{"b.com", true, false, true, false},
        Case{".*", true, false, false, true}, Case{nullptr, false, false, false, false}}) {
    if (c.pattern) {
      Select(c.pattern);
    } else {
      vm_.SetSelection(nullptr);
    }
    const QString name = c.pattern ? c.pattern : "none";
    EXPECT_EQ(vm_.HaveSelection(), c.have) << name.toStdString();
    EXPECT_EQ(vm_.SelectionIsFirst(), c.first) << name.toStdString();
    EXPECT_EQ(vm_.SelectionIsLast(), c.last) << name.toStdString();
    EXPECT_EQ(vm_.IsSelectionCatchAll(), c.catch_all) << name.toStdString();
  }

  Select("b.com");
  vm_.HandleDemoteClicked();  // would swap with the catch-all
  Select(".*");
  vm_.HandlePromoteClicked();
  EXPECT_EQ(Patterns(), (QStringList{"a.com", "b.com", ".*"}));
  EXPECT_EQ(Stored(".*")->Priority(), INT_MIN);
}

// The move and delete buttons follow the list too: a swap keeps them on throughout, a row that
// a reload replaces or another program removes is no longer marked and leaves nothing for them
// to act on, and a rule listed above the first one makes it movable up.
TEST_F(RuleViewModelTest, SelectionFlagsFollowChangesOfTheList) {
  Select("b.com");
  QSignalSpy have(&vm_, &ListEditorBase::HaveSelectionChanged);
  vm_.HandlePromoteClicked();
  EXPECT_EQ(Patterns().first(), "b.com");
  EXPECT_TRUE(vm_.SelectionIsFirst());
  EXPECT_EQ(have.count(), 0);

  const auto reload = [&] {
    QSignalSpy reset(vm_.ItemsModel(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(
        repo_->Add(std::make_shared<domain::Browser>("Extra", domain::BrowserType::Vivaldi, "/x")));
    ASSERT_TRUE(fakes::WaitFor([&] { return reset.count() > 0 && !vm_.HasEventLoadPending(); }));
  };
  struct Case {
    const char* name;
    const char* selected;
    std::function<void()> change;
    bool have, first;
  };
  const Case cases[] = {
      {"reload", "a.com", reload, false, false},
      {"removed elsewhere", "b.com", [&] { ASSERT_TRUE(repo_->Remove(Stored("b.com"))); }, false,
       false},
      {"unlisted match", "a.com",
       [&] {
         bus_->PublishAsync(
             events::LaunchMatchEvent::Created({Rule("unlisted", 1), main_browser_, nullptr}));
       },
       false, false},
      {"added above", "a.com", [&] { ASSERT_TRUE(repo_->Add(Rule("top.com", 9))); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm_.LoadAsync();
    Select(c.selected);
    ASSERT_TRUE(vm_.HaveSelection());
    ASSERT_NO_FATAL_FAILURE(c.change());
    EXPECT_EQ(vm_.HaveSelection(), c.have);
    EXPECT_EQ(vm_.SelectionIsFirst(), c.first);
    const QStringList before = Patterns();
    vm_.HandleDeleteClicked();
    EXPECT_EQ(Patterns().size(), before.size() - (c.have ? 1 : 0));
  }
}

TEST_F(RuleViewModelTest, RulesOfEqualPriorityAreBothFirst) {
  vm_.Items().At(1)->SetPriority(5);
  Select("b.com");
  EXPECT_TRUE(vm_.SelectionIsFirst());
}

TEST_F(RuleViewModelTest, ConfirmedRuleIsStoredAboveTheMaximumAndListedOnceAtTheTop) {
  QSignalSpy inserted(vm_.ItemsModel(), &QAbstractItemModel::rowsInserted);
  vm_.HandleBeginAddClicked();
  ObservableRule* form = vm_.ToAdd().get();
  form->SetPattern("a.com");  // the same pattern as a listed rule
  form->SetBrowserIndex(0);
  form->SetProfileIndex(1);
  ASSERT_TRUE(form->IsValid());

  vm_.HandleConfirmAddClicked();

  EXPECT_FALSE(vm_.IsAdding());
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(Patterns(), (QStringList{"a.com", "a.com", "b.com", ".*"}));
  EXPECT_EQ(vm_.Items().At(0)->Priority(), 6);
  EXPECT_NE(vm_.Items().At(0)->Id(), 0);
  EXPECT_NE(vm_.ToAdd().get(), form);
  EXPECT_EQ(vm_.ToAdd()->Pattern(), "");
  EXPECT_TRUE(vm_.ToAdd()->HaveBrowserChoices());
  const auto stored = Stored("a.com");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(repo_->GetRules().size(), 4u);
  EXPECT_EQ(repo_->GetRuleMaxPriority(), 6);
}

TEST_F(RuleViewModelTest, FirstRuleAboveOnlyTheCatchAllGetsPriorityOne) {
  for (const auto& row : vm_.Items().Items()) {
    if (!row->IsCatchAll()) {
      ASSERT_TRUE(repo_->Remove(row->Rule()));
    }
  }
  vm_.ToAdd()->SetPattern("first.org");
  vm_.ToAdd()->SetBrowserIndex(1);
  vm_.HandleConfirmAddClicked();
  EXPECT_EQ(Patterns(), (QStringList{"first.org", ".*"}));
  EXPECT_EQ(vm_.Items().At(0)->Priority(), 1);
}

TEST_F(RuleViewModelTest, FailedAddReopensTheFormWithWhatWasTyped) {
  vm_.HandleBeginAddClicked();
  ObservableRule* form = vm_.ToAdd().get();
  form->SetPattern("typed.org");
  form->SetBrowserIdText("no such browser");  // refused by the database's foreign key

  vm_.HandleConfirmAddClicked();

  EXPECT_TRUE(vm_.IsAdding());
  EXPECT_EQ(vm_.ToAdd().get(), form);
  EXPECT_EQ(form->Pattern(), "typed.org");
  EXPECT_EQ(form->Id(), 0);
  EXPECT_EQ(Patterns(), (QStringList{"a.com", "b.com", ".*"}));
  EXPECT_EQ(repo_->GetRules().size(), 3u);
  EXPECT_THAT(ErrorLines(), ::testing::Contains("Failed to add rule typed.org"));
}

TEST_F(RuleViewModelTest, DeleteRemovesTheRowAndTheStoredRuleAndLeavesNothingSelected) {
  Select("a.com");
  vm_.HandleDeleteClicked();
  EXPECT_EQ(Patterns(), (QStringList{"b.com", ".*"}));
  EXPECT_EQ(Stored("a.com"), nullptr);
  EXPECT_EQ(vm_.Selection(), nullptr);
  EXPECT_FALSE(vm_.HaveSelection());  // the move and delete buttons are disabled
}

TEST_F(RuleViewModelTest, FailedRemovalPutsTheRowBack) {
  store_->fail_removals = true;
  Select("b.com");
  QSignalSpy removed(vm_.ItemsModel(), &QAbstractItemModel::rowsRemoved);
  vm_.HandleDeleteClicked();
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(Patterns(), (QStringList{"a.com", "b.com", ".*"}));
  EXPECT_NE(Stored("b.com"), nullptr);
  EXPECT_THAT(ErrorLines(), ::testing::Contains("Failed to remove rule b.com"));
  EXPECT_EQ(vm_.SelectionIndex(), 1);  // still selected

  vm_.Items().At(1)->SetPattern("b.org");  // the restored row is still written
  EXPECT_NE(Stored("b.org"), nullptr);
}

TEST_F(RuleViewModelTest, BrowserEventReloadsButKeepsTheAddFormAsTyped) {
  vm_.HandleBeginAddClicked();
  ObservableRule* form = vm_.ToAdd().get();
  form->SetPattern("typing.org");
  form->SetBrowserIndex(0);
  form->SetProfileIndex(0);
  QSignalSpy reset(vm_.ItemsModel(), &QAbstractItemModel::modelReset);

  auto extra = std::make_shared<domain::Browser>("Extra", domain::BrowserType::Vivaldi, "/x");
  ASSERT_TRUE(repo_->Add(extra));  // publishes BrowserEvent::Added
  ASSERT_TRUE(fakes::WaitFor([&] { return !vm_.HasEventLoadPending(); }));

  EXPECT_EQ(reset.count(), 1);
  EXPECT_TRUE(vm_.IsAdding());
  EXPECT_EQ(vm_.ToAdd().get(), form);
  EXPECT_EQ(form->Pattern(), "typing.org");
  EXPECT_EQ(form->Browser()->CosmeticName(), "Main");
  ASSERT_NE(form->Profile(), nullptr);
  EXPECT_EQ(form->Profile()->CosmeticName(), "Work");
  EXPECT_EQ(form->ProfileIdText().toStdString(), work_->Id());
  EXPECT_EQ(form->BrowserChoiceList().size(), 3);
  EXPECT_EQ(vm_.Items().Count(), 3);
}

// Given a burst of profile events, as the start-up sync sends them, we should reload once or
// twice, not once per event, and end with every stored profile and browser on offer.
TEST_F(RuleViewModelTest, BurstOfProfileEventsEndsInOneOrTwoLoadsOfTheLastState) {
  QSignalSpy reset(vm_.ItemsModel(), &QAbstractItemModel::modelReset);
  constexpr int kProfiles = 20;
  // Published on the GUI thread, so no load can refill before the burst has ended.
  for (int i = 0; i < kProfiles; ++i) {
    const std::string name = "P" + std::to_string(i);
    repo_->Add(std::make_shared<domain::Profile>(name, name, other_browser_->Id()));
  }
  auto late = std::make_shared<domain::Browser>("Late", domain::BrowserType::Vivaldi, "/late");
  ASSERT_TRUE(repo_->Add(late));
  ASSERT_TRUE(fakes::WaitFor([&] { return !vm_.HasEventLoadPending(); }));

  EXPECT_GE(reset.count(), 1);
  EXPECT_LE(reset.count(), 2);
  EXPECT_EQ(vm_.ProfileChoices().size(), 2u + kProfiles);
  EXPECT_EQ(vm_.BrowserChoices().size(), 3u);
  EXPECT_EQ(vm_.ToAdd()->BrowserChoiceList().size(), 3);
  EXPECT_EQ(Patterns(), (QStringList{"a.com", "b.com", ".*"}));
}

// Given events from a worker thread while the GUI thread refills, some arrive while a load
// runs; we should still end on the stored state, never on an older read.
TEST_F(RuleViewModelTest, EventsDuringALoadAreNotLost) {
  std::atomic<bool> done = false;
  std::thread sync([&] {
    for (int i = 0; i < 30; ++i) {
      const std::string name = "Q" + std::to_string(i);
      repo_->Add(std::make_shared<domain::Profile>(name, name, other_browser_->Id()));
      if (i % 10 == 9) {
        repo_->Add(std::make_shared<domain::Browser>(
            "B" + std::to_string(i), domain::BrowserType::Chrome, "/b" + std::to_string(i)));
      }
    }
    done = true;
  });
  ASSERT_TRUE(fakes::WaitFor([&] { return done.load(); }));
  sync.join();
  ASSERT_TRUE(fakes::WaitFor([&] { return !vm_.HasEventLoadPending(); }));

  EXPECT_EQ(vm_.ProfileChoices().size(), repo_->GetProfiles().size());
  EXPECT_EQ(vm_.ProfileChoices().size(), 32u);
  EXPECT_EQ(vm_.BrowserChoices().size(), 5u);
  EXPECT_EQ(vm_.Items().At(0)->BrowserChoiceList().size(), 5);
}

TEST_F(RuleViewModelTest, MatchesSelectTheListedRuleWithTheMatchedPattern) {
  auto matched = Rule("b.com", 3);
  bus_->PublishAsync(events::LaunchMatchEvent::Created({matched, main_browser_, nullptr}));
  EXPECT_EQ(vm_.SelectionIndex(), 1);

  bus_->PublishAsync(
      events::LaunchMatchEvent::Created({Rule("unlisted", 1), main_browser_, nullptr}));
  ASSERT_NE(vm_.Selection(), nullptr);
  EXPECT_EQ(vm_.SelectionIndex(), -1);
  EXPECT_EQ(vm_.Selection()->Pattern(), "");
}

TEST_F(RuleViewModelTest, RuleEventsFromAnotherThreadChangeTheListOnTheGuiThread) {
  auto added = Rule("worker.org", 9);
  added->SetId(1000);
  const domain::RulePtr first = vm_.Items().At(0)->Rule();
  std::atomic<bool> done = false;
  std::thread publisher([&] {
    bus_->PublishAsync(events::RuleEvent::Added(added));
    bus_->PublishAsync(events::RuleEvent::Added(added));  // announced twice, listed once
    bus_->PublishAsync(events::RuleEvent::Removed(first));
    done = true;
  });
  ASSERT_TRUE(fakes::WaitFor([&] { return done.load(); }));
  publisher.join();
  EXPECT_EQ(Patterns(), (QStringList{"worker.org", "b.com", ".*"}));
  EXPECT_EQ(vm_.Items().At(0)->thread(), vm_.thread());
}

}  // namespace
}  // namespace quillbend::ui
