/*
 * Tests the main-thread dispatcher and the thread pool. Each MainThreadTest clears the
 * dispatcher's registration on both sides of the test and runs main-thread work through a
 * FakeMainThread. It records every action's label, and also whether the action ran off that
 * thread. The Main tests walk the order the code needs: actions handed to InvokeOrQueue before
 * registration wait in a queue, Set is called from a thread with a context, and RunQueued then
 * drains that queue there in order. After that, InvokeOrQueue runs at once, while the other invoke
 * forms throw until registration. The pool tests check that work blocked on other work makes the
 * pool grow, and that a busy worker does not hold up exit.
 */
#include "application/services/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/latch.h"
#include "fakes/main_thread_fakes.h"

namespace quillbend::application {
namespace {

using fakes::FakeMainThread;

// Both messages are compared whole against what() of the thrown std::logic_error, so a change of
// wording in Threads must be made here too.
constexpr char kNotSet[] = "Call Main.Set exactly once from the main thread first";
constexpr char kAlreadySet[] = "Main thread was already set. Call it exactly once.";

// Returns what() of a std::logic_error thrown by the call, or "(no error)" when the call returns;
// any other exception type passes on to the test.
template <typename F>
std::string ErrorOf(F&& call) {
  try {
    call();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "(no error)";
}

class MainThreadTest : public ::testing::Test {
 protected:
  // The registration is reached through static calls and so outlives a test; resetting on both
  // sides keeps one test's Set or leftover queue out of the next.
  void SetUp() override { Threads::Main::ResetForTesting(); }
  void TearDown() override { Threads::Main::ResetForTesting(); }

  // Registers `main_` the way the window does: Set on its thread, then RunQueued.
  void Register() {
    main_.Run([] {
      ASSERT_TRUE(Threads::Main::Set());
      Threads::Main::RunQueued();
    });
  }

  // Records an action's label and whether it ran on the main thread.
  std::function<void()> Record(std::string label) {
    // The label is captured by value because the parameter dies with Record, and the mutex is
    // needed because producers in the concurrency test call these actions from several threads.
    return [this, label] {
      std::lock_guard lock(mutex_);
      ran_.push_back(label);
      if (std::this_thread::get_id() != main_.Id()) off_main_.push_back(label);
    };
  }
  std::vector<std::string> Ran() {
    std::lock_guard lock(mutex_);
    return ran_;
  }

  FakeMainThread main_;
  std::mutex mutex_;
  std::vector<std::string> ran_;
  std::vector<std::string> off_main_;
};

TEST_F(MainThreadTest, EveryInvokeFormThrowsBeforeRegistration) {
  // Queuing before registration does not throw; only the forms that need the main thread at once
  // do.
  Threads::Main::InvokeOrQueue(Record("queued"));
  EXPECT_EQ(ErrorOf([] { Threads::Main::RunQueued(); }), kNotSet);
  EXPECT_EQ(ErrorOf([] { Threads::Main::Invoke([] {}); }), kNotSet);
  EXPECT_EQ(ErrorOf([] { Threads::Main::Invoke<int>([] { return 1; }); }), kNotSet);
  EXPECT_EQ(ErrorOf([] { Threads::Main::InvokeAsync([] {}); }), kNotSet);
  EXPECT_EQ(ErrorOf([] { Threads::Main::EnsureSet(); }), kNotSet);

  Register();
  // The RunQueued that threw above must have left "queued" in place for the real drain.
  EXPECT_EQ(Ran(), std::vector<std::string>{"queued"}) << "an early RunQueued dropped it";
}

TEST_F(MainThreadTest, QueuedActionsWaitForRunQueuedThenRunInOrderOnMainThread) {
  for (std::string label : {"a", "b", "c"}) Threads::Main::InvokeOrQueue(Record(label));
  main_.Run([] { ASSERT_TRUE(Threads::Main::Set()); });
  // Set alone runs nothing; the queue waits for RunQueued.
  EXPECT_TRUE(Ran().empty());

  main_.Run([] { Threads::Main::RunQueued(); });
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(off_main_.empty());
}

TEST_F(MainThreadTest, AfterRegistrationInvokeOrQueueRunsAtOnce) {
  Register();
  Threads::Main::InvokeOrQueue(Record("now"));
  EXPECT_EQ(Ran(), std::vector<std::string>{"now"});
  EXPECT_TRUE(off_main_.empty());
}

TEST_F(MainThreadTest, ActionQueuedBetweenSetAndRunQueuedRunsAfterEarlierOnes) {
  Threads::Main::InvokeOrQueue(Record("before set"));
  main_.Run([] { ASSERT_TRUE(Threads::Main::Set()); });
  // This action arrives after Set but before RunQueued, so it must still join the queue; running
  // it at once would put it ahead of "before set".
  Threads::Main::InvokeOrQueue(Record("between"));
  EXPECT_TRUE(Ran().empty()) << "ran ahead of the queued action";

  main_.Run([] { Threads::Main::RunQueued(); });
  Threads::Main::InvokeOrQueue(Record("after"));
  EXPECT_EQ(Ran(), (std::vector<std::string>{"before set", "between", "after"}));
}

// Given producers queuing while the main thread registers and drains, we should run every
// action exactly once, each producer's in the order given.
TEST_F(MainThreadTest, QueuingDuringRegistrationLosesAndReordersNothing) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 300;
  // Five parties, the four producers plus this thread, are released together, so queuing overlaps
  // Set and RunQueued; 4 × 300 gives the 1200 labels checked below.
  fakes::Latch start(kProducers + 1);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      start.arrive_and_wait();
      for (int i = 0; i < kPerProducer; ++i) {
        Threads::Main::InvokeOrQueue(Record(std::to_string(p) + ":" + std::to_string(i)));
      }
    });
  }
  start.arrive_and_wait();
  Register();
  for (auto& t : producers) t.join();
  main_.Drain();

  std::vector<std::string> ran = Ran();
  ASSERT_EQ(ran.size(), size_t{kProducers * kPerProducer});
  // next[p] is the index producer p's next label must carry, e.g. "3:17" is accepted only right
  // after "3:16".
  std::vector<int> next(kProducers, 0);
  for (const std::string& label : ran) {
    int p = std::stoi(label.substr(0, label.find(':')));
    int i = std::stoi(label.substr(label.find(':') + 1));
    ASSERT_EQ(i, next[p]) << "producer " << p << " out of order";
    ++next[p];
  }
  EXPECT_TRUE(off_main_.empty());
}

