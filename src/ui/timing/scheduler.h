// Periodic timers and delayed calls, behind a seam so that the window's timed behaviour (the
// settings view's registration checks) can be driven by a manual clock in tests.
//
// SystemScheduler runs on a background thread of its own that never holds up the end of the
// process; callbacks run on that thread and must hand longer work to the thread pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillbend::ui {

using Duration = std::chrono::milliseconds;

class ITimer {
 public:
  virtual ~ITimer() = default;
  // Fires first `due` from now, then every `period` (only once for a zero period); replaces
  // the earlier schedule.
  virtual void Change(Duration due, Duration period) = 0;
};

class IScheduler {
 public:
  virtual ~IScheduler() = default;
  // A timer that does not fire until Change. Dropping it stops it.
  virtual std::unique_ptr<ITimer> CreateTimer(std::function<void()> tick) = 0;
  // Calls `then` once `delay` has passed, unless `stop` was requested by then.
  virtual void After(Duration delay, std::stop_token stop, std::function<void()> then) = 0;
};

// The due timers and delayed calls of a scheduler, on a clock of the owner's choosing (times
// are offsets from its start). Not thread-safe: the owner locks.
class TimerQueue {
 public:
  using Id = std::uint64_t;

  Id AddTimer(std::function<void()> tick);
  void RemoveTimer(Id id);
  void ChangeTimer(Id id, Duration now, Duration due, Duration period);
  void AddDelayed(Duration at, std::stop_token stop, std::function<void()> then);

  // When the next entry is due; nothing when none is scheduled.
  std::optional<Duration> NextDue() const;
  // The earliest entry due at or before `now` (of two due at once, the one scheduled first),
  // with a timer moved on to its next period; null when none is due. A delayed call whose stop
  // was requested is dropped instead.
  std::function<void()> TakeDue(Duration now);

 private:
  struct Key {
    Duration at;
    std::uint64_t order;
    auto operator<=>(const Key&) const = default;
  };
  struct Entry {
    std::optional<Id> timer;  // null: a delayed call
    std::stop_token stop;
    std::function<void()> run;
  };
  struct Timer {
    std::function<void()> tick;
    Duration period{};
    std::optional<Key> scheduled;
  };

  void Schedule(Id id, Duration at);

  std::map<Key, Entry> due_;
  std::map<Id, Timer> timers_;
  std::uint64_t next_order_ = 0;
  Id next_id_ = 1;
};

// On the steady clock.
class SystemScheduler final : public IScheduler {
 public:
  SystemScheduler();
  std::unique_ptr<ITimer> CreateTimer(std::function<void()> tick) override;
  void After(Duration delay, std::stop_token stop, std::function<void()> then) override;

  // The scheduler of the process.
  static std::shared_ptr<SystemScheduler> Shared();

  struct State;  // the queue and its thread, shared with the timers

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillbend::ui
