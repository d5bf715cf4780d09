/*
 * Keeps rows as shared pointers and wraps each change in the matching begin/end calls of
 * QAbstractListModel. It raises CountChanged when the size moves and RowsChanged last. QML reaches
 * rows as raw QObject pointers through the item role or at().
 */
#include "ui/model/observable_list.h"

#include <QQmlEngine>

namespace quillbend::ui {
namespace {

// Rows are owned by C++; a row handed to QML through at() must not become QML's to delete.
void KeepCppOwned(const std::shared_ptr<QObject>& item) {
  if (item) QQmlEngine::setObjectOwnership(item.get(), QQmlEngine::CppOwnership);
}

}  // namespace

int ObservableListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows.
  return parent.isValid() ? 0 : Count();
}

QVariant ObservableListModel::data(const QModelIndex& index, int role) const {
  // checkIndex turns away rows past the end and indexes from another level; any role but item
  // yields an empty QVariant.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
      role != kItemRole) {
    return {};
  }
  return QVariant::fromValue(rows_[static_cast<size_t>(index.row())].get());
}

QHash<int, QByteArray> ObservableListModel::roleNames() const { return {{kItemRole, "item"}}; }

QObject* ObservableListModel::at(int row) const {
  if (row < 0 || row >= Count()) return nullptr;
  return rows_[static_cast<size_t>(row)].get();
}

int ObservableListModel::indexOf(const QObject* item) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].get() == item) return static_cast<int>(i);
  }
  return -1;
}

// row must lie in 0..Count(); ownership is fixed before any view can reach the object.
void ObservableListModel::InsertRow(int row, std::shared_ptr<QObject> item) {
  KeepCppOwned(item);
  beginInsertRows(QModelIndex(), row, row);
  rows_.insert(rows_.begin() + row, std::move(item));
  endInsertRows();
  emit CountChanged();
  emit RowsChanged();
}

void ObservableListModel::RemoveRow(int row) {
  beginRemoveRows(QModelIndex(), row, row);
  // The object may be deleted with its last owner; keep it until the views have let go.
  std::shared_ptr<QObject> removed = std::move(rows_[static_cast<size_t>(row)]);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
  // removed stays held through both signals and is released when this method returns.
  emit CountChanged();
  emit RowsChanged();
}

void ObservableListModel::ReplaceRow(int row, std::shared_ptr<QObject> item) {
  KeepCppOwned(item);
  // The previous object is released here; the count is unchanged, so only dataChanged for that row
  // and RowsChanged follow.
  rows_[static_cast<size_t>(row)] = std::move(item);
  const QModelIndex changed = index(row);
  emit dataChanged(changed, changed);
  emit RowsChanged();
}

void ObservableListModel::ResetRows(std::vector<std::shared_ptr<QObject>> items) {
  for (const auto& item : items) KeepCppOwned(item);
  const bool count_changes = items.size() != rows_.size();
  beginResetModel();
  // After the swap, items holds the old rows, released on return; for example, three rows replaced
  // by three others raise no CountChanged.
  std::swap(rows_, items);
  endResetModel();
  if (count_changes) emit CountChanged();
  emit RowsChanged();
}

}  // namespace quillbend::ui
