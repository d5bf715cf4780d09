// The list views' converters: a blur while any bound boolean is true, an opacity of 0 for true.
#include "ui/theme/converters.h"

#include <gtest/gtest.h>

namespace quillbend::ui {
namespace {

TEST(AnyBooleanTrueToBlurEffectConverterTest, BlursOnlyForATrueBoolean) {
  AnyBooleanTrueToBlurEffectConverter converter;
  // Radius 10 must come back unchanged on every blur.
  converter.SetRadius(10);
  struct Case {
    const char* name;
    QVariantList values;
    bool blurs;
  };
  // Only a real bool true blurs. The text "true", the number 1 and an invalid QVariant do not, and
  // neither does an empty list.
  const Case cases[] = {
      {"no inputs", {}, false},          {"all false", {false, false}, false},
      {"one true", {false, true}, true}, {"text true", {QString("true"), QString("True")}, false},
      {"number one", {1}, false},        {"no value", {QVariant()}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<BlurEffect> blur = converter.ConvertValues(c.values);
    QVariant for_qml = converter.Convert(c.values);
    ASSERT_EQ(blur.has_value(), c.blurs);
    // Convert, the QML-facing form, gives an invalid QVariant where ConvertValues gives no value,
    // and wraps the BlurEffect otherwise.
    ASSERT_EQ(for_qml.isValid(), c.blurs);
    if (c.blurs) {
      EXPECT_EQ(blur->Radius, 10);
      EXPECT_EQ(for_qml.value<BlurEffect>().Radius, 10);
    }
  }
}

TEST(BoolToOpacityConverterTest, HidesForTrueOnly) {
  BoolToOpacityConverter converter;
  EXPECT_EQ(converter.Convert(true), 0.0);
  EXPECT_EQ(converter.Convert(false), 1.0);
  EXPECT_EQ(converter.Convert(QVariant()), 1.0);
  // Opacity is 0 only for a bool true; an invalid value or the text "true" gives full opacity 1.
  EXPECT_EQ(converter.Convert(QString("true")), 1.0);
}

TEST(BoolToOpacityConverterTest, ConvertingBackIsNotSupported) {
  BoolToOpacityConverter converter;
  try {
    converter.ConvertBack(1.0);
    FAIL() << "expected an error";
  } catch (const NotSupportedError& e) {
    // ConvertBack always throws NotSupportedError with this fixed message.
    EXPECT_STREQ(e.what(), "Specified method is not supported.");
  }
}

}  // namespace
}  // namespace quillbend::ui
