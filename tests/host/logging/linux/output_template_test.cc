// Rendering of the log templates: local time with its offset, three-letter levels, the message
// as given, the attached error. The time zone is fixed per case through TZ.
#include "host/logging/output_template.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include <gtest/gtest.h>

#include <ostream>

#include "host/logging/logger_factory_setup.h"

namespace quillbend::host {
namespace {

using namespace std::chrono;

spdlog::log_clock::time_point Utc(year_month_day day, hours h, minutes m, seconds s,
                                  milliseconds ms) {
  return sys_days(day) + h + m + s + ms;
}

std::string Format(std::string_view tpl, const spdlog::details::log_msg& msg) {
  OutputTemplateFormatter formatter(tpl);
  spdlog::memory_buf_t buf;
  formatter.format(msg, buf);
  return fmt::to_string(buf);
}

struct TemplateCase {
  const char* name;
  const char* tz;
  const char* tpl;
  spdlog::log_clock::time_point time;
  spdlog::level::level_enum level;
  const char* message;
  const char* error;  // null: no error attached
  const char* expected;
  friend void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }
};

class OutputTemplateTest : public ::testing::TestWithParam<TemplateCase> {
 protected:
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_P(OutputTemplateTest, RendersEntry) {
  const TemplateCase& c = GetParam();
  setenv("TZ", c.tz, 1);
  tzset();
  spdlog::details::log_msg msg(c.time, spdlog::source_loc{}, "Quillbend", c.level, c.message);
  std::exception_ptr error;
  if (c.error != nullptr) error = std::make_exception_ptr(std::runtime_error(c.error));
  OutputTemplateFormatter::ScopedError scoped(error);
  EXPECT_EQ(Format(c.tpl, msg), c.expected);
}

const auto kMorning = Utc(2026y / 3 / 4, 5h, 6min, 7s, 89ms);

INSTANTIATE_TEST_SUITE_P(
    Templates, OutputTemplateTest,
    ::testing::Values(
        TemplateCase{"FileEastOfUtc", "XYZ-05:30", LoggerFactorySetup::kFileTemplate, kMorning,
                     spdlog::level::info, "Opened https://x/{a}?b={{c}}", nullptr,
                     "2026-03-04 10:36:07.089 +05:30 [INF] Opened https://x/{a}?b={{c}}\n"},
        TemplateCase{"FileWestOfUtc", "ABC+03:00", LoggerFactorySetup::kFileTemplate, kMorning,
                     spdlog::level::warn, "w", nullptr, "2026-03-04 02:06:07.089 -03:00 [WRN] w\n"},
        TemplateCase{"FileLocalDateAfterMidnight", "XYZ-05:30", LoggerFactorySetup::kFileTemplate,
                     Utc(2026y / 12 / 31, 23h, 59min, 0s, 5ms), spdlog::level::debug, "d", nullptr,
                     "2027-01-01 05:29:00.005 +05:30 [DBG] d\n"},
        TemplateCase{"FileWithError", "UTC0", LoggerFactorySetup::kFileTemplate, kMorning,
                     spdlog::level::err, "Could not parse json message", "bad json",
                     "2026-03-04 05:06:07.089 +00:00 [ERR] Could not parse json message\n"
                     "bad json\n"},
        TemplateCase{"DebugOutput", "XYZ-05:30", LoggerFactorySetup::kDebugOutputTemplate, kMorning,
                     spdlog::level::critical, "c", nullptr, "[10:36:07 FTL] c\n"},
        TemplateCase{"DebugOutputTrace", "UTC0", LoggerFactorySetup::kDebugOutputTemplate, kMorning,
                     spdlog::level::trace, "t", nullptr, "[05:06:07 VRB] t\n"},
        TemplateCase{"UnknownFieldsAndLongLevel", "UTC0", "{Level} {Other:x} {Message}", kMorning,
                     spdlog::level::info, "m", nullptr, "Information {Other:x} m"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OutputTemplateErrorTest, ErrorIsOnlyAttachedWithinItsScope) {
  spdlog::details::log_msg msg(kMorning, spdlog::source_loc{}, "Quillbend", spdlog::level::err,
                               "m");
  {
    auto error = std::make_exception_ptr(std::runtime_error("inner"));
    OutputTemplateFormatter::ScopedError scoped(error);
  }
  EXPECT_EQ(Format("{Message}|{Exception}", msg), "m|");
}

}  // namespace
}  // namespace quillbend::host
