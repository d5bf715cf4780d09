/*
 * Keeps timers and delayed calls in a TimerQueue ordered by due time, and drives the queue from
 * one detached thread. CreateTimer, After and SystemTimer::Change edit the queue under the state's
 * mutex, and After and Change then wake the thread. The thread runs each due callback without the
 * lock and otherwise sleeps until the next due time. Each SystemTimer holds the shared state, and
 * its destructor removes its timer.
 */
#include "ui/timing/scheduler.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace quillbend::ui {

TimerQueue::Id TimerQueue::AddTimer(std::function<void()> tick) {
  Id id = next_id_++;
  timers_[id].tick = std::move(tick);
  return id;
}

void TimerQueue::RemoveTimer(Id id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // The pending entry goes too, so this timer's tick is no longer taken from the queue.
  if (it->second.scheduled) due_.erase(*it->second.scheduled);
  timers_.erase(it);
}

void TimerQueue::Schedule(Id id, Duration at) {
  Timer& timer = timers_.at(id);
  // A timer keeps at most one pending entry.
  if (timer.scheduled) due_.erase(*timer.scheduled);
  // The order counter makes keys unique and sorts entries due at the same time by when they were
  // scheduled.
  Key key{at, next_order_++};
  due_[key] = Entry{id, {}, timer.tick};
  timer.scheduled = key;
}

void TimerQueue::ChangeTimer(Id id, Duration now, Duration due, Duration period) {
  if (!timers_.contains(id)) return;
  timers_[id].period = period;
  Schedule(id, now + due);
}

void TimerQueue::AddDelayed(Duration at, std::stop_token stop, std::function<void()> then) {
  due_[Key{at, next_order_++}] = Entry{std::nullopt, std::move(stop), std::move(then)};
}

std::optional<Duration> TimerQueue::NextDue() const {
  if (due_.empty()) return std::nullopt;
  return due_.begin()->first.at;
}

std::function<void()> TimerQueue::TakeDue(Duration now) {
  while (!due_.empty() && due_.begin()->first.at <= now) {
    auto node = due_.extract(due_.begin());
    Entry& entry = node.mapped();
    if (!entry.timer) {
      // A cancelled delayed call is dropped, and the loop tries the next due entry.
      if (entry.stop.stop_requested()) continue;
      return std::move(entry.run);
    }
    Timer& timer = timers_.at(*entry.timer);
    timer.scheduled.reset();
    // The next tick counts from when this one was due, not from now. For example, a tick due at
    // 100 with period 50 is rescheduled at 150, even if it is taken at 120.
    if (timer.period > Duration::zero()) Schedule(*entry.timer, node.key().at + timer.period);
    return std::move(entry.run);
  }
  return nullptr;
}

struct SystemScheduler::State {
  using Clock = std::chrono::steady_clock;

  Duration Now() const { return std::chrono::duration_cast<Duration>(Clock::now() - start); }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (std::function<void()> run = queue.TakeDue(Now())) {
        // The lock is released while the callback runs, so the callback may create, change or drop
        // timers without deadlocking on the mutex.
        lock.unlock();
        try {
          run();
        } catch (...) {
          // A callback reports its own failures; the scheduler keeps running.
        }
        // The callback's captures are released before the lock is taken again.
        run = nullptr;
        lock.lock();
        continue;
      }
      if (std::optional<Duration> next = queue.NextDue()) {
        // Times are offsets from start. A notify from Change or After wakes the wait early, so the
        // queue is checked again.
        changed.wait_until(lock, start + *next);
      } else {
        changed.wait(lock);
      }
    }
  }

  const Clock::time_point start = Clock::now();
  std::mutex mutex;
  std::condition_variable changed;
  TimerQueue queue;
};

namespace {

class SystemTimer final : public ITimer {
 public:
  SystemTimer(std::shared_ptr<SystemScheduler::State> state, TimerQueue::Id id)
      : state_(std::move(state)), id_(id) {}
  ~SystemTimer() override {
    std::lock_guard lock(state_->mutex);
    state_->queue.RemoveTimer(id_);
  }
  void Change(Duration due, Duration period) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->queue.ChangeTimer(id_, state_->Now(), due, period);
    }
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<SystemScheduler::State> state_;
  TimerQueue::Id id_;
};

}  // namespace

SystemScheduler::SystemScheduler() : state_(std::make_shared<State>()) {
  // The thread keeps the state alive and is never joined, so it holds up nothing at exit.
  std::thread([state = state_] { state->Run(); }).detach();
}

std::unique_ptr<ITimer> SystemScheduler::CreateTimer(std::function<void()> tick) {
  std::lock_guard lock(state_->mutex);
  return std::make_unique<SystemTimer>(state_, state_->queue.AddTimer(std::move(tick)));
}

void SystemScheduler::After(Duration delay, std::stop_token stop, std::function<void()> then) {
  {
    std::lock_guard lock(state_->mutex);
    state_->queue.AddDelayed(state_->Now() + delay, std::move(stop), std::move(then));
  }
  state_->changed.notify_all();
}

std::shared_ptr<SystemScheduler> SystemScheduler::Shared() {
  static auto* const shared = new std::shared_ptr<SystemScheduler>(
      std::make_shared<SystemScheduler>());  // never destroyed: its thread outlives main
  return *shared;
}

}  // namespace quillbend::ui
