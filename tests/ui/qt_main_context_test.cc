// The main-thread context over Qt's event loop: Send runs on the GUI thread and waits, inline
// when already there; Post queues behind the pending events.
#include "ui/qt_main_context.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ui/fakes/ui_storage.h"

namespace quillbend::ui {
namespace {

using fakes::WaitFor;

TEST(QtMainContextTest, SendFromTheGuiThreadRunsInline) {
  QtMainContext context;
  bool ran = false;
  // On the GUI thread Send calls the action directly, so ran is already true when Send returns,
  // with no turn of the event loop.
  context.Send([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(QtMainContextTest, SendFromAWorkerRunsOnTheGuiThreadAndWaits) {
  QtMainContext context;
  QThread* gui = QThread::currentThread();
  std::atomic<bool> returned{false};
  QThread* ran_on = nullptr;
  std::thread worker([&] {
    // Send blocks the worker until the GUI thread has run the action; ran_on records which thread
    // ran it.
    context.Send([&] { ran_on = QThread::currentThread(); });
    returned = true;
  });
  // The worker waits until this thread serves its events.
  ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(ran_on, gui);
}

TEST(QtMainContextTest, SendHandsTheActionsErrorToTheCaller) {
  QtMainContext context;
  std::atomic<bool> caught{false};
  std::thread worker([&] {
    try {
      // The exception thrown on the GUI thread is rethrown in the worker, where it is caught by
      // its type and checked by its message.
      context.Send([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "boom";
    }
  });
  ASSERT_TRUE(WaitFor([&] { return caught.load(); }));
  worker.join();
}

TEST(QtMainContextTest, PostQueuesInOrderEvenOnTheGuiThread) {
  QtMainContext context;
  std::vector<int> order;
  context.Post([&] { order.push_back(1); });
  context.Post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());  // not inline
  // Both actions run once the event loop is served, in the order they were posted.
  ASSERT_TRUE(WaitFor([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtMainContextTest, ServesThreadsMain) {
  // With the GUI thread registered as main, Threads::Main::Invoke called from a std::async thread
  // must run there.
  fakes::UseGuiThreadAsMain();
  QThread* gui = QThread::currentThread();
  std::future<QThread*> ran_on = std::async(std::launch::async, [] {
    QThread* thread = nullptr;
    application::Threads::Main::Invoke([&] { thread = QThread::currentThread(); });
    return thread;
  });
  // Polls the future with a zero wait so that this thread keeps serving events meanwhile, which
  // the Invoke needs before it can finish.
  ASSERT_TRUE(WaitFor(
      [&] { return ran_on.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(ran_on.get(), gui);
}

}  // namespace
}  // namespace quillbend::ui
