// The UI toolkit as the host sees it. Only the window program has one: it links the toolkit
// and the update watch, which the program that receives links never loads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/logging/logger.h"
#include "infrastructure/i_resolver.h"

namespace quillbend::host {

class IUiRuntime {
 public:
  virtual ~IUiRuntime() = default;

  // Sets up the UI application in a desktop lifetime over `args`: creates the application
  // object over `resolver` with the started callback `started`, which registers the calling
  // thread as the main thread, queues its start-up work (whose failures it reports through
  // `logger`) and creates the main window. Called once, on the thread that then calls Run.
  virtual void SetUp(std::shared_ptr<infrastructure::IResolver> resolver,
                     std::function<void()> started, std::shared_ptr<application::ILogger> logger,
                     const std::vector<std::string>& args) = 0;
  // Shows the main window and runs the event loop until the application has shut down; the
  // process's exit status.
  virtual int Run() = 0;
  // Resolves the update watch from `resolver` and starts it; it runs until the process ends.
  virtual void WatchForUpdates(infrastructure::IResolver& resolver) = 0;
  // Subscribes `handler` to the running application's activation events. False, subscribing
  // nothing, when the application offers no such events.
  virtual bool SubscribeActivation(std::function<void()> handler) = 0;
};

}  // namespace quillbend::host
