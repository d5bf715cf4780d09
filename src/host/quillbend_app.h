// The application object: decides from the command line what this process does and does it.
//
// UI mode ("--ui", or no arguments except on macOS) sets up and runs the window through the UI
// toolkit the window program gives; native-messaging mode (a browser started the program for the
// companion extension) serves the extension until the browser closes the pipe; URL mode routes
// every argument that does not begin with '-'.
// Lives for the whole process and is used from the thread that entered the program.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "application/contracts/roles/roles.h"
#include "application/env.h"
#include "application/logging/logger.h"
#include "host/ui_runtime.h"
#include "infrastructure/i_resolver.h"

namespace quillbend::host {

class QuillbendApp {
 public:
  // What a native-messaging start asks for.
  enum class NativeLaunch {
    kNone,    // not a browser's native-messaging start
    kServe,   // the companion extension: serve it
    kRefuse,  // a Chromium origin of another extension: end without serving or routing
  };

  // `ui` is the window program's UI toolkit; the program that receives links has none.
  explicit QuillbendApp(std::shared_ptr<infrastructure::IResolver> platform_resolver,
                        application::PlatformKind platform = application::Env::Platform(),
                        std::shared_ptr<IUiRuntime> ui = nullptr);

  // Resolves the logger and the URL launcher (which starts opening the database), then runs
  // the chosen mode: URL and native-messaging mode to their end; UI mode only sets up the UI
  // application (after calling `before_ui`, when given) and RunUi runs it. Errors reach the
  // caller.
  QuillbendApp& InitAsync(const std::vector<std::string>& args,
                          const std::function<void()>& before_ui = nullptr);
  bool ShowUi() const { return show_ui_; }
  // Queues the update start on the thread pool (wait for the repository, read
  // "IsAutoUpdateEnabled", start the update watch when it is true; a failure is logged), then
  // runs the window until it closes; the exit status of the process. Without a UI toolkit
  // throws std::logic_error.
  int RunUi();
  // Completes when the update start queued by RunUi has ended, whatever its outcome.
  std::shared_future<void> UpdateStart() const { return update_start_; }
  // The started callback of the UI application, called once from its start-up work: logs
  // "HandleStarted()" and subscribes to activation events when the application offers them.
  void HandleStarted();
  // What an activation of the running application does: it is logged.
  void HandleActivatedAsync();
  // The logger for the process's last words; discards entries until InitAsync resolved one.
  application::ILogger& Logger() const { return *logger_; }

  // "--ui" as a whole argument, or (except on macOS) no arguments at all.
  static bool IsUiLaunch(const std::vector<std::string>& args, application::PlatformKind platform);
  // The Firefox form: exactly two arguments, the first holding the host name and the second
  // the add-on id. The Chromium form: a first argument that begins with "chrome-extension://";
  // it is served only when the origin's id is the companion extension's.
  static NativeLaunch ClassifyNativeLaunch(const std::vector<std::string>& args,
                                           bool* chromium_id_mismatch);

 private:
  bool IsNativeMessagingLaunch(const std::vector<std::string>& args);
  void StartUpdates();

  std::shared_ptr<infrastructure::IResolver> platform_resolver_;
  std::shared_ptr<infrastructure::IResolver> active_resolver_;
  application::PlatformKind platform_;
  std::shared_ptr<IUiRuntime> ui_;
  std::shared_future<void> update_start_;
  std::shared_ptr<application::ILogger> logger_;
  std::shared_ptr<application::ILaunchesUrls> launcher_;
  bool show_ui_ = false;
};

}  // namespace quillbend::host
