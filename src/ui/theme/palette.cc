#include "ui/theme/palette.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace quillbend::ui {

Palette* Palette::Instance() {
  static Palette* const palette = new Palette();  // shared with QML for the process's life
  return palette;
}

Palette* Palette::create(QQmlEngine*, QJSEngine*) {
  Palette* palette = Instance();
  QJSEngine::setObjectOwnership(palette, QJSEngine::CppOwnership);
  return palette;
}

}  // namespace quillbend::ui
