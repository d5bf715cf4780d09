/*
 * Builds one spdlog logger that feeds both the debug-output sink and the rolling file sink, each
 * with its own output template, and adds it to the factory as a provider.
 */
#include "host/logging/logger_factory_setup.h"

#include <memory>
#include <utility>

#include <spdlog/logger.h>

#include "host/logging/log_platform.h"
#include "host/logging/output_template.h"
#include "host/logging/rolling_file_sink.h"

namespace quillbend::host {

using application::LogLevel;

LoggerFactorySetup::LoggerFactorySetup(LogSettings settings) : settings_(std::move(settings)) {}

void LoggerFactorySetup::Configure(LoggerFactory& factory) const {
  // A sink given in the settings takes the platform debug channel's place.
  spdlog::sink_ptr debug_output =
      settings_.debug_output ? settings_.debug_output : MakeDebugOutputSink();
  debug_output->set_formatter(std::make_unique<OutputTemplateFormatter>(kDebugOutputTemplate));

  auto file = std::make_shared<RollingFileSink>(settings_.log_folder);
  file->set_formatter(std::make_unique<OutputTemplateFormatter>(kFileTemplate));
  file->set_level(spdlog::level::debug);

  auto logger =
      std::make_shared<spdlog::logger>("Quillbend", spdlog::sinks_init_list{debug_output, file});
  LogLevel minimum = settings_.is_debug ? LogLevel::Debug : LogLevel::Information;
  // Categories beginning with "Microsoft" stay at Warning whatever the debug switch says; all
  // others get Debug or Information.
  factory.AddProvider(std::make_shared<LogProvider>(
      minimum, std::vector<std::pair<std::string, LogLevel>>{{"Microsoft", LogLevel::Warning}},
      std::move(logger)));
}

}  // namespace quillbend::host
