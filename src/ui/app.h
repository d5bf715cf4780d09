// The window's application object. It requests the dark theme variant, registers the GUI
// thread as the main thread, queues the start-up work (wait for the database, start the
// system sync, call the started callback, publish AppEvent::Started), creates the main window
// over the main view model, quits when that window is closed or another program destroys it,
// and at shutdown publishes AppEvent::Stopped and waits for its handlers.
//
// Created and used on the GUI thread; the start-up work runs on the thread pool.
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <future>
#include <memory>

#include "application/contracts/i_event_service.h"
#include "application/logging/logger.h"
#include "infrastructure/i_resolver.h"
#include "ui/app_theme.h"
#include "ui/views/main_window.h"

namespace quillbend::ui {

class App : public QObject {
  Q_OBJECT

 public:
  // `started` may be empty. `logger` reports the start-up work's failures and its progress.
  App(std::shared_ptr<infrastructure::IResolver> resolver, std::function<void()> started,
      std::shared_ptr<application::ILogger> logger);
  ~App() override;

  // Names the application, requests the dark variant and makes this the application whose
  // theme the theme service switches.
  void Initialize();
  // Registers the main thread (then runs what was queued for it), resolves the event bus,
  // queues the start-up work, creates the main window over the main view model and subscribes
  // the shutdown handler to the application's end. Resolution failures reach the caller.
  void OnFrameworkInitializationCompleted();

  MainWindow* Window() const { return window_.get(); }
  const std::shared_ptr<AppTheme>& Theme() const { return theme_; }
  // Completes when the start-up work has ended, whatever its outcome.
  std::shared_future<void> StartupWork() const { return startup_work_; }
  // Completes when the start-up sync has ended, whatever its outcome.
  std::shared_future<void> StartupSync() const { return startup_sync_; }

  // Publishes AppEvent::Stopped from the thread pool and blocks until its handlers are done;
  // their failure is rethrown.
  void HandleShutdownRequested();
  // What the shutdown handler threw when the application ended; null when nothing.
  std::exception_ptr ShutdownError() const { return shutdown_error_; }

 private:
  void RunStartupWork();

  std::shared_ptr<infrastructure::IResolver> resolver_;
  std::function<void()> started_;
  std::shared_ptr<application::ILogger> logger_;
  std::shared_ptr<application::IEventService> events_;
  std::shared_ptr<AppTheme> theme_;
  std::unique_ptr<MainWindow> window_;
  std::shared_future<void> startup_work_;
  std::promise<void> startup_sync_done_;
  std::shared_future<void> startup_sync_;
  std::exception_ptr shutdown_error_;
};

}  // namespace quillbend::ui
