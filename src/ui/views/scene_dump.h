// What the window draws, written as JSON to a file for the window's end-to-end tests: when the
// environment names a file in QUILLBEND_SCENE_DUMP, every frame the window shows is followed
// (within a tenth of a second) by a fresh dump of its visible items, replaced in one step.
// Without that variable nothing is installed and nothing is written.
//
// The dump is {"frame", "w", "h", "root"}: "frame" counts the frames shown so far, so that a
// reader can tell a dump drawn after its input from an older one, and a scene that stays the
// same from one frame to the next. Each item is {"type", "name", "x", "y", "w", "h", "enabled",
// "focus", "children"} in window coordinates, with "text", "placeholder", "checked", "highlighted",
// "current", "visualFocus", "contentWidth" (the width its text takes) where the item has such a
// property, and "cut": true on a text that is not shown whole (elided or wider than its room).
// Invisible items, items of opacity 0 and their children are left out. GUI thread only; a child of
// the window.
#pragma once

#include <QObject>
#include <QQuickWindow>
#include <QTimer>
#include <QString>

namespace quillbend::ui {

class SceneDump : public QObject {
 public:
  // Installs a dump on `window` when QUILLBEND_SCENE_DUMP is set.
  static void InstallFromEnvironment(QQuickWindow* window);

 private:
  SceneDump(QQuickWindow* window, QString path);
  void Write();

  QQuickWindow* window_;
  QString path_;
  QTimer timer_;
  long long frames_ = 0;
};

}  // namespace quillbend::ui
