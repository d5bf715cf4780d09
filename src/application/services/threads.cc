#include "application/services/threads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quillbend::application {
namespace {

thread_local std::shared_ptr<IMainContext> current_context;

// The dispatcher's state. `queue_mutex` guards the context, the pending queue and `drained`
// together, so that an action is either queued or run directly, never both or neither.
struct MainState {
  std::mutex registration;  // only ever try-locked
  std::mutex queue_mutex;
  std::shared_ptr<IMainContext> context;
  std::deque<std::function<void()>> pending;
  // True once registration found the queue empty or RunQueued emptied it. Until then new
  // actions queue behind the ones already waiting, keeping their order.
  bool drained = false;
};

MainState& State() {
  static MainState state;
  return state;
}

std::shared_ptr<IMainContext> RegisteredContext() {
  MainState& s = State();
  std::lock_guard lock(s.queue_mutex);
  return s.context;
}

}  // namespace

namespace Threads {

void SetCurrentContext(std::shared_ptr<IMainContext> context) {
  current_context = std::move(context);
}

std::shared_ptr<IMainContext> CurrentContext() { return current_context; }

bool Main::Set() {
  MainState& s = State();
  std::unique_lock registration(s.registration, std::try_to_lock);
  if (!registration.owns_lock()) return false;
  std::lock_guard lock(s.queue_mutex);
  if (s.context) throw std::logic_error("Main thread was already set. Call it exactly once.");
  if (!current_context) return false;
  s.context = current_context;
  s.drained = s.pending.empty();
  return true;
}

void Main::RunQueued() {
  EnsureSet();  // before taking anything off the queue, so nothing is dropped
  MainState& s = State();
  std::exception_ptr first_error;
  for (;;) {
    std::function<void()> action;
    {
      std::lock_guard lock(s.queue_mutex);
      if (s.pending.empty()) {
        s.drained = true;
        break;
      }
      action = std::move(s.pending.front());
      s.pending.pop_front();
    }
    // A failing action must not strand the ones behind it.
    try {
      Invoke(action);
    } catch (...) {
      if (!first_error) first_error = std::current_exception();
    }
  }
  if (first_error) std::rethrow_exception(first_error);
}

std::future<void> Main::InvokeAsync(std::function<void()> action) {
  EnsureSet();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> result = done->get_future();
  // The future completes also when the action throws (with its exception) and, should the
  // context drop the work unrun, with a broken promise: it never stays pending.
  RegisteredContext()->Post([action = std::move(action), done] {
    try {
      action();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  return result;
}

void Main::InvokeOrQueue(std::function<void()> action) {
  MainState& s = State();
  std::shared_ptr<IMainContext> context;
  {
    std::lock_guard lock(s.queue_mutex);
    if (!s.context || !s.drained) {
      s.pending.push_back(std::move(action));
      return;
    }
    context = s.context;
  }
  context->Send(action);
}

void Main::Invoke(const std::function<void()>& action) {
  EnsureSet();
  RegisteredContext()->Send(action);
}

void Main::EnsureSet() {
  if (!RegisteredContext()) {
    throw std::logic_error("Call Main.Set exactly once from the main thread first");
  }
}

void Main::ResetForTesting() {
  MainState& s = State();
  std::lock_guard lock(s.queue_mutex);
  s.context.reset();
  s.pending.clear();
  s.drained = false;
}

}  // namespace Threads

namespace {

// Workers are detached and the state is never destroyed, so that a worker blocked in a wait
// or still running at exit neither holds up the end of the process nor touches a destroyed
// object. Threads are added while every worker is busy (work may block waiting on other
// work), up to a cap.
class Pool {
 public:
  void Post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    if (idle_ > queue_.size() - 1 || threads_ >= kMaxThreads) {
      ready_.notify_one();
      return;
    }
    ++threads_;
    std::thread([this] { Work(); }).detach();
  }

 private:
  static constexpr size_t kMaxThreads = 64;

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        work();
      } catch (...) {
        // Work items report their own failures; one that escapes must not end the process.
      }
      work = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  size_t idle_ = 0;
  size_t threads_ = 0;
};

}  // namespace

void ThreadPool::Post(std::function<void()> work) {
  static Pool* const pool = new Pool();  // never destroyed, see Pool
  pool->Post(std::move(work));
}

}  // namespace quillbend::application
