// A scheduler on a clock that only moves when the test says so. Due callbacks run on the
// test's thread inside Advance, in the order they fall due; every timer tick is logged with
// the clock's time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "ui/timing/scheduler.h"

namespace quillbend::fakes {

class ManualScheduler final : public ui::IScheduler {
 public:
  std::unique_ptr<ui::ITimer> CreateTimer(std::function<void()> tick) override {
    std::lock_guard lock(mutex_);
    auto id = queue_.AddTimer([this, tick = std::move(tick)] {
      {
        std::lock_guard tick_lock(mutex_);
        ticks_.push_back(now_);
      }
      tick();
    });
    return std::make_unique<Timer>(*this, id);
  }

  void After(ui::Duration delay, std::stop_token stop, std::function<void()> then) override {
    {
      std::lock_guard lock(mutex_);
      queue_.AddDelayed(now_ + delay, std::move(stop), std::move(then));
      ++delays_;
    }
    changed_.notify_all();
  }

  // Moves the clock on by `span`, running what falls due on the way.
  void Advance(ui::Duration span) {
    std::unique_lock lock(mutex_);
    const ui::Duration target = now_ + span;
    for (;;) {
      std::optional<ui::Duration> next = queue_.NextDue();
      if (!next || *next > target) break;
      now_ = std::max(now_, *next);
      std::function<void()> run = queue_.TakeDue(now_);
      if (!run) continue;
      lock.unlock();
      run();
      lock.lock();
    }
    now_ = target;
  }

  // Waits until `count` delayed calls have been asked for in all (work on other threads asks).
  bool WaitForDelays(int count, ui::Duration patience = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return delays_ >= count; });
  }

  // The clock's times of the ticks so far, in milliseconds.
  std::vector<long> TickMillis() {
    std::lock_guard lock(mutex_);
    std::vector<long> millis;
    for (ui::Duration t : ticks_) millis.push_back(static_cast<long>(t.count()));
    return millis;
  }

 private:
  class Timer final : public ui::ITimer {
   public:
    Timer(ManualScheduler& owner, ui::TimerQueue::Id id) : owner_(owner), id_(id) {}
    ~Timer() override {
      std::lock_guard lock(owner_.mutex_);
      owner_.queue_.RemoveTimer(id_);
    }
    void Change(ui::Duration due, ui::Duration period) override {
      std::lock_guard lock(owner_.mutex_);
      owner_.queue_.ChangeTimer(id_, owner_.now_, due, period);
    }

   private:
    ManualScheduler& owner_;
    ui::TimerQueue::Id id_;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  ui::TimerQueue queue_;
  ui::Duration now_{0};
  std::vector<ui::Duration> ticks_;
  int delays_ = 0;
};

}  // namespace quillbend::fakes
