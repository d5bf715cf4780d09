// A stand-in for the program in the update tests: it runs the update package's start-up hook
// first, as the program does, and has its version built in (QUILLBEND_PROBE_VERSION), so that
// a test can see which version runs after an update.
//
//   update_probe version        prints "version <v>"
//   update_probe check          one update check; prints the notices and log lines
//   update_probe watch          starts the watch, prints the first check's notice, returns
//   update_probe --install DIR  the package's install step
//
// Settings come from the environment: QUILLBEND_PROBE_DATA_DIR, QUILLBEND_PROBE_BASE_URL and
// QUILLBEND_PROBE_CA_FILE.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "fakes/update_fakes.h"
#include "host/host_paths.h"
#include "host/package/startup_hook.h"
#include "host/update/auto_updater.h"

namespace {

using namespace quillbend;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class PrintingLogger : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel) const override { return true; }
  void Write(application::LogLevel, std::string_view message_template,
             const std::vector<std::string>& args) override {
    std::printf("log: %s\n", application::RenderTemplate(message_template, args).c_str());
    std::fflush(stdout);
  }
};

class PrintingNotifier : public application::INotifies {
 public:
  void NotifyAsync(const std::string& title, const std::string&) override {
    std::printf("notice: %s\n", title.c_str());
    std::fflush(stdout);
    if (!noticed_) {
      noticed_ = true;
      first_.set_value();
    }
  }
  std::future<void> First() { return first_.get_future(); }

 private:
  bool noticed_ = false;
  std::promise<void> first_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  host::package::StartupHookOptions hook;
  hook.Executable = host::ProgramPath().value();
  hook.DataDir = Setting("QUILLBEND_PROBE_DATA_DIR");
  hook.CurrentVersion = QUILLBEND_PROBE_VERSION;
  if (std::optional<int> status = host::package::RunStartupHook(args, hook)) return *status;

  std::string command = args.size() > 1 ? args[1] : "";
  if (command == "version") {
    std::printf("version %s\n", QUILLBEND_PROBE_VERSION);
    return 0;
  }
  if (command != "check" && command != "watch") return 2;

  host::update::UpdateOptions options;
  options.BaseUrl = Setting("QUILLBEND_PROBE_BASE_URL");
  options.RuntimeId = "linux-x64";
  options.CaFile = Setting("QUILLBEND_PROBE_CA_FILE");
  options.DataDir = hook.DataDir;
  options.Executable = hook.Executable;
  options.CurrentVersion = hook.CurrentVersion;
  // Both live to the end of the process, as the program's own do.
  static fakes::RecordingEventBus events;
  static PrintingNotifier notifier;
  host::update::AutoUpdater updater(events, notifier, std::make_shared<PrintingLogger>(), options);
  if (command == "check") {
    updater.CheckForUpdates();
    for (const std::string& version : events.AvailableVersions()) {
      std::printf("event: %s\n", version.c_str());
    }
    return 0;
  }
  // The watch sleeps for its period after this check; the process must end regardless.
  std::future<void> first = notifier.First();
  updater.WatchForUpdates();
  first.wait();
  return 0;
}
