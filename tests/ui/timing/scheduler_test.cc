// The schedulers' queue: order of due entries, timers moving on by their period, changes
// replacing a schedule, cancelled delayed calls dropped; and the system scheduler running
// what is due at once on its own thread.
#include "ui/timing/scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

namespace quillbend::ui {
namespace {

using namespace std::chrono_literals;

TEST(TimerQueueTest, RunsDueEntriesInOrderAndRepeatsTimers) {
  TimerQueue queue;
  std::vector<std::string> log;
  Duration now{0};
  auto tick = queue.AddTimer([&] { log.push_back("tick@" + std::to_string(now.count())); });
  EXPECT_FALSE(queue.NextDue());  // not scheduled until changed
  queue.ChangeTimer(tick, now, 0ms, 10ms);
  std::stop_source cancelled;
  queue.AddDelayed(15ms, cancelled.get_token(), [&] { log.push_back("cancelled"); });
  queue.AddDelayed(15ms, {}, [&] { log.push_back("delayed@15"); });
  cancelled.request_stop();
  while (auto next = queue.NextDue()) {
    if (*next > 25ms) break;
    now = *next;
    if (auto run = queue.TakeDue(now)) run();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"tick@0", "tick@10", "delayed@15", "tick@20"}));

  // A change replaces the schedule; a zero period fires once.
  queue.ChangeTimer(tick, 25ms, 5ms, 0ms);
  log.clear();
  while (auto next = queue.NextDue()) {
    now = *next;
    if (auto run = queue.TakeDue(now)) run();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"tick@30"}));
  EXPECT_FALSE(queue.NextDue());
}

TEST(SystemSchedulerTest, RunsWhatIsDueAtOnceOnItsOwnThread) {
  SystemScheduler scheduler;
  std::promise<std::thread::id> ticked;
  auto timer = scheduler.CreateTimer([&, once = std::make_shared<std::atomic<bool>>()] {
    if (!once->exchange(true)) ticked.set_value(std::this_thread::get_id());
  });
  timer->Change(0ms, 1h);
  auto tick_thread = ticked.get_future();
  ASSERT_EQ(tick_thread.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(tick_thread.get() != std::this_thread::get_id());

  // Of two calls due at once the first scheduled runs first, unless it was cancelled.
  std::stop_source cancelled;
  std::atomic<bool> cancelled_ran{false};
  std::promise<void> second;
  // Both are queued while the scheduler's thread is busy, so neither is taken before the
  // cancel.
  std::promise<void> release;
  scheduler.After(0ms, {}, [busy = release.get_future().share()] { busy.wait(); });
  scheduler.After(0ms, cancelled.get_token(), [&] { cancelled_ran = true; });
  cancelled.request_stop();
  scheduler.After(0ms, {}, [&] { second.set_value(); });
  release.set_value();
  ASSERT_EQ(second.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(cancelled_ran);
}

}  // namespace
}  // namespace quillbend::ui
