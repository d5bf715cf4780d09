#include "ui/qt_main_context.h"

#include <QMetaObject>
#include <QThread>
#include <exception>

namespace quillbend::ui {

QtMainContext::QtMainContext() : receiver_(std::make_unique<QObject>()) {}

QtMainContext::~QtMainContext() = default;

bool QtMainContext::OnOwnThread() const { return QThread::currentThread() == receiver_->thread(); }

void QtMainContext::Send(const std::function<void()>& action) {
  if (OnOwnThread()) {
    action();
    return;
  }
  std::exception_ptr error;
  // A blocking queued call returns when the GUI thread ran the call, or when Qt dropped it
  // unrun (its receiver gone).
  QMetaObject::invokeMethod(
      receiver_.get(),
      [&action, &error] {
        try {
          action();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

void QtMainContext::Post(std::function<void()> action) {
  QMetaObject::invokeMethod(
      receiver_.get(),
      [action = std::move(action)] {
        try {
          action();
        } catch (...) {
          // Posted work reports its own failures; one that escapes must not end the loop.
        }
      },
      Qt::QueuedConnection);
}

bool RegisterGuiThreadAsMain() {
  application::Threads::SetCurrentContext(std::make_shared<QtMainContext>());
  if (!application::Threads::Main::Set()) return false;
  application::Threads::Main::RunQueued();
  return true;
}

}  // namespace quillbend::ui
