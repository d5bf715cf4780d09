// Hands work from any thread to the thread that owns a QObject (the GUI thread for everything
// the window binds), so that property changes started on worker threads reach the window's
// objects only there.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace quillbend::ui {

// Shared by the owner and the work it starts; the owner closes it in its destructor.
class GuiThreadGate {
 public:
  explicit GuiThreadGate(QObject* owner) : owner_(owner) {}

  // Runs `action` on the owner's thread: at once when called there, otherwise queued behind
  // that thread's pending events. Nothing runs once the owner is closed or destroyed.
  void Post(std::function<void()> action);
  // Called on the owner's thread when it goes away.
  void Close();

 private:
  std::mutex mutex_;
  QObject* owner_;  // null once closed
};

}  // namespace quillbend::ui
