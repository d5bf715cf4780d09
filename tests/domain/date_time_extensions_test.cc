#include "domain/date_time_extensions.h"

#include <gtest/gtest.h>

#include "domain/events/events.h"

namespace quillbend::domain {
namespace {

using std::chrono::hours;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using Clock = std::chrono::system_clock;

TEST(DateTimeExtensionsTest, IsOlderThanOnlyStrictlyBeyondTheAge) {
  const Clock::time_point now = Clock::time_point(seconds(1'800'000'000));
  const struct {
    const char* label;
    Clock::duration offset;
    bool expected;
  } cases[] = {
      {"future", seconds(1), false},
      {"now", Clock::duration::zero(), false},
      {"exactly the age", -seconds(10), false},
      {"one tick beyond", -seconds(10) - nanoseconds(100), true},
      {"well beyond", -seconds(11), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeExtensions::IsOlderThan(now + c.offset, seconds(10), now), c.expected)
        << c.label;
  }
}

TEST(DateTimeExtensionsTest, IsOlderThanUsesTheCurrentTime) {
  EXPECT_TRUE(DateTimeExtensions::IsOlderThan(Clock::now() - hours(1), seconds(10)));
  EXPECT_FALSE(DateTimeExtensions::IsOlderThan(Clock::now() + hours(1), seconds(10)));
}

TEST(DbEventReadyTest, InstanceIsSharedAndFresh) {
  const events::DbEvent::Ready& first = events::DbEvent::Ready::Instance();
  EXPECT_EQ(&first, &events::DbEvent::Ready::Instance());
  EXPECT_LE(first.Created, Clock::now());
  EXPECT_FALSE(first.IsExpired());
}

TEST(DbEventReadyTest, ExpiresTenSecondsAfterCreation) {
  EXPECT_FALSE(events::DbEvent::Ready(Clock::now() - seconds(5)).IsExpired());
  EXPECT_TRUE(events::DbEvent::Ready(Clock::now() - seconds(11)).IsExpired());
}

}  // namespace
}  // namespace quillbend::domain
