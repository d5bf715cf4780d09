// The UI start of a build without a window program (Windows: Debian ships no Qt for mingw). It
// does the window's start-up work that needs no window: waits for the repository and runs the
// system sync to its end, then says that there is no window. Used on the thread that runs the
// UI start, once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ui_runtime.h"

namespace quillbend::host {

class WindowlessUi : public IUiRuntime {
 public:
  // What ends a UI start, logged as a warning and written to standard error (where a start
  // from a console sees it).
  static constexpr char kNoWindowMessage[] =
      "The installed browsers and profiles are synced; this build has no window. Start "
      "Quillbend with links to route them.";

  void SetUp(std::shared_ptr<infrastructure::IResolver> resolver, std::function<void()> started,
             std::shared_ptr<application::ILogger> logger,
             const std::vector<std::string>& args) override;
  // The sync's failure reaches the caller; otherwise status 1, as no window was shown.
  int Run() override;
  // There is no window to offer an update in.
  void WatchForUpdates(infrastructure::IResolver&) override {}
  bool SubscribeActivation(std::function<void()>) override { return false; }

 private:
  std::shared_ptr<infrastructure::IResolver> resolver_;
  std::shared_ptr<application::ILogger> logger_;
};

}  // namespace quillbend::host
