// Age tests on points in time, at the 100-nanosecond resolution the stored times use.
#pragma once

#include <chrono>
#include <cstdint>
#include <ratio>

namespace quillbend::domain {

class DateTimeExtensions {
 public:
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

  // True when `time` lies strictly more than `age` before now (UTC).
  static bool IsOlderThan(std::chrono::system_clock::time_point time, Ticks age);
  // The same against a given `now`, for callers that inject their clock.
  static bool IsOlderThan(std::chrono::system_clock::time_point time, Ticks age,
                          std::chrono::system_clock::time_point now);
};

}  // namespace quillbend::domain