TEST_F(MainThreadTest, SecondSetThrowsAndKeepsFirstRegistration) {
  Register();
  FakeMainThread other;
  // A second Set fails whether it comes from a new thread or from the registered one.
  EXPECT_EQ(ErrorOf([&] { other.Run([] { Threads::Main::Set(); }); }), kAlreadySet);
  EXPECT_EQ(ErrorOf([&] { main_.Run([] { Threads::Main::Set(); }); }), kAlreadySet);

  Threads::Main::Invoke(Record("x"));
  EXPECT_TRUE(off_main_.empty());
}

TEST_F(MainThreadTest, SetFromThreadWithoutContextAnswersFalseAndRegistersNothing) {
  EXPECT_FALSE(Threads::Main::Set());  // the test thread has no context
  EXPECT_EQ(ErrorOf([] { Threads::Main::EnsureSet(); }), kNotSet);

  // A failed Set registers nothing, so this action still queues and runs at the real registration.
  Threads::Main::InvokeOrQueue(Record("queued"));
  Register();
  EXPECT_EQ(Ran(), std::vector<std::string>{"queued"});
}

TEST_F(MainThreadTest, InvokeReturnsResultAndErrorOfMainThreadWork) {
  Register();
  std::thread::id ran_on;
  int value = Threads::Main::Invoke<int>([&] {
    ran_on = std::this_thread::get_id();
    return 42;
  });
  EXPECT_EQ(value, 42);
  EXPECT_EQ(ran_on, main_.Id());
  // The exception thrown on the main thread is rethrown to the caller of Invoke.
  EXPECT_THROW(Threads::Main::Invoke([] { throw std::runtime_error("boom"); }), std::runtime_error);
}

TEST_F(MainThreadTest, InvokeAsyncCompletesAfterActionAlsoWhenItThrows) {
  Register();
  std::future<void> ok = Threads::Main::InvokeAsync(Record("async"));
  ok.get();
  EXPECT_EQ(Ran(), std::vector<std::string>{"async"});
  EXPECT_TRUE(off_main_.empty());

  std::future<void> failed = Threads::Main::InvokeAsync([] { throw std::runtime_error("boom"); });
  EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST_F(MainThreadTest, FailingQueuedActionDoesNotStrandTheOthers) {
  Threads::Main::InvokeOrQueue(Record("a"));
  Threads::Main::InvokeOrQueue([] { throw std::runtime_error("boom"); });
  Threads::Main::InvokeOrQueue(Record("c"));
  main_.Run([] { ASSERT_TRUE(Threads::Main::Set()); });
  // RunQueued passes on the failing action's exception, yet "c" still ran and the dispatcher stays
  // registered, so "d" runs at once.
  EXPECT_THROW(main_.Run([] { Threads::Main::RunQueued(); }), std::runtime_error);
  Threads::Main::InvokeOrQueue(Record("d"));
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a", "c", "d"}));
}

TEST(ThreadPoolTest, GrowsWhileWorkBlocksOnOtherWork) {
  // Each item waits until all have started: a pool that did not grow would hang here.
  constexpr int kItems = 24;
  fakes::Latch all_started(kItems);
  fakes::Latch all_done(kItems);
  std::atomic<int> on_caller{0};
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < kItems; ++i) {
    ThreadPool::Post([&] {
      if (std::this_thread::get_id() == caller) ++on_caller;
      all_started.arrive_and_wait();
      all_done.count_down();
    });
  }
  all_done.wait();
  EXPECT_EQ(on_caller.load(), 0);
}

TEST(ThreadPoolDeathTest, BusyWorkersDoNotHoldUpProcessExit) {
  // The "threadsafe" style runs the statement in a freshly started copy of the test binary rather
  // than a fork of this one; the worker then blocks forever, and std::exit(3) must still end the
  // process with code 3.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fakes::Latch started(1);
        ThreadPool::Post([&started] {
          started.count_down();
          fakes::Latch never(1);
          never.wait();
        });
        started.wait();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace quillbend::application
