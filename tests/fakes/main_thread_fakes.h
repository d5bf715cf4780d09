// A stand-in for the window's thread: a thread running a work loop, with an IMainContext
// registered as that thread's current context. Tests register it with Threads::Main::Set by
// running that call on the loop (Run).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "application/services/threads.h"

namespace quillbend::fakes {

class FakeMainThread {
 public:
  FakeMainThread();
  ~FakeMainThread();
  FakeMainThread(const FakeMainThread&) = delete;
  FakeMainThread& operator=(const FakeMainThread&) = delete;

  std::shared_ptr<application::IMainContext> Context() const;
  std::thread::id Id() const { return thread_.get_id(); }
  // Runs `action` on the loop and waits; its exception reaches the caller.
  void Run(const std::function<void()>& action);
  // Waits until everything posted so far has run.
  void Drain() {
    Run([] {});
  }

 private:
  class LoopContext;
  std::shared_ptr<LoopContext> context_;
  std::thread thread_;
};

}  // namespace quillbend::fakes
