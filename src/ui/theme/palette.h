// The window's palette: seventeen named colours and, under the colour's name followed by
// "Brush", the solid brush of each (in QML a brush of one colour is that colour). The same
// values serve the dark and the light theme. One shared, immutable object, which QML reads as
// the singleton Palette.
//
// Any thread may read it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <array>
#include <cstdint>

class QJSEngine;
class QQmlEngine;

namespace quillbend::ui {

struct PaletteColor {
  const char* Name;
  std::uint32_t Argb;
};

// The colours in the sheet's order.
inline constexpr std::array<PaletteColor, 17> kPaletteColors = {{
    {"OceanBlue", 0xFF005C8D},
    {"SkyBlue", 0xFF8CD1F4},
    {"LicoriceBlack", 0xFF000000},
    {"LeadBlack2", 0xFF363636},
    {"LeadBlack", 0xFF262626},
    {"MercuryGrey", 0xFFEEEEEE},
    {"SnowWhite", 0xFFFFFFFF},
    {"TealCrayon", 0xFF5FDFC8},
    {"BlueCrayon", 0xFF0096FF},
    {"PurpleCrayon", 0xFF7981FE},
    {"OrangeCrayon", 0xFFFF9400},
    {"PinkCrayon", 0xFFFF85FE},
    {"RedCrayon", 0xFFFF2F91},
    {"GreenCrayon", 0xFF00FA91},
    {"LimeCrayon", 0xFFD4FB7A},
    {"TanCrayon", 0xFFFFD478},
    {"PeachCrayon", 0xFFFF7E79},
}};

class Palette : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor OceanBlue READ OceanBlue CONSTANT)
  Q_PROPERTY(QColor SkyBlue READ SkyBlue CONSTANT)
  Q_PROPERTY(QColor LicoriceBlack READ LicoriceBlack CONSTANT)
  Q_PROPERTY(QColor LeadBlack2 READ LeadBlack2 CONSTANT)
  Q_PROPERTY(QColor LeadBlack READ LeadBlack CONSTANT)
  Q_PROPERTY(QColor MercuryGrey READ MercuryGrey CONSTANT)
  Q_PROPERTY(QColor SnowWhite READ SnowWhite CONSTANT)
  Q_PROPERTY(QColor TealCrayon READ TealCrayon CONSTANT)
  Q_PROPERTY(QColor BlueCrayon READ BlueCrayon CONSTANT)
  Q_PROPERTY(QColor PurpleCrayon READ PurpleCrayon CONSTANT)
  Q_PROPERTY(QColor OrangeCrayon READ OrangeCrayon CONSTANT)
  Q_PROPERTY(QColor PinkCrayon READ PinkCrayon CONSTANT)
  Q_PROPERTY(QColor RedCrayon READ RedCrayon CONSTANT)
  Q_PROPERTY(QColor GreenCrayon READ GreenCrayon CONSTANT)
  Q_PROPERTY(QColor LimeCrayon READ LimeCrayon CONSTANT)
  Q_PROPERTY(QColor TanCrayon READ TanCrayon CONSTANT)
  Q_PROPERTY(QColor PeachCrayon READ PeachCrayon CONSTANT)
  Q_PROPERTY(QColor OceanBlueBrush READ OceanBlue CONSTANT)
  Q_PROPERTY(QColor SkyBlueBrush READ SkyBlue CONSTANT)
  Q_PROPERTY(QColor LicoriceBlackBrush READ LicoriceBlack CONSTANT)
  Q_PROPERTY(QColor LeadBlack2Brush READ LeadBlack2 CONSTANT)
  Q_PROPERTY(QColor LeadBlackBrush READ LeadBlack CONSTANT)
  Q_PROPERTY(QColor MercuryGreyBrush READ MercuryGrey CONSTANT)
  Q_PROPERTY(QColor SnowWhiteBrush READ SnowWhite CONSTANT)
  Q_PROPERTY(QColor TealCrayonBrush READ TealCrayon CONSTANT)
  Q_PROPERTY(QColor BlueCrayonBrush READ BlueCrayon CONSTANT)
  Q_PROPERTY(QColor PurpleCrayonBrush READ PurpleCrayon CONSTANT)
  Q_PROPERTY(QColor OrangeCrayonBrush READ OrangeCrayon CONSTANT)
  Q_PROPERTY(QColor PinkCrayonBrush READ PinkCrayon CONSTANT)
  Q_PROPERTY(QColor RedCrayonBrush READ RedCrayon CONSTANT)
  Q_PROPERTY(QColor GreenCrayonBrush READ GreenCrayon CONSTANT)
  Q_PROPERTY(QColor LimeCrayonBrush READ LimeCrayon CONSTANT)
  Q_PROPERTY(QColor TanCrayonBrush READ TanCrayon CONSTANT)
  Q_PROPERTY(QColor PeachCrayonBrush READ PeachCrayon CONSTANT)

 public:
  static QColor OceanBlue() { return At(0); }
  static QColor SkyBlue() { return At(1); }
  static QColor LicoriceBlack() { return At(2); }
  static QColor LeadBlack2() { return At(3); }
  static QColor LeadBlack() { return At(4); }
  static QColor MercuryGrey() { return At(5); }
  static QColor SnowWhite() { return At(6); }
  static QColor TealCrayon() { return At(7); }
  static QColor BlueCrayon() { return At(8); }
  static QColor PurpleCrayon() { return At(9); }
  static QColor OrangeCrayon() { return At(10); }
  static QColor PinkCrayon() { return At(11); }
  static QColor RedCrayon() { return At(12); }
  static QColor GreenCrayon() { return At(13); }
  static QColor LimeCrayon() { return At(14); }
  static QColor TanCrayon() { return At(15); }
  static QColor PeachCrayon() { return At(16); }

  // The one shared palette; QML's singleton is this object and never deletes it.
  static Palette* Instance();
  static Palette* create(QQmlEngine* engine, QJSEngine* js_engine);

 private:
  Palette() = default;
  static QColor At(std::size_t i) { return QColor::fromRgba(kPaletteColors[i].Argb); }
};

}  // namespace quillbend::ui
