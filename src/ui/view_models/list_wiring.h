// Wiring the list editors share: keeping each listed row's change notice connected, and
// telling when the list's rows move.
#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <memory>
#include <optional>

#include "ui/model/observable_list.h"
#include "ui/model/observable_object.h"

namespace quillbend::ui {

// Connects the PropertyChanged notice of every row that enters `items` (insert or reset) to
// `on_changed(row)` and disconnects every row that leaves it; the connections belong to
// `context`. Replacing a row in place keeps both rows connected.
template <typename T, typename OnChanged>
void ConnectRows(ObservableList<T>& items, QObject* context, OnChanged on_changed) {
  auto connect_row = [context, on_changed](T* row) {
    QObject::connect(row, &ObservableObject::PropertyChanged, context,
                     [on_changed, row] { on_changed(row); });
  };
  auto connect_all = [&items, connect_row] {
    for (int i = 0; i < items.Count(); ++i) connect_row(items.At(i).get());
  };
  auto disconnect_all = [&items, context] {
    for (int i = 0; i < items.Count(); ++i) items.At(i)->disconnect(context);
  };
  QObject::connect(&items, &QAbstractItemModel::rowsInserted, context,
                   [&items, connect_row](const QModelIndex&, int first, int last) {
                     for (int i = first; i <= last; ++i) connect_row(items.At(i).get());
                   });
  QObject::connect(&items, &QAbstractItemModel::rowsAboutToBeRemoved, context,
                   [&items, context](const QModelIndex&, int first, int last) {
                     for (int i = first; i <= last; ++i) items.At(i)->disconnect(context);
                   });
  QObject::connect(&items, &QAbstractItemModel::modelAboutToBeReset, context, disconnect_all);
  QObject::connect(&items, &QAbstractItemModel::modelReset, context, connect_all);
}

// Calls `notify` after every insert, removal, replacement and reset of `items`.
template <typename Notify>
void OnRowsMoved(ObservableListModel& items, QObject* context, Notify notify) {
  QObject::connect(&items, &QAbstractItemModel::rowsInserted, context, notify);
  QObject::connect(&items, &QAbstractItemModel::rowsRemoved, context, notify);
  QObject::connect(&items, &QAbstractItemModel::dataChanged, context, notify);
  QObject::connect(&items, &QAbstractItemModel::modelReset, context, notify);
}

// A row's priority; nothing for no row. Two absent priorities compare equal.
template <typename T>
std::optional<int> PriorityOf(const std::shared_ptr<T>& row) {
  if (!row) return std::nullopt;
  return row->Priority();
}

}  // namespace quillbend::ui
