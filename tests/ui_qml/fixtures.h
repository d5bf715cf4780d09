// What the views' tests build: each call gives a new object that the test's JavaScript owns.
#pragma once

#include <QObject>
#include <QQmlEngine>

#include "ui_qml/view_model_stand_ins.h"

namespace quillbend::ui::testing {

class Fixtures : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QObject* listViewModel() { return Owned(new StandInListViewModel); }
  Q_INVOKABLE QObject* settingsViewModel() { return Owned(new StandInSettingsViewModel); }

 private:
  static QObject* Owned(QObject* object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
    return object;
  }
};

}  // namespace quillbend::ui::testing
