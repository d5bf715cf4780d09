#include "ui/gui_thread.h"

#include <QMetaObject>
#include <QThread>

namespace quillbend::ui {

void GuiThreadGate::Post(std::function<void()> action) {
  std::unique_lock lock(mutex_);
  if (owner_ == nullptr) return;
  if (QThread::currentThread() == owner_->thread()) {
    // The owner is destroyed only on this thread, so it outlives the call.
    lock.unlock();
    action();
    return;
  }
  // Qt drops the queued call when the owner is destroyed before it runs.
  QMetaObject::invokeMethod(owner_, std::move(action), Qt::QueuedConnection);
}

void GuiThreadGate::Close() {
  std::lock_guard lock(mutex_);
  owner_ = nullptr;
}

}  // namespace quillbend::ui
