// The data-error store that rule and filter wrappers share: at most one error text per
// property, HasErrors while any is stored, and ErrorsChanged(name) on every SetError and
// ClearError, which the window's validation display reads through GetErrors.
//
// Owned by the GUI thread, like every wrapper bound to the window.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "ui/model/observable_object.h"

namespace quillbend::ui {

class Model : public ObservableObject {
  Q_OBJECT
  Q_PROPERTY(bool HasErrors READ HasErrors NOTIFY HasErrorsChanged)

 public:
  explicit Model(QObject* parent = nullptr) : ObservableObject(parent) {}

  bool HasErrors() const { return has_errors_; }
  // The stored text for `property_name` as a one-entry list; empty when the name is empty or
  // has no entry.
  Q_INVOKABLE QStringList GetErrors(const QString& property_name) const;

 signals:
  void HasErrorsChanged();
  void ErrorsChanged(const QString& property_name);

 protected:
  void SetError(const QString& property_name, const QString& text);
  // Raises ErrorsChanged also when there was nothing to remove; HasErrors turns false only
  // when the store becomes empty.
  void ClearError(const QString& property_name);

 private:
  void SetHasErrors(bool value);

  QMap<QString, QString> errors_;
  bool has_errors_ = false;
};

}  // namespace quillbend::ui
