/*
 * Checks ObservableList, the item model that holds shared ObservableFilter rows for views.
 * QAbstractItemModelTester watches every change and reports consistency breaches as warnings.
 * Spies count the standard row signals as well as the list's own CountChanged and RowsChanged.
 * Rows read back through kItemRole (role name "item"), through at and through indexOf as the very
 * objects that were stored.
 */
#include "ui/model/observable_list.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "ui/model/observable_filter.h"

namespace quillbend::ui {
namespace {

// Only the name varies, so that Names can tell the rows apart.
std::shared_ptr<ObservableFilter> Row(const std::string& name) {
  return MakeShared<ObservableFilter>(
      std::make_shared<domain::Filter>(0, 0, true, name, "p", domain::PatternType::Glob(), "t"));
}

QStringList Names(const ObservableList<ObservableFilter>& list) {
  QStringList names;
  for (const auto& row : list.Items()) names << row->Name();
  return names;
}

TEST(ObservableListTest, EveryChangeIsAnnouncedAndRowsReadBackAsTheirObjects) {
  ObservableList<ObservableFilter> list;
  QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
  QSignalSpy count(&list, &ObservableListModel::CountChanged);
  QSignalSpy rows_changed(&list, &ObservableListModel::RowsChanged);

  const auto a = Row("a");
  const auto b = Row("b");
  list.Append(a);
  list.Insert(0, b);
  EXPECT_EQ(Names(list), (QStringList{"b", "a"}));
  EXPECT_EQ(inserted.count(), 2);
  // The second insert's rowsInserted carries first = 0 as its second argument, matching Insert(0,
  // b).
  EXPECT_EQ(inserted.at(1).at(1).toInt(), 0);

  const QModelIndex first = list.index(0);
  EXPECT_EQ(list.data(first, ObservableListModel::kItemRole).value<QObject*>(), b.get());
  EXPECT_EQ(list.roleNames().value(ObservableListModel::kItemRole), "item");
  EXPECT_EQ(list.at(1), a.get());
  // An index past the end gives nullptr instead of failing.
  EXPECT_EQ(list.at(2), nullptr);
  EXPECT_EQ(list.indexOf(a.get()), 1);

  list.Replace(0, Row("c"));
  // Replace is announced as dataChanged on the row, not as a removal plus an insertion.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(list.Remove(a), 1);
  // Remove returns the row the object was at, here 1, and -1 once the object is no longer in the
  // list.
  EXPECT_EQ(list.Remove(a), -1);
  EXPECT_EQ(removed.count(), 1);

  list.Reset({Row("x"), Row("y"), Row("z")});
  EXPECT_EQ(Names(list), (QStringList{"x", "y", "z"}));
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(count.count(), 4);         // two inserts, one removal, one reset
  EXPECT_EQ(rows_changed.count(), 5);  // and the replacement
}

}  // namespace
}  // namespace quillbend::ui
