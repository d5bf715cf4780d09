// Wiring the list editors share: keeping each listed row's change notice connected, and
// telling when the list's rows move.
#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "application/contracts/i_event_service.h"
#include "application/logging/logger.h"
#include "application/services/threads.h"
#include "domain/events/events.h"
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

// Calls `notify` after every insert, removal, replacement and reset of `items`, once the views
// of the list have taken the change in (see ObservableListModel::RowsChanged).
template <typename Notify>
void OnRowsMoved(ObservableListModel& items, QObject* context, Notify notify) {
  QObject::connect(&items, &ObservableListModel::RowsChanged, context, notify);
}

// Takes `row` off `items` and removes it from storage with `remove` (true when removed). A
// removal that fails or throws puts the row back where it was, since what it stands for is
// still in force, and logs `message` (with the row's `name`) as an error.
template <typename T, typename Remove>
void RemoveRowOrPutBack(ObservableList<T>& items, const std::shared_ptr<T>& row, Remove remove,
                        application::ILogger& logger, std::string_view message,
                        const std::string& name) {
  if (!row) return;
  const int index = items.Remove(row);
  if (index < 0) return;
  std::exception_ptr error;
  bool removed = false;
  try {
    removed = remove();
  } catch (...) {
    error = std::current_exception();
  }
  if (removed) return;
  if (error) {
    logger.LogError(error, message, name);
  } else {
    logger.LogError(message, name);
  }
  items.Insert(std::min(index, items.Count()), row);
}

// Subscribes `owner`'s load to DbEvent::Ready, replayed when the database became ready
// moments ago. `load()` reads on its thread and refills the owner on the GUI thread, and must
// stay safe to call once the owner is gone. The repository's own publication runs the load and
// waits for it; a replay reaches the GUI thread, which the load's refill waits for, so that
// load runs on the pool.
template <typename Owner>
application::Subscriber LoadOnReady(application::IEventService& events, Owner* owner,
                                    std::function<void()> load) {
  return events.Subscribe<domain::events::DbEvent::Ready>(
      std::function<void(const domain::events::DbEvent::Ready&)>(
          [owner, load](const domain::events::DbEvent::Ready&) {
            if (QThread::currentThread() != owner->thread()) {
              load();
              return;
            }
            application::ThreadPool::Post(load);
          }),
      domain::events::DbEvent::Ready::Instance());
}

// Exchanges the priorities of the rows at `a` and `b` (each through its wrapper, so that each
// row announces its change and is written), then their places: two replace notices.
template <typename T>
void SwapRows(ObservableList<T>& items, int a, int b) {
  const std::shared_ptr<T> at_a = items.At(a);
  const std::shared_ptr<T> at_b = items.At(b);
  const int pa = at_a->Priority();
  at_a->SetPriority(at_b->Priority());
  at_b->SetPriority(pa);
  items.Replace(a, at_b);
  items.Replace(b, at_a);
}

// Takes the first row whose Id is `id` off `items`; nothing happens when none has it.
template <typename T>
void RemoveRowWithId(ObservableList<T>& items, int id) {
  if (auto row = items.FindIf([id](const T& r) { return r.Id() == id; })) items.Remove(row);
}

// A row's priority; nothing for no row. Two absent priorities compare equal.
template <typename T>
std::optional<int> PriorityOf(const std::shared_ptr<T>& row) {
  if (!row) return std::nullopt;
  return row->Priority();
}

}  // namespace quillbend::ui
