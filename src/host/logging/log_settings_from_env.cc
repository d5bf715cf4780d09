/*
 * Fills the log settings from the environment: the debug switch, and the "Logs" folder under the
 * data directory. The default LoggerFactorySetup constructor uses them.
 */
#include "application/env.h"
#include "host/logging/logger_factory_setup.h"

namespace quillbend::host {

LogSettings LogSettings::FromEnv() {
  LogSettings settings;
  settings.is_debug = application::Env::IsDebug();
  settings.log_folder = application::Env::AppDataDir() + "/Logs";
  return settings;
}

LoggerFactorySetup::LoggerFactorySetup() : LoggerFactorySetup(LogSettings::FromEnv()) {}

}  // namespace quillbend::host
