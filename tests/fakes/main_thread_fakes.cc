#include "fakes/main_thread_fakes.h"

#include <exception>
#include <future>

namespace quillbend::fakes {

class FakeMainThread::LoopContext : public application::IMainContext {
 public:
  void Send(const std::function<void()>& action) override {
    if (std::this_thread::get_id() == loop_id_) {
      action();
      return;
    }
    std::promise<void> done;
    std::future<void> result = done.get_future();
    Post([&action, &done] {
      try {
        action();
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
    result.get();
  }

  void Post(std::function<void()> action) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(action));
    ready_.notify_one();
  }

  // Called on the loop thread before anyone else sees the context.
  void BindToThisThread() { loop_id_ = std::this_thread::get_id(); }

  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::function<void()> action = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        action();
      } catch (...) {
        // A posted action's failure is its poster's business.
      }
      lock.lock();
    }
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    ready_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::thread::id loop_id_;
};

FakeMainThread::FakeMainThread() : context_(std::make_shared<LoopContext>()) {
  std::promise<void> started;
  thread_ = std::thread([this, &started] {
    context_->BindToThisThread();
    application::Threads::SetCurrentContext(context_);
    started.set_value();
    context_->Loop();
    application::Threads::SetCurrentContext(nullptr);
  });
  started.get_future().wait();
}

std::shared_ptr<application::IMainContext> FakeMainThread::Context() const { return context_; }

void FakeMainThread::Run(const std::function<void()>& action) { context_->Send(action); }

FakeMainThread::~FakeMainThread() {
  context_->Stop();
  thread_.join();
}

}  // namespace quillbend::fakes
