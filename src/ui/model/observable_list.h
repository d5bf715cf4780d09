// The lists the window shows: a QAbstractListModel whose rows are wrapper objects, each shared
// (std::shared_ptr) between the list and whoever else holds it (a selection, an add form).
// Every insert, removal, replacement and reset raises the matching Qt model signal, so views
// and row listeners see each change, and then RowsChanged. QML reads a row's object through
// the role "item" or at(row).
//
// Owned by the GUI thread; not thread-safe.
#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <memory>
#include <utility>
#include <vector>

namespace quillbend::ui {

// Wrappers are shared by the list, the selection and the add form, and reach QML, which may
// still hold them while a signal is delivered: the last owner deletes them from the event loop.
template <typename T, typename... A>
std::shared_ptr<T> MakeShared(A&&... args) {
  return std::shared_ptr<T>(new T(std::forward<A>(args)...), [](T* o) { o->deleteLater(); });
}

class ObservableListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ Count NOTIFY CountChanged)

 public:
  static constexpr int kItemRole = Qt::UserRole + 1;

  explicit ObservableListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int Count() const { return static_cast<int>(rows_.size()); }
  // The row's object, or null outside the list.
  Q_INVOKABLE QObject* at(int row) const;
  // -1 when `item` is not listed.
  Q_INVOKABLE int indexOf(const QObject* item) const;

 signals:
  void CountChanged();
  // After every insert, removal, replacement and reset, once each receiver of the Qt model
  // signals has had it. A change that a view binds (such as where the selection is listed)
  // must be announced from here: a view told of it during the Qt signals may lay itself out
  // before its own receiver has run, from rows it has not been told of, and keep delegates
  // that show the wrong rows.
  void RowsChanged();

 protected:
  void InsertRow(int row, std::shared_ptr<QObject> item);
  void RemoveRow(int row);
  void ReplaceRow(int row, std::shared_ptr<QObject> item);
  void ResetRows(std::vector<std::shared_ptr<QObject>> items);

  std::vector<std::shared_ptr<QObject>> rows_;
};

// The typed face of the list for C++ callers.
template <typename T>
class ObservableList final : public ObservableListModel {
 public:
  using ObservableListModel::ObservableListModel;
  using Ptr = std::shared_ptr<T>;

  Ptr At(int row) const { return std::static_pointer_cast<T>(rows_.at(row)); }
  Ptr First() const { return rows_.empty() ? nullptr : At(0); }
  Ptr Last() const { return rows_.empty() ? nullptr : At(Count() - 1); }
  int IndexOf(const Ptr& item) const { return indexOf(item.get()); }
  // The listed pointer that owns `item`, or null.
  Ptr Find(const QObject* item) const {
    const int row = indexOf(item);
    return row < 0 ? nullptr : At(row);
  }
  template <typename Pred>
  Ptr FindIf(Pred pred) const {
    for (int i = 0; i < Count(); ++i) {
      if (Ptr p = At(i); pred(*p)) return p;
    }
    return nullptr;
  }
  std::vector<Ptr> Items() const {
    std::vector<Ptr> items;
    items.reserve(rows_.size());
    for (int i = 0; i < Count(); ++i) items.push_back(At(i));
    return items;
  }

  void Insert(int row, Ptr item) { InsertRow(row, std::move(item)); }
  void Append(Ptr item) { InsertRow(Count(), std::move(item)); }
  void RemoveAt(int row) { RemoveRow(row); }
  // Removes `item` when listed; answers where it was (-1 when not listed).
  int Remove(const Ptr& item) {
    const int row = IndexOf(item);
    if (row >= 0) RemoveRow(row);
    return row;
  }
  void Replace(int row, Ptr item) { ReplaceRow(row, std::move(item)); }
  void Reset(const std::vector<Ptr>& items) {
    ResetRows(std::vector<std::shared_ptr<QObject>>(items.begin(), items.end()));
  }
};

}  // namespace quillbend::ui
