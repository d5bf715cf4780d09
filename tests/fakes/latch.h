// A single-use count-down gate with std::latch's operations, made of a mutex and a condition
// variable: libstdc++'s std::latch waits through its atomic-wait pool, which can miss a wake-up
// on mingw-w64 (winpthreads) and leave a test waiting for ever.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quillbend::fakes {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}
  Latch(const Latch&) = delete;
  Latch& operator=(const Latch&) = delete;

  void count_down(std::ptrdiff_t n = 1) {
    std::lock_guard lock(mutex_);
    count_ -= n;
    if (count_ <= 0) zero_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    zero_.wait(lock, [this] { return count_ <= 0; });
  }
  void arrive_and_wait(std::ptrdiff_t n = 1) {
    count_down(n);
    wait();
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  std::ptrdiff_t count_;
};

}  // namespace quillbend::fakes
