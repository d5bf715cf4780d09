// The palette: seventeen colours and their brushes under the sheet's names, readable by QML.
#include "ui/theme/palette.h"

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QMetaProperty>

namespace quillbend::ui {
namespace {

// One expected property: its name and its colour as a QRgb.
struct Expected {
  const char* name;
  QRgb argb;
};

// Order matters: the colours must be the class's first seventeen properties in this order,
// followed by their brushes in the same order.
constexpr Expected kSheet[] = {
    {"OceanBlue", 0xFF005C8D},    {"SkyBlue", 0xFF8CD1F4},      {"LicoriceBlack", 0xFF000000},
    {"LeadBlack2", 0xFF363636},   {"LeadBlack", 0xFF262626},    {"MercuryGrey", 0xFFEEEEEE},
    {"SnowWhite", 0xFFFFFFFF},    {"TealCrayon", 0xFF5FDFC8},   {"BlueCrayon", 0xFF0096FF},
    {"PurpleCrayon", 0xFF7981FE}, {"OrangeCrayon", 0xFFFF9400}, {"PinkCrayon", 0xFFFF85FE},
    {"RedCrayon", 0xFFFF2F91},    {"GreenCrayon", 0xFF00FA91},  {"LimeCrayon", 0xFFD4FB7A},
    {"TanCrayon", 0xFFFFD478},    {"PeachCrayon", 0xFFFF7E79},
};

TEST(PaletteTest, ColoursAndBrushesHaveTheSheetsNamesAndValuesInOrder) {
  const QObject* palette = Palette::Instance();
  const QMetaObject* meta = palette->metaObject();
  constexpr int kCount = sizeof(kSheet) / sizeof(kSheet[0]);
  // propertyOffset skips the properties inherited from QObject, so only Palette's own are counted:
  // one colour and one brush per entry.
  ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), 2 * kCount);
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(kSheet[i].name);
    const QMetaProperty colour = meta->property(meta->propertyOffset() + i);
    const QMetaProperty brush = meta->property(meta->propertyOffset() + kCount + i);
    EXPECT_STREQ(colour.name(), kSheet[i].name);
    EXPECT_EQ(std::string(brush.name()), std::string(kSheet[i].name) + "Brush");
    EXPECT_EQ(colour.read(palette).value<QColor>().rgba(), kSheet[i].argb);
    // Each brush reads back as a QColor with the same value as its colour.
    EXPECT_EQ(brush.read(palette).value<QColor>().rgba(), kSheet[i].argb);
    // Colours are constant properties, so QML never waits for a change notice.
    EXPECT_TRUE(colour.isConstant());
  }
}

TEST(PaletteTest, OneSharedObject) {
  // create, called with null engines, returns the same object as Instance.
  EXPECT_EQ(Palette::Instance(), Palette::create(nullptr, nullptr));
}

}  // namespace
}  // namespace quillbend::ui
