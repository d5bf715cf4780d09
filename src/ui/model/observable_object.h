// The observable base of the window's model wrappers and view models.
//
// Every observable property follows one setter: when the new value equals the stored one
// nothing happens; otherwise the before-change hook runs, PropertyChanging(name) is raised, the
// value is stored, the after-change hook runs, then the property's own Qt change signal (the
// one QML binds to) and PropertyChanged(name) are raised. Values compare with ==, so shared
// domain objects compare by identity.
//
// Owned by the thread it lives on (the GUI thread for everything QML binds); not thread-safe.
#pragma once

#include <QObject>
#include <QString>
#include <utility>

namespace quillbend::ui {

class ObservableObject : public QObject {
  Q_OBJECT

 public:
  explicit ObservableObject(QObject* parent = nullptr) : QObject(parent) {}

 signals:
  void PropertyChanging(const QString& name);
  void PropertyChanged(const QString& name);

 protected:
  struct NoHook {
    void operator()() const {}
  };

  // Stores `value` in `field` by the setter pattern above; `notify` raises the property's own
  // Qt signal. Returns whether the value changed.
  template <typename T, typename U, typename Notify, typename After = NoHook,
            typename Before = NoHook>
  bool SetProperty(T& field, U&& value, const QString& name, Notify notify, After after = {},
                   Before before = {}) {
    if (field == value) return false;
    before();
    emit PropertyChanging(name);
    field = std::forward<U>(value);
    after();
    notify();
    emit PropertyChanged(name);
    return true;
  }
};

}  // namespace quillbend::ui
