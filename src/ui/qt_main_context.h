// The main-thread dispatcher's context over Qt's event loop: the window registers it for its
// GUI thread, so that Threads::Main (and everything that reaches the window through it) runs
// work there.
//
// Created on the GUI thread, which owns it; Send and Post may be called from any thread.
// Work posted after the GUI thread's event loop has ended is dropped, and a Send waiting for
// such work returns without running it.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "application/services/threads.h"

namespace quillbend::ui {

class QtMainContext final : public application::IMainContext {
 public:
  // Binds to the calling thread, which must have (or later run) a Qt event loop.
  QtMainContext();
  ~QtMainContext() override;
  QtMainContext(const QtMainContext&) = delete;
  QtMainContext& operator=(const QtMainContext&) = delete;

  // Runs `action` on the GUI thread and waits; inline when called there. The action's
  // exception reaches the caller.
  void Send(const std::function<void()>& action) override;
  // Queues `action` behind the GUI thread's pending events and returns at once.
  void Post(std::function<void()> action) override;

 private:
  bool OnOwnThread() const;

  // Receives the queued calls; lives on the GUI thread.
  std::unique_ptr<QObject> receiver_;
};

// Makes the calling (GUI) thread the main thread: registers a QtMainContext as its current
// context, then Threads::Main::Set and, when that succeeded, Threads::Main::RunQueued. Returns
// what Set returned.
bool RegisterGuiThreadAsMain();

}  // namespace quillbend::ui
