// The window program's UI toolkit: Qt Quick with the Material style. SetUp builds the Qt
// application (Inter as default font, Qt's own log at Warning and above) and the App; Run
// shows the main window and runs Qt's event loop.
//
// Used on the GUI thread, which is the thread that entered main.
#pragma once

#include <QGuiApplication>
#include <memory>

#include "host/ui_runtime.h"
#include "ui/app.h"

namespace quillbend::ui {

class QtUiRuntime : public host::IUiRuntime {
 public:
  // `argc` and `argv` must outlive the runtime (Qt keeps them).
  QtUiRuntime(int& argc, char** argv);
  ~QtUiRuntime() override;

  // Throws std::runtime_error, before Qt is started, when the window has no display to open
  // on (see MissingDisplay).
  void SetUp(std::shared_ptr<infrastructure::IResolver> resolver, std::function<void()> started,
             std::shared_ptr<application::ILogger> logger,
             const std::vector<std::string>& args) override;
  // Rethrows what the shutdown handler threw.
  int Run() override;
  void WatchForUpdates(infrastructure::IResolver& resolver) override;
  // Qt has no activation events for a running application on Linux: false.
  bool SubscribeActivation(std::function<void()> handler) override;

  App* Application() const { return app_.get(); }

  // The Qt application with the window's settings (style, default font, log filter).
  static std::unique_ptr<QGuiApplication> BuildUiApp(int& argc, char** argv);

 private:
  int& argc_;
  char** argv_;
  std::unique_ptr<QGuiApplication> gui_;
  std::unique_ptr<App> app_;
};

}  // namespace quillbend::ui
