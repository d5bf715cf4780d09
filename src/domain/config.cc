#include "domain/config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "domain/ascii.h"

namespace quillbend::domain {
namespace {

[[noreturn]] void ThrowFormat(std::string_view text) {
  throw ConfigFormatError("The input string '" + std::string(text) +
                          "' was not in a correct format.");
}

// Blanks around and one leading sign allowed.
template <typename Int>
Int ParseInteger(std::string_view text) {
  std::string_view digits = ascii::Trim(text);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    ThrowFormat(text);
  }
  const std::string signed_digits = (negative ? "-" : "") + std::string(digits);
  Int value{};
  const auto [end, error] =
      std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    throw ConfigOverflowError("Value was either too large or too small for " +
                              std::string(sizeof(Int) == 4 ? "an Int32." : "an Int64."));
  }
  if (error != std::errc() || end != signed_digits.data() + signed_digits.size()) {
    ThrowFormat(text);
  }
  return value;
}

// The power of ten of the first significant digit of an unsigned decimal number text, its
// exponent included ("12.5e3": 4); far beyond every floating-point range it saturates.
long long LeadingPower(std::string_view number) {
  constexpr long long kFar = 1'000'000'000;
  const size_t e = number.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      digits.remove_prefix(1);
    }
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), kFar);
    if (negative) exponent = -exponent;
  }
  const std::string_view mantissa = number.substr(0, e);
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return -kFar;  // zero
  const long long position = first < point ? static_cast<long long>(point - first) - 1
                                           : -static_cast<long long>(first - point);
  return position + exponent;
}

// Blanks around, a sign, a decimal point and ',' group separators; an exponent unless
// `decimal` (which also allows the sign at the end). A number beyond the type's range is
// infinity (too large) or zero (too small), except that a too large decimal is an overflow;
// "Infinity" and "NaN" in any letter case are read unless `decimal`.
template <typename Float>
Float ParseFloat(std::string_view text, bool decimal) {
  std::string_view trimmed = ascii::Trim(text);
  std::string number;
  bool negative = false;
  if (!trimmed.empty() && (trimmed.front() == '+' || trimmed.front() == '-')) {
    negative = trimmed.front() == '-';
    trimmed.remove_prefix(1);
  } else if (decimal && !trimmed.empty() && (trimmed.back() == '+' || trimmed.back() == '-')) {
    negative = trimmed.back() == '-';
    trimmed.remove_suffix(1);
  }
  if (!decimal && ascii::EqualsIgnoringCase(trimmed, "Infinity")) {
    return negative ? -std::numeric_limits<Float>::infinity()
                    : std::numeric_limits<Float>::infinity();
  }
  if (!decimal && ascii::EqualsIgnoringCase(trimmed, "NaN"))
    return std::numeric_limits<Float>::quiet_NaN();
  for (char c : trimmed) {
    if (c == ',') continue;
    const bool allowed = (c >= '0' && c <= '9') || c == '.' ||
                         (!decimal && (c == 'e' || c == 'E' || c == '+' || c == '-'));
    if (!allowed) ThrowFormat(text);
    number += c;
  }
  if (number.empty() ||
      !std::any_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    ThrowFormat(text);
  }
  const long long leading_power = LeadingPower(number);
  if (negative) number.insert(number.begin(), '-');
  Float value{};
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  const bool whole = end == number.data() + number.size();
  if (error == std::errc::result_out_of_range && whole) {
    if (leading_power < 0) return negative ? -Float{0} : Float{0};
    if (decimal) {
      throw ConfigOverflowError("Value was either too large or too small for a Decimal.");
    }
    return negative ? -std::numeric_limits<Float>::infinity()
                    : std::numeric_limits<Float>::infinity();
  }
  if (error != std::errc() || !whole) ThrowFormat(text);
  return value;
}

// The shortest text that reads back as the same value; "Infinity", "-Infinity" and "NaN"
// for the values beyond the numbers.
template <typename Float>
std::string ShortestText(Float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

std::string Config::FormatNumber(double value) { return ShortestText(value); }
std::string Config::FormatNumber(float value) { return ShortestText(value); }
std::string Config::FormatNumber(long double value) { return ShortestText(value); }

std::string Config::FormatDateTime(DateTime time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<seconds>(time - day)};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return buffer;
}

std::optional<DateTime> Config::ParseDateTime(std::string_view text) {
  using namespace std::chrono;
  text = ascii::Trim(text);
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  // yyyy-MM-ddTHH:mm:ss
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const auto field = [&](size_t at, size_t length) -> std::optional<int> {
    int value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + length, value);
    if (error != std::errc() || end != first + length || *first == '-' || *first == '+') {
      return std::nullopt;
    }
    return value;
  };
  const auto y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2),
             mi = field(14, 2), s = field(17, 2);
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)},
                            day{static_cast<unsigned>(*d)}};
  if (!date.ok() || *y < 1) return std::nullopt;
  return DateTime{sys_days{date}} + hours{*h} + minutes{*mi} + seconds{*s};
}

std::string Config::TypeNameOf(const Typed& value) {
  return std::visit([](const auto& v) { return GetTypeName(v); }, value);
}

Config::Typed Config::MapTyped(const Config& row) {
  const std::string& type = row.Type;
  const std::string& text = row.Value;
  if (type == "int") return ParseInteger<std::int32_t>(text);
  if (type == "long") return ParseInteger<std::int64_t>(text);
  if (type == "float") return ParseFloat<float>(text, false);
  if (type == "double") return ParseFloat<double>(text, false);
  if (type == "decimal") return ParseFloat<long double>(text, true);
  if (type == "bool") {
    const std::string_view trimmed = ascii::Trim(text);
    if (ascii::EqualsIgnoringCase(trimmed, "true")) return true;
    if (ascii::EqualsIgnoringCase(trimmed, "false")) return false;
    throw ConfigFormatError("String '" + text + "' was not recognized as a valid Boolean.");
  }
  if (type == "datetime") {
    if (auto time = ParseDateTime(text)) return *time;
    throw ConfigFormatError("String '" + text + "' was not recognized as a valid DateTime.");
  }
  return text;
}

}  // namespace quillbend::domain
