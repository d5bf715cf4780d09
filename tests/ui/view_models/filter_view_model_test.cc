#include "ui/view_models/filter_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <atomic>
#include <climits>
#include <functional>
#include <thread>

#include "ui/fakes/list_editor_fixture.h"

namespace quillbend::ui {
namespace {

using domain::PatternType;
namespace events = domain::events;

// The filters tab over a real database holding the filters "Old" (priority 3) and "New" (7),
// stored in that order.
class FilterViewModelTest : public fakes::ListEditorFixture {
 protected:
  void SetUp() override {
    vm_.WireEvents();
    Start();
    Seed().Add(Filter("Old", "old", 3));
    Seed().Add(Filter("New", "new", 7));
    vm_.LoadAsync();
  }

  static domain::FilterPtr Filter(const std::string& name, const std::string& pattern,
                                  int priority) {
    return std::make_shared<domain::Filter>(0, priority, true, name, pattern,
                                            PatternType::Contains(), "x");
  }
  QStringList Names() {
    QStringList names;
    for (const auto& row : vm_.Items().Items()) names << row->Name();
    return names;
  }
  domain::FilterPtr Stored(const std::string& name) {
    vm_.WaitForPendingWrites();
    for (const auto& f : repo_->GetFilters()) {
      if (f->Name() == name) return f;
    }
    return nullptr;
  }
  void Type(ObservableFilter& form, const QString& name, const QString& pattern) {
    form.SetName(name);
    form.SetUserText(pattern);
    form.SetTemplate("t");
  }

