/*
 * Floors both points to whole 100-nanosecond ticks and compares the counts; the one-argument form
 * reads the system clock and passes it on.
 */
#include "domain/date_time_extensions.h"

namespace quillbend::domain {

bool DateTimeExtensions::IsOlderThan(std::chrono::system_clock::time_point time, Ticks age) {
  return IsOlderThan(time, age, std::chrono::system_clock::now());
}

bool DateTimeExtensions::IsOlderThan(std::chrono::system_clock::time_point time, Ticks age,
                                     std::chrono::system_clock::time_point now) {
  const auto ticks = [](std::chrono::system_clock::time_point t) {
    return std::chrono::floor<Ticks>(t.time_since_epoch()).count();
  };
  // The test is strict. With now at tick 100 and an age of 10 ticks, a time at tick 90 is not
  // older, but one at tick 89 is.
  return ticks(time) < ticks(now) - age.count();
}

}  // namespace quillbend::domain
