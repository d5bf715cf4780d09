// Folds a burst of reload requests (the start-up sync announces every browser and profile
// one by one) into as few loads as keep the result current, and keeps loads that overlap
// anyway from refilling a list with an older read than the one it shows.
//
// CoalescedLoad::Request asks for one run of the load on the thread pool. A request while a run
// is queued and has not begun is absorbed by that run, which reads after it. A request while a
// run is under way queues one more run after it, since the running one may have read before
// the change behind the request. Runs never overlap, and the last run begins after the last
// request: a burst costs at most two loads and ends as its last event's load would.
// Callable from any thread; the state is shared with queued runs, which may outlive the owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "application/services/threads.h"

namespace quillbend::ui {

class CoalescedLoad {
 public:
  using Executor = std::function<void(std::function<void()>)>;

  // `load` runs on `executor` (the thread pool unless a test hands its own); what it throws
  // goes to `on_error`, and later requests run it again all the same.
  CoalescedLoad(std::function<void()> load, std::function<void(std::exception_ptr)> on_error,
                Executor executor = &application::ThreadPool::Post)
      : state_(std::make_shared<State>(std::move(load), std::move(on_error), std::move(executor))) {
  }
  CoalescedLoad(const CoalescedLoad&) = delete;
  CoalescedLoad& operator=(const CoalescedLoad&) = delete;

  void Request() { State::Request(state_); }

  // True while no run is queued or under way.
  bool Idle() const {
    std::lock_guard lock(state_->mutex);
    return state_->phase == Phase::kIdle;
  }

 private:
  enum class Phase { kIdle, kQueued, kRunning, kRunningStale };

  struct State {
    State(std::function<void()> l, std::function<void(std::exception_ptr)> e, Executor x)
        : load(std::move(l)), on_error(std::move(e)), executor(std::move(x)) {}

    static void Request(const std::shared_ptr<State>& self) {
      {
        std::lock_guard lock(self->mutex);
        switch (self->phase) {
          case Phase::kIdle:
            self->phase = Phase::kQueued;
            break;
          case Phase::kQueued:  // that run has not read yet
          case Phase::kRunningStale:
            return;
          case Phase::kRunning:
            self->phase = Phase::kRunningStale;
            return;
        }
      }
      self->executor([self] { Run(self); });
    }

    static void Run(const std::shared_ptr<State>& self) {
      {
        std::lock_guard lock(self->mutex);
        self->phase = Phase::kRunning;
      }
      try {
        self->load();
      } catch (...) {
        self->on_error(std::current_exception());
      }
      {
        std::lock_guard lock(self->mutex);
        if (self->phase == Phase::kRunning) {
          self->phase = Phase::kIdle;
          return;
        }
        self->phase = Phase::kQueued;
      }
      self->executor([self] { Run(self); });
    }

    std::function<void()> load;
    std::function<void(std::exception_ptr)> on_error;
    Executor executor;
    std::mutex mutex;
    Phase phase = Phase::kIdle;
  };

  std::shared_ptr<State> state_;
};

// Orders the refills of loads that may overlap: a load takes a ticket before it reads, and its
// refill is admitted only when no load that began later has refilled already, so the list
// never goes back to an older read. Begin is callable from any thread; Admit only from the
// thread that refills.
class RefillOrder {
 public:
  std::uint64_t Begin() { return ++begun_; }
  bool Admit(std::uint64_t ticket) {
    if (ticket <= admitted_) return false;
    admitted_ = ticket;
    return true;
  }

 private:
  std::atomic<std::uint64_t> begun_{0};
  std::uint64_t admitted_ = 0;
};

}  // namespace quillbend::ui
