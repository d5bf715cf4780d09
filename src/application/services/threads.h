// The main-thread dispatcher and the process-wide thread pool.
//
// The window registers its thread's context once (Threads::Main::Set); afterwards any thread
// can run work there synchronously (Invoke) or post it (InvokeAsync). Work queued with
// InvokeOrQueue before registration runs, in order, when RunQueued is called on the main
// thread.
#pragma once

#include <functional>
#include <future>
#include <memory>

namespace quillbend::application {

// A thread's dispatcher, as the UI toolkit provides it for its thread.
class IMainContext {
 public:
  virtual ~IMainContext() = default;
  // Runs `action` on the context's thread and waits; inline when already on that thread.
  virtual void Send(const std::function<void()>& action) = 0;
  // Queues `action` to run on the context's thread and returns at once.
  virtual void Post(std::function<void()> action) = 0;
};

namespace Threads {

// The calling thread's own context (null when it has none), which Main::Set registers.
void SetCurrentContext(std::shared_ptr<IMainContext> context);
std::shared_ptr<IMainContext> CurrentContext();

class Main {
 public:
  // Registers the calling thread's context. False when another thread is registering at this
  // moment or the calling thread has no context; throws std::logic_error
  // "Main thread was already set. Call it exactly once." after a successful registration.
  static bool Set();
  static void RunQueued();
  static std::future<void> InvokeAsync(std::function<void()> action);
  // Runs at once (Invoke) when registered; otherwise queues for RunQueued. Never loses or
  // reorders an action.
  static void InvokeOrQueue(std::function<void()> action);
  static void Invoke(const std::function<void()>& action);
  template <typename T>
  static T Invoke(const std::function<T()>& function) {
    T result{};
    Invoke([&] { result = function(); });
    return result;
  }
  // Throws std::logic_error "Call Main.Set exactly once from the main thread first".
  static void EnsureSet();

  // Tests only: back to the unregistered state.
  static void ResetForTesting();
};

}  // namespace Threads

// The one process-wide pool. Its threads never hold up the end of the process.
class ThreadPool {
 public:
  static void Post(std::function<void()> work);
};

}  // namespace quillbend::application
