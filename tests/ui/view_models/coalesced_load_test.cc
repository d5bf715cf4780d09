#include "ui/view_models/coalesced_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillbend::ui {
namespace {

// Given a stored version that each event bumps before it asks for a load, and a load that
// reads it, we should run as few loads as a burst allows and end on the last version.
class CoalescedLoadTest : public ::testing::Test {
 protected:
  // Runs the queued work, and the work it queues, until nothing is left.
  void Drain() {
    while (!queued_.empty()) {
      auto work = std::move(queued_.front());
      queued_.pop_front();
      work();
    }
  }
  void Event() {
    ++version_;
    loads_.Request();
  }

  std::deque<std::function<void()>> queued_;
  int version_ = 0;
  int seen_ = -1;
  int runs_ = 0;
  std::function<void()> during_run_ = [] {};
  std::vector<std::exception_ptr> errors_;
  CoalescedLoad loads_{[this] {
                         ++runs_;
                         seen_ = version_;
                         during_run_();
                       },
                       [this](std::exception_ptr e) { errors_.push_back(e); },
                       [this](std::function<void()> work) { queued_.push_back(std::move(work)); }};
};

TEST_F(CoalescedLoadTest, RequestsWhileALoadIsQueuedAreAbsorbedByIt) {
  for (int i = 0; i < 5; ++i) Event();
  EXPECT_EQ(queued_.size(), 1u);
  EXPECT_FALSE(loads_.Idle());
  Drain();
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(seen_, 5);
  EXPECT_TRUE(loads_.Idle());
}

TEST_F(CoalescedLoadTest, RequestsDuringARunQueueExactlyOneMoreRunThatSeesTheLast) {
  during_run_ = [this] {
    if (runs_ == 1) {
      for (int i = 0; i < 3; ++i) Event();  // after the read
    }
  };
  Event();
  Drain();
  EXPECT_EQ(runs_, 2);
  EXPECT_EQ(seen_, 4);
  EXPECT_TRUE(loads_.Idle());

  Event();  // idle again: a new request runs again
  Drain();
  EXPECT_EQ(runs_, 3);
  EXPECT_EQ(seen_, 5);
}

TEST_F(CoalescedLoadTest, AFailedRunIsReportedAndLaterRequestsStillRun) {
  during_run_ = [this] {
    if (runs_ == 1) throw std::runtime_error("disk gone");
  };
  Event();
  Drain();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(errors_[0]), std::runtime_error);
  EXPECT_TRUE(loads_.Idle());
  Event();
  Drain();
  EXPECT_EQ(runs_, 2);
  EXPECT_EQ(seen_, 2);
}

// On the real pool, with events from several threads: the runs never overlap, and the last one
// sees the last version.
TEST(CoalescedLoadOnThePoolTest, RunsOneAtATimeAndEndOnTheLastEvent) {
  std::atomic<int> version = 0;
  std::atomic<int> seen = -1;
  std::atomic<int> running = 0;
  std::atomic<bool> overlapped = false;
  CoalescedLoad loads(
      [&] {
        if (running.fetch_add(1) != 0) overlapped = true;
        seen = version.load();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        running.fetch_sub(1);
      },
      [](std::exception_ptr) { ADD_FAILURE() << "the load does not throw"; });

  constexpr int kThreads = 4;
  constexpr int kEvents = 200;
  std::vector<std::thread> publishers;
  for (int t = 0; t < kThreads; ++t) {
    publishers.emplace_back([&] {
      for (int i = 0; i < kEvents; ++i) {
        ++version;
        loads.Request();
      }
    });
  }
  for (auto& p : publishers) p.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!loads.Idle() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(loads.Idle());
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(seen, kThreads * kEvents);
}

TEST(RefillOrderTest, AdmitsOnlyAReadNewerThanTheOneShown) {
  RefillOrder order;
  const auto first = order.Begin();
  const auto second = order.Begin();
  EXPECT_TRUE(order.Admit(second));
  EXPECT_FALSE(order.Admit(first));  // began before the one shown
  EXPECT_TRUE(order.Admit(order.Begin()));
}

}  // namespace
}  // namespace quillbend::ui
