// The two converters of the list views: a blur while any bound flag is true (the add form
// open over a list), and an opacity that hides a column while a flag is true. Usable from C++
// and, through their invokable Convert, from QML. Neither keeps state that changes after
// creation.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <stdexcept>

namespace quillbend::ui {

// The blur a view applies; QML reads its Radius.
struct BlurEffect {
  Q_GADGET
  Q_PROPERTY(double Radius MEMBER Radius)

 public:
  double Radius = 0;
  bool operator==(const BlurEffect&) const = default;
};

// A conversion that only works one way.
class NotSupportedError : public std::logic_error {
 public:
  NotSupportedError() : std::logic_error("Specified method is not supported.") {}
};

class AnyBooleanTrueToBlurEffectConverter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double Radius READ Radius WRITE SetRadius)

 public:
  explicit AnyBooleanTrueToBlurEffectConverter(QObject* parent = nullptr) : QObject(parent) {}

  double Radius() const { return radius_; }
  void SetRadius(double radius) { radius_ = radius; }

  // A new blur of Radius when any value is the boolean true (a text "true" is no boolean);
  // nothing (the target keeps its default, no effect) otherwise.
  std::optional<BlurEffect> ConvertValues(const QVariantList& values) const;
  // The same for QML: a BlurEffect, or undefined.
  Q_INVOKABLE QVariant Convert(const QVariantList& values) const;

 private:
  double radius_ = 0;
};

class BoolToOpacityConverter : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit BoolToOpacityConverter(QObject* parent = nullptr) : QObject(parent) {}

  // 0.0 for the boolean true; 1.0 for anything else (false, no value, another type).
  Q_INVOKABLE double Convert(const QVariant& value) const;
  // Throws NotSupportedError.
  [[noreturn]] QVariant ConvertBack(const QVariant& value) const;
};

}  // namespace quillbend::ui
