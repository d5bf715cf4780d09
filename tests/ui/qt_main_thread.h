// The GUI thread of the ui tests as the main-thread dispatcher's context: Send runs inline on
// the GUI thread and otherwise blocks until the GUI thread's event loop ran the action (its
// exception reaches the caller); Post queues. While a test waits for work that other threads
// send to the GUI thread, it must spin the event loop (WaitUntil).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>

#include "application/services/threads.h"

namespace quillbend::testing {

class QtTestMainContext : public application::IMainContext {
 public:
  void Send(const std::function<void()>& action) override {
    if (QThread::currentThread() == qApp->thread()) {
      action();
      return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          try {
            action();
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
  }
  void Post(std::function<void()> action) override {
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
  }
};

// Registers the GUI thread as Threads::Main for the object's life.
class ScopedQtMainThread {
 public:
  ScopedQtMainThread() {
    application::Threads::Main::ResetForTesting();
    application::Threads::SetCurrentContext(std::make_shared<QtTestMainContext>());
    application::Threads::Main::Set();
  }
  ~ScopedQtMainThread() {
    application::Threads::Main::ResetForTesting();
    application::Threads::SetCurrentContext(nullptr);
  }
  ScopedQtMainThread(const ScopedQtMainThread&) = delete;
  ScopedQtMainThread& operator=(const ScopedQtMainThread&) = delete;
};

// Spins the GUI thread's event loop until `done` holds or five seconds have passed; answers
// `done`'s last value.
inline bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
  QDeadlineTimer deadline(timeout_ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace quillbend::testing
