/*
 * Checks how typed settings become Config rows of key, text value and type name, and how they are
 * read back. From picks the type name through GetTypeName and writes culture-independent text.
 * Map<T> reads a row back as T after checking its type name, while MapTyped chooses the parser
 * from the stored type name alone. Bad text raises ConfigFormatError, and a whole number out of
 * range raises ConfigOverflowError. A row of another type read through Map<T> raises
 * ConfigInvalidCastError.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "domain/config.h"

namespace quillbend::domain {
namespace {

using namespace std::chrono;

// Whole seconds only, since From drops fractions; this keeps the round trip below exact.
const DateTime kSample =
    DateTime{sys_days{year{2026} / 12 / 15}} + hours{17} + minutes{3} + seconds{45};

TEST(ConfigConversionTest, TypeNamesByValueType) {
  EXPECT_EQ(Config::GetTypeName(true), "bool");
  EXPECT_EQ(Config::GetTypeName(std::int32_t{1}), "int");
  EXPECT_EQ(Config::GetTypeName(std::int64_t{1}), "long");
  EXPECT_EQ(Config::GetTypeName(1.5f), "float");
  EXPECT_EQ(Config::GetTypeName(1.5), "double");
  // long double is stored under the name decimal.
  EXPECT_EQ(Config::GetTypeName(1.5L), "decimal");
  EXPECT_EQ(Config::GetTypeName(kSample), "datetime");
  EXPECT_EQ(Config::GetTypeName(std::string("x")), "string");
  // Types with no name of their own, such as nullopt or uint16_t, are filed as string.
  EXPECT_EQ(Config::GetTypeName(std::nullopt), "string");
  EXPECT_EQ(Config::GetTypeName(std::uint16_t{1}), "string");
}

TEST(ConfigConversionTest, StoredTextsAreCultureIndependent) {
  // Booleans are written capitalized, as True and False.
  EXPECT_EQ(Config::From("k", false), (Config{"k", "False", "bool"}));
  EXPECT_EQ(Config::From("k", true).Value, "True");
  EXPECT_EQ(Config::From("k", -42).Value, "-42");
  EXPECT_EQ(Config::From("k", 0.1).Value, "0.1");
  EXPECT_EQ(Config::From("k", std::string("a b")), (Config{"k", "a b", "string"}));
  // Fractions of a second are not written.
  EXPECT_EQ(Config::From("k", kSample + milliseconds{789}),
            (Config{"k", "2026-12-15T17:03:45Z", "datetime"}));
  // kZeroTime is written as the first instant of year 0001 in UTC.
  EXPECT_EQ(Config::From("k", kZeroTime).Value, "0001-01-01T00:00:00Z");
}

TEST(ConfigConversionTest, EveryTypeReadsBackWhatItWrote) {
  EXPECT_EQ(Config::Map<bool>(Config::From("k", false)), false);
  // The int minimum is spelled -2147483647 - 1 because 2147483648 alone does not fit in int.
  EXPECT_EQ(Config::Map<int>(Config::From("k", -2147483647 - 1)), -2147483647 - 1);
  EXPECT_EQ(Config::Map<std::int64_t>(Config::From("k", std::int64_t{9'000'000'000})),
            9'000'000'000);
  EXPECT_EQ(Config::Map<float>(Config::From("k", 0.1f)), 0.1f);
  EXPECT_EQ(Config::Map<double>(Config::From("k", 1e300)), 1e300);
  EXPECT_EQ(Config::Map<long double>(Config::From("k", 12.25L)), 12.25L);
  EXPECT_EQ(Config::Map<DateTime>(Config::From("k", kSample)), kSample);
  EXPECT_EQ(Config::Map<DateTime>(Config::From("k", kZeroTime)), kZeroTime);
  EXPECT_EQ(Config::Map<std::string>(Config::From("k", std::string(" x "))), " x ");

  // The values beyond the numbers.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Config::Map<double>(Config::From("k", kInf)), kInf);
  EXPECT_EQ(Config::Map<double>(Config::From("k", -kInf)), -kInf);
  EXPECT_EQ(Config::Map<float>(Config::From("k", std::numeric_limits<float>::infinity())),
            std::numeric_limits<float>::infinity());
  // NaN never equals itself, so isnan checks that it came back.
  EXPECT_TRUE(std::isnan(Config::Map<double>(Config::From("k", std::nan("")))));
  EXPECT_TRUE(std::isnan(Config::Map<float>(Config::From("k", std::nanf("")))));
}

TEST(ConfigConversionTest, ParsesTheFormsEachTypeAllows) {
  // Signs, blank padding and a thousands comma are accepted, and bool ignores case. decimal takes
  // a trailing minus, so 12.5- reads as -12.5. Rows typed String or anything come back as plain
  // strings, and a datetime may omit the Z.
  const struct {
    Config row;
    // Floating types saturate instead of overflowing. "1" with 400 zeros, times 1e-10, is 1e390,
    // past double's range, so it reads as infinity. "0." with 400 zeros then 1, times 1e10, is
    // 1e-391, so it reads as zero. For float, 1e39 is past its maximum, and 0.000001e-40 is 1e-46,
    // below its smallest value.
    Config::Typed expected;
  } cases[] = {
      {{"k", " +42 ", "int"}, std::int32_t{42}},
      {{"k", "-7", "long"}, std::int64_t{-7}},
      {{"k", " TRUE ", "bool"}, true},
      {{"k", "false", "bool"}, false},
      {{"k", "1,000.5", "double"}, 1000.5},
      {{"k", "-1.5e3", "double"}, -1500.0},
      {{"k", "2.5", "float"}, 2.5f},
      // Beyond the type's range: infinity, or zero when too small.
      {{"k", "1e400", "double"}, std::numeric_limits<double>::infinity()},
      {{"k", "-1.5e400", "double"}, -std::numeric_limits<double>::infinity()},
      {{"k", "1e-400", "double"}, 0.0},
      {{"k", "1" + std::string(400, '0') + "e-10", "double"},
       std::numeric_limits<double>::infinity()},
      {{"k", "0." + std::string(400, '0') + "1e10", "double"}, 0.0},
      {{"k", "1e39", "float"}, std::numeric_limits<float>::infinity()},
      {{"k", "0.000001e-40", "float"}, 0.0f},
      {{"k", " infinity ", "double"}, std::numeric_limits<double>::infinity()},
      {{"k", "-Infinity", "float"}, -std::numeric_limits<float>::infinity()},
      {{"k", "12.5-", "decimal"}, -12.5L},
      {{"k", "2026-12-15T17:03:45", "datetime"}, kSample},
      {{"k", "True", "String"}, std::string("True")},
      {{"k", "", "anything"}, std::string()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Config::MapTyped(c.row), c.expected) << c.row.ToString();
  }
}

TEST(ConfigConversionTest, RejectsTextsItsTypeDoesNotAllow) {
  // inf is refused although infinity is accepted. decimal refuses exponents and Infinity, and int
  // refuses fractions and empty text. 2147483648 and 9223372036854775808 are each one past the int
  // and long maximum, so they overflow. February 30 and hour 24 are format errors.
  const struct {
    Config row;
    const char* error;
  } cases[] = {
      {{"k", "yes", "bool"}, "format"},
      {{"k", "4x", "int"}, "format"},
      {{"k", "", "int"}, "format"},
      {{"k", "1.0", "int"}, "format"},
      {{"k", "2147483648", "int"}, "overflow"},
      {{"k", "9223372036854775808", "long"}, "overflow"},
      {{"k", "1e3", "decimal"}, "format"},
      {{"k", "abc", "double"}, "format"},
      {{"k", "inf", "double"}, "format"},
      {{"k", "Infinity", "decimal"}, "format"},
      {{"k", "12/15/2026 5:03:45 PM", "datetime"}, "format"},
      {{"k", "2026-02-30T00:00:00Z", "datetime"}, "format"},
      {{"k", "2026-12-15T24:00:00Z", "datetime"}, "format"},
  };
  for (const auto& c : cases) {
    const std::string error = c.error;
    // A row that parses without throwing fails on its own. The overflow handler comes first so
    // that overflow is told apart from a format error.
    try {
      Config::MapTyped(c.row);
      ADD_FAILURE() << c.row.ToString() << " parsed";
    } catch (const ConfigOverflowError&) {
      EXPECT_EQ(error, "overflow") << c.row.ToString();
    } catch (const ConfigFormatError&) {
      EXPECT_EQ(error, "format") << c.row.ToString();
    }
  }
}

// Map<T> insists on the stored type name. A long row holding 1 is refused as int, and a string row
// holding True is refused as bool.
TEST(ConfigConversionTest, ValueOfAnotherTypeIsAnInvalidCast) {
  EXPECT_THROW(Config::Map<bool>(Config{"k", "True", "string"}), ConfigInvalidCastError);
  EXPECT_THROW(Config::Map<int>(Config{"k", "1", "long"}), ConfigInvalidCastError);
  EXPECT_EQ(Config::Map<std::string>(Config{"k", "True", "string"}), "True");
}

}  // namespace
}  // namespace quillbend::domain
