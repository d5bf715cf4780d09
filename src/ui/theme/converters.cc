#include "ui/theme/converters.h"

#include <algorithm>
#include <functional>

namespace quillbend::ui {
namespace {

bool IsTrueBoolean(const QVariant& value) {
  return value.metaType().id() == QMetaType::Bool && value.toBool();
}

// The one test for a true boolean that every conversion shares.
const std::function<bool(const QVariant&)>& AnyTrueTest() {
  static const std::function<bool(const QVariant&)> test = IsTrueBoolean;
  return test;
}

}  // namespace

std::optional<BlurEffect> AnyBooleanTrueToBlurEffectConverter::ConvertValues(
    const QVariantList& values) const {
  if (std::none_of(values.begin(), values.end(), AnyTrueTest())) return std::nullopt;
  return BlurEffect{radius_};
}

QVariant AnyBooleanTrueToBlurEffectConverter::Convert(const QVariantList& values) const {
  std::optional<BlurEffect> blur = ConvertValues(values);
  return blur ? QVariant::fromValue(*blur) : QVariant();
}

double BoolToOpacityConverter::Convert(const QVariant& value) const {
  return IsTrueBoolean(value) ? 0.0 : 1.0;
}

QVariant BoolToOpacityConverter::ConvertBack(const QVariant&) const { throw NotSupportedError(); }

}  // namespace quillbend::ui