  FilterViewModel vm_{store_, bus_, logger_};
  QAbstractItemModelTester tester_{vm_.ItemsModel(),
                                   QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(FilterViewModelTest, LoadListsFiltersInStorageOrderAndEmptiesTheForm) {
  EXPECT_EQ(Names(), (QStringList{"Old", "New"}));
  vm_.ToAdd()->SetName("half");
  vm_.LoadAsync();
  EXPECT_EQ(vm_.ToAdd()->Name(), "");
}

TEST_F(FilterViewModelTest, ConfirmedFilterIsStoredAboveTheMaximumAndShownOnceAtTheTop) {
  QSignalSpy inserted(vm_.ItemsModel(), &QAbstractItemModel::rowsInserted);
  vm_.HandleBeginAddClicked();
  ObservableFilter* form = vm_.ToAdd().get();
  Type(*form, "Same find", "old");  // the same find pattern as a listed row

  vm_.HandleConfirmAddClicked();

  EXPECT_FALSE(vm_.IsAdding());
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(Names(), (QStringList{"Same find", "Old", "New"}));
  EXPECT_EQ(vm_.Items().At(0).get(), form);
  EXPECT_EQ(form->Priority(), 8);
  EXPECT_NE(form->Id(), 0);
  EXPECT_NE(vm_.ToAdd().get(), form);
  const auto stored = Stored("Same find");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Priority(), 8);
}

TEST_F(FilterViewModelTest, MaximumPriorityAtTheIntegerEdgeGivesOne) {
  vm_.Items().At(1)->SetPriority(INT_MAX);
  vm_.WaitForPendingWrites();
  Type(*vm_.ToAdd(), "Edge", "edge");
  vm_.HandleConfirmAddClicked();
  EXPECT_EQ(Stored("Edge")->Priority(), 1);
}

TEST_F(FilterViewModelTest, FilterAnnouncedByAnotherThreadIsListedOnce) {
  auto added = Filter("Sync", "sync", 9);
  repo_->Add(added);  // listed by its event
  std::atomic<bool> done = false;
  std::thread publisher([&] {
    bus_->PublishAsync(events::FilterEvent::Added(added));
    done = true;
  });
  ASSERT_TRUE(fakes::WaitFor([&] { return done.load(); }));
  publisher.join();
  EXPECT_EQ(Names(), (QStringList{"Sync", "Old", "New"}));
  EXPECT_EQ(vm_.Items().At(0)->thread(), vm_.thread());

  bus_->PublishAsync(events::FilterEvent::Removed(vm_.Items().At(1)->Filter()));
  EXPECT_EQ(Names(), (QStringList{"Sync", "New"}));
}

TEST_F(FilterViewModelTest, FailedAddLeavesNoRowAndReopensTheForm) {
  store_->fail_filter_adds = true;
  vm_.HandleBeginAddClicked();
  ObservableFilter* form = vm_.ToAdd().get();
  Type(*form, "Lost", "lost");

  vm_.HandleConfirmAddClicked();

  EXPECT_TRUE(vm_.IsAdding());
  EXPECT_EQ(vm_.ToAdd().get(), form);
  EXPECT_EQ(form->Name(), "Lost");
  EXPECT_EQ(Names(), (QStringList{"Old", "New"}));
  EXPECT_THAT(ErrorLines(), ::testing::Contains("Failed to add filter Lost"));
}

TEST_F(FilterViewModelTest, DeleteAndFailedDelete) {
  vm_.SetSelection(vm_.Items().At(0));
  store_->fail_removals = true;
  vm_.HandleDeleteClicked();
  EXPECT_EQ(Names(), (QStringList{"Old", "New"}));
  EXPECT_NE(Stored("Old"), nullptr);
  EXPECT_THAT(ErrorLines(), ::testing::Contains("Failed to remove filter Old"));
  EXPECT_EQ(vm_.SelectionIndex(), 0);  // still selected

  store_->fail_removals = false;
  vm_.HandleDeleteClicked();
  EXPECT_EQ(Names(), (QStringList{"New"}));
  EXPECT_EQ(Stored("Old"), nullptr);
  // Nothing is selected, and the move and delete buttons show it.
  EXPECT_EQ(vm_.Selection(), nullptr);
  EXPECT_FALSE(vm_.HaveSelection());
}

TEST_F(FilterViewModelTest, PromoteAndDemoteSwapPrioritiesAndStopAtTheEnds) {
  vm_.SetSelection(vm_.Items().At(0));
  EXPECT_TRUE(vm_.SelectionIsFirst());
  vm_.HandlePromoteClicked();  // already first
  EXPECT_EQ(Names(), (QStringList{"Old", "New"}));

  vm_.HandleDemoteClicked();
  EXPECT_EQ(Names(), (QStringList{"New", "Old"}));
  EXPECT_EQ(vm_.Selection()->Name(), "Old");
  EXPECT_TRUE(vm_.SelectionIsLast());
  EXPECT_EQ(Stored("Old")->Priority(), 7);
  EXPECT_EQ(Stored("New")->Priority(), 3);

  vm_.HandleDemoteClicked();  // already last
  EXPECT_EQ(Names(), (QStringList{"New", "Old"}));
}

TEST_F(FilterViewModelTest, SelectionFlagsCompareByPriority) {
  vm_.Items().At(1)->SetPriority(3);  // shares the first row's priority
  vm_.SetSelection(vm_.Items().At(1));
  EXPECT_TRUE(vm_.SelectionIsFirst());
  EXPECT_TRUE(vm_.SelectionIsLast());

  vm_.SetSelection(nullptr);
  EXPECT_FALSE(vm_.HaveSelection());
  EXPECT_FALSE(vm_.SelectionIsFirst());
}

// The move and delete buttons follow the list too: a swap keeps them on throughout, a row that
// a reload replaces or another program removes is no longer marked and leaves nothing for them
// to act on, and a filter listed above the first one makes it movable up.
TEST_F(FilterViewModelTest, SelectionFlagsFollowChangesOfTheList) {
  vm_.SetSelection(vm_.Items().At(1));
  QSignalSpy have(&vm_, &ListEditorBase::HaveSelectionChanged);
  vm_.HandlePromoteClicked();
  EXPECT_EQ(Names(), (QStringList{"New", "Old"}));
  EXPECT_TRUE(vm_.SelectionIsFirst());
  EXPECT_EQ(have.count(), 0);

  struct Case {
    const char* name;
    std::function<void()> change;
    bool have, first;
  };
  const Case cases[] = {
      {"reload", [&] { vm_.LoadAsync(); }, false, false},
      {"removed elsewhere", [&] { ASSERT_TRUE(repo_->Remove(Stored("Old"))); }, false, false},
      {"added above", [&] { repo_->Add(Filter("Top", "top", 9)); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm_.LoadAsync();
    vm_.SetSelection(vm_.Items().At(0));
    ASSERT_TRUE(vm_.HaveSelection());
    ASSERT_NO_FATAL_FAILURE(c.change());
    EXPECT_EQ(vm_.HaveSelection(), c.have);
    EXPECT_EQ(vm_.SelectionIsFirst(), c.first);
    const QStringList before = Names();
    vm_.HandleDeleteClicked();
    EXPECT_EQ(Names().size(), before.size() - (c.have ? 1 : 0));
  }
}

TEST_F(FilterViewModelTest, EmptyListWithNoSelectionCountsAsFirstAndLast) {
  vm_.SetSelection(vm_.Items().At(0));
  vm_.HandleDeleteClicked();
  vm_.SetSelection(vm_.Items().At(0));
  vm_.HandleDeleteClicked();
  ASSERT_EQ(vm_.Items().Count(), 0);
  vm_.SetSelection(nullptr);
  EXPECT_TRUE(vm_.SelectionIsFirst());
  EXPECT_TRUE(vm_.SelectionIsLast());
}

}  // namespace
}  // namespace quillbend::ui
