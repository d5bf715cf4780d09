/*
 * Maps view models to views by their short class name. Build looks that name up among the
 * registered factories. When none is registered, it builds a plain QML Text item that shows
 * MissingViewText.
 */
#include "ui/view_locator.h"

#include <QMetaObject>
#include <QQmlComponent>

#include "ui/view_models/view_model_base.h"

namespace quillbend::ui {

namespace {

// The class name without its namespaces.
QString ShortTypeName(const QObject* data) {
  QString name = QString::fromUtf8(data->metaObject()->className());
  // lastIndexOf gives -1 when there is no colon, so the whole name is kept. For a::b::Foo the
  // result is Foo.
  return name.mid(name.lastIndexOf(':') + 1);
}

}  // namespace

bool ViewLocator::Match(const QObject* data) {
  return qobject_cast<const ViewModelBase*>(data) != nullptr;
}

QString ViewLocator::MissingViewText(const QObject* data) {
  return QString("View for ") + ShortTypeName(data) + QString::fromUtf8(" wasn\u2019t registered");
}

QQuickItem* ViewLocator::Build(QObject* data, QQmlEngine& engine) const {
  if (data == nullptr) return nullptr;
  auto factory = factories_.find(ShortTypeName(data));
  if (factory != factories_.end()) return factory->second(data, engine);
  // Otherwise a Text item is compiled from inline QML on the given engine to show the missing-view
  // text.
  QQmlComponent text(&engine);
  text.setData("import QtQuick\nText { }", QUrl());
  auto* item = qobject_cast<QQuickItem*>(text.create());
  if (item) item->setProperty("text", MissingViewText(data));
  return item;
}

void ViewLocator::Register(const QString& type_name, ViewFactory factory) {
  factories_[type_name] = std::move(factory);
}

}  // namespace quillbend::ui
