// The wiring of the update watch to the build's settings and the process's facts, kept apart
// so that tests can build the watch without them.
#include "application/env.h"
#include "build_config.h"
#include "domain/utf8_path.h"
#include "host/host_paths.h"
#include "host/update/app_update_manager.h"
#include "host/update/auto_updater.h"

namespace quillbend::host::update {

UpdateOptions AppUpdateManager::DefaultOptions() {
  UpdateOptions options;
  options.BaseUrl = build::kUpdateBaseUrl;
  options.RuntimeId = build::kRuntimeIdentifier;
  options.DataDir = domain::Utf8Path(application::Env::AppDataDir());
  // None: a copy that cannot update itself.
  options.Executable = domain::Utf8Path(ProgramPath().value_or(""));
  options.CurrentVersion = application::Env::Version();
  return options;
}

AutoUpdater::AutoUpdater(application::IEventService& events, application::INotifies& notifier,
                         std::shared_ptr<application::ILogger> logger)
    : AutoUpdater(events, notifier, std::move(logger), AppUpdateManager::DefaultOptions()) {}

}  // namespace quillbend::host::update
