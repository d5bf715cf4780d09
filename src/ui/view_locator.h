// The window's data template for view models: it recognises view models and builds the view
// registered for a view model's type. No view is registered: the views are placed by their
// parents, so a view model shown on its own gets a text saying that its view is missing.
//
// Used on the GUI thread.
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace quillbend::ui {

class ViewLocator {
 public:
  // Builds a view for a view model; the caller owns the item.
  using ViewFactory = std::function<QQuickItem*(QObject* data, QQmlEngine& engine)>;

  // True when `data` is a view model (a ViewModelBase).
  static bool Match(const QObject* data);
  // Null for null data; the registered view for the data's type; otherwise a text item saying
  // "View for <type> wasn’t registered". Never throws.
  QQuickItem* Build(QObject* data, QQmlEngine& engine) const;
  // "View for " + the type's short name + " wasn’t registered".
  static QString MissingViewText(const QObject* data);

  void Register(const QString& type_name, ViewFactory factory);

 private:
  std::map<QString, ViewFactory> factories_;
};

}  // namespace quillbend::ui
