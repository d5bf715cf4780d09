// Configures the process's one logger factory: minimum level Information (Debug with the debug
// switch), categories beginning with "Microsoft" held at Warning, the debug-output sink, and
// the daily rolling log files in "Logs" under the data folder.
#pragma once

#include <memory>
#include <string>

#include "host/logging/logger_factory.h"

namespace spdlog::sinks {
class sink;
}

namespace quillbend::host {

struct LogSettings {
  bool is_debug = false;
  // The folder of the daily log files.
  std::string log_folder;
  // Null: the platform's debug output channel.
  std::shared_ptr<spdlog::sinks::sink> debug_output;

  // From the environment: the debug switch and Env::AppDataDir() + "/Logs".
  static LogSettings FromEnv();
};

class LoggerFactorySetup {
 public:
  static constexpr const char* kDebugOutputTemplate =
      "[{Timestamp:HH:mm:ss} {Level:u3}] {Message:lj}{NewLine}{Exception}";
  static constexpr const char* kFileTemplate =
      "{Timestamp:yyyy-MM-dd HH:mm:ss.fff zzz} [{Level:u3}] {Message:lj}{NewLine}{Exception}";

  // Reads the settings from the environment.
  LoggerFactorySetup();
  explicit LoggerFactorySetup(LogSettings settings);

  // Adds the configured pipeline to `factory` as its provider. The factory does not own the
  // sinks' lifetime beyond its own: they live as long as some logger or the factory uses them.
  void Configure(LoggerFactory& factory) const;

 private:
  LogSettings settings_;
};

}  // namespace quillbend::host
