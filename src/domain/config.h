// One stored setting: a row of the "Config" table, and the conversions between a typed value
// and the row's texts. Stored texts are culture-independent: "True"/"False", decimal numbers
// with '.', and times as "yyyy-MM-ddTHH:mm:ssZ" (UTC, whole seconds).
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "domain/date_time_extensions.h"

namespace quillbend::domain {

// A point in time at the 100-nanosecond resolution of stored times.
using DateTime = std::chrono::time_point<std::chrono::system_clock, DateTimeExtensions::Ticks>;
// The zero time (the year 1 at midnight): a time setting that was never set.
inline constexpr DateTime kZeroTime{std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};

// A stored text that does not convert to the requested value (Config::Map).
class ConfigConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The text is not in the form its type requires.
class ConfigFormatError : public ConfigConversionError {
 public:
  using ConfigConversionError::ConfigConversionError;
};
// The number does not fit its type.
class ConfigOverflowError : public ConfigConversionError {
 public:
  using ConfigConversionError::ConfigConversionError;
};
// The row's type is not the requested one.
class ConfigInvalidCastError : public ConfigConversionError {
 public:
  using ConfigConversionError::ConfigConversionError;
};

struct Config {
  std::string Id;
  std::string Value;
  std::string Type;  // "bool", "int", "long", "float", "double", "decimal", "datetime", "string"

  bool operator==(const Config&) const = default;
  // "Config { Id = x, Value = y, Type = z }"
  std::string ToString() const {
    return "Config { Id = " + Id + ", Value = " + Value + ", Type = " + Type + " }";
  }

  // What a row parses to, by its Type; "decimal" is a long double.
  using Typed = std::variant<bool, std::int32_t, std::int64_t, float, double, long double, DateTime,
                             std::string>;

  // "bool", "int" (32-bit), "long" (64-bit), "float", "double", "decimal" (long double),
  // "datetime"; "string" for anything else and for an absent value.
  template <typename T>
  static std::string GetTypeName(const T& value);
  static std::string GetTypeName(std::nullopt_t) { return "string"; }

  // A row holding `value`'s stored text and type name. A value with no text form (neither a
  // number, a truth value, a time nor text) gives the empty text.
  template <typename T>
  static Config From(std::string id, const T& value);

  // Parses the row's Value by its Type. Throws ConfigFormatError, ConfigOverflowError, or
  // ConfigInvalidCastError when the parsed value is not a T.
  template <typename T>
  static T Map(const Config& row);
  static Typed MapTyped(const Config& row);

  static std::string FormatDateTime(DateTime time);
  // Only the form FormatDateTime writes (the trailing 'Z' may be missing).
  static std::optional<DateTime> ParseDateTime(std::string_view text);

 private:
  static std::string FormatNumber(double value);
  static std::string FormatNumber(float value);
  static std::string FormatNumber(long double value);
  static std::string TypeNameOf(const Typed& value);
};

template <typename T>
std::string Config::GetTypeName(const T&) {
  if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 4) {
    return "int";
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 8) {
    return "long";
  } else if constexpr (std::is_same_v<T, float>) {
    return "float";
  } else if constexpr (std::is_same_v<T, double>) {
    return "double";
  } else if constexpr (std::is_same_v<T, long double>) {
    return "decimal";
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return "datetime";
  } else {
    return "string";
  }
}

template <typename T>
Config Config::From(std::string id, const T& value) {
  std::string text;
  if constexpr (std::is_same_v<T, bool>) {
    text = value ? "True" : "False";
  } else if constexpr (std::is_integral_v<T>) {
    text = std::to_string(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    text = FormatNumber(value);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    text = FormatDateTime(value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    text = std::string(std::string_view(value));
  }
  return Config{std::move(id), std::move(text), GetTypeName(value)};
}

template <typename T>
T Config::Map(const Config& row) {
  Typed typed = MapTyped(row);
  if constexpr (std::is_same_v<T, int>) {
    if (auto* v = std::get_if<std::int32_t>(&typed)) return *v;
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, long long>) {
    if (auto* v = std::get_if<std::int64_t>(&typed)) return static_cast<T>(*v);
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, float> ||
                       std::is_same_v<T, double> || std::is_same_v<T, long double> ||
                       std::is_same_v<T, DateTime> || std::is_same_v<T, std::string>) {
    if (auto* v = std::get_if<T>(&typed)) return *v;
  }
  throw ConfigInvalidCastError("Invalid cast from '" + TypeNameOf(typed) + "' to '" +
                               GetTypeName(T{}) + "'.");
}

}  // namespace quillbend::domain
