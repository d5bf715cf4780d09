#include "ui/views/scene_dump.h"

#include <QFile>
#include <QQuickItem>
#include <QSaveFile>
#include <QVariant>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace quillbend::ui {

namespace {

// The QML type's name without the engine's "_QMLTYPE_<n>" or "_QML_<n>" suffix.
std::string TypeName(const QObject& object) {
  std::string name = object.metaObject()->className();
  const auto cut = name.find("_QML");
  return cut == std::string::npos ? name : name.substr(0, cut);
}

// Whether the item's text is not shown whole: elided, or wider than the room its padding
// leaves (a text box or combo box too narrow for its text scrolls part of it away).
bool IsCut(const QQuickItem& item) {
  if (item.property("truncated").toBool()) return true;
  const QVariant content = item.property("contentWidth");
  if (!content.isValid() || item.property("text").toString().isEmpty()) return false;
  const double room = item.width() - item.property("leftPadding").toDouble() -
                      item.property("rightPadding").toDouble();
  return content.toDouble() > room + 0.5;
}

nlohmann::ordered_json Describe(QQuickItem& item) {
  nlohmann::ordered_json out;
  out["type"] = TypeName(item);
  out["name"] = item.objectName().toStdString();
  const QRectF box = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
  out["x"] = box.x();
  out["y"] = box.y();
  out["w"] = box.width();
  out["h"] = box.height();
  out["enabled"] = item.isEnabled();
  out["focus"] = item.hasActiveFocus();
  struct Property {
    const char* qt;
    const char* key;
  };
  static constexpr Property kProperties[] = {{"text", "text"},
                                             {"placeholderText", "placeholder"},
                                             {"checked", "checked"},
                                             {"highlighted", "highlighted"},
                                             {"currentText", "current"},
                                             {"visualFocus", "visualFocus"},
                                             {"contentWidth", "contentWidth"}};
  for (const Property& property : kProperties) {
    const QVariant value = item.property(property.qt);
    if (!value.isValid()) continue;
    if (value.typeId() == QMetaType::Bool) {
      out[property.key] = value.toBool();
    } else if (value.typeId() == QMetaType::Double) {
      out[property.key] = value.toDouble();
    } else if (value.canConvert<QString>()) {
      out[property.key] = value.toString().toStdString();
    }
  }
  if (IsCut(item)) out["cut"] = true;
  nlohmann::ordered_json children = nlohmann::ordered_json::array();
  for (QQuickItem* child : item.childItems()) {
    if (!child->isVisible() || child->opacity() <= 0.0) continue;
    children.push_back(Describe(*child));
  }
  out["children"] = std::move(children);
  return out;
}

}  // namespace

void SceneDump::InstallFromEnvironment(QQuickWindow* window) {
  const char* path = std::getenv("QUILLBEND_SCENE_DUMP");
  if (path == nullptr || *path == '\0' || window == nullptr) return;
  new SceneDump(window, QString::fromLocal8Bit(path));
}

SceneDump::SceneDump(QQuickWindow* window, QString path)
    : QObject(window), window_(window), path_(std::move(path)) {
  timer_.setSingleShot(true);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { Write(); });
  connect(window_, &QQuickWindow::frameSwapped, this, [this] {
    ++frames_;
    if (!timer_.isActive()) timer_.start();
  });
}

void SceneDump::Write() {
  nlohmann::ordered_json scene;
  scene["frame"] = frames_;
  scene["w"] = window_->width();
  scene["h"] = window_->height();
  scene["root"] = Describe(*window_->contentItem());
  const QByteArray bytes = QByteArray::fromStdString(scene.dump(1));
  QSaveFile file(path_);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
}

}  // namespace quillbend::ui
