// The process's logger factory over spdlog.
//
// `LogProvider` is the configured pipeline: a minimum level, per-category overrides and the
// spdlog logger with its sinks. `LoggerFactory` hands out one `ILogger` per category; each
// entry goes to every provider added to the factory (none: entries are dropped). Messages are
// rendered from their templates before they reach spdlog, so a URL holding braces is written as
// it is. Everything here may be used from any thread; sinks serialise their own writes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/logging/logger.h"

namespace spdlog {
class logger;
}

namespace quillbend::host {

class LogProvider {
 public:
  // `overrides`: categories beginning with the prefix use that minimum level instead.
  LogProvider(application::LogLevel minimum_level,
              std::vector<std::pair<std::string, application::LogLevel>> overrides,
              std::shared_ptr<spdlog::logger> logger);

  application::LogLevel MinimumLevel(std::string_view category) const;
  // Hands an already rendered entry to the sinks.
  void Write(application::LogLevel level, std::string_view message,
             const std::exception_ptr& error);

 private:
  application::LogLevel minimum_level_;
  std::vector<std::pair<std::string, application::LogLevel>> overrides_;
  std::shared_ptr<spdlog::logger> logger_;
};

class LoggerFactory : public application::ILoggerFactory {
 public:
  LoggerFactory() = default;
  LoggerFactory(const LoggerFactory&) = delete;
  LoggerFactory& operator=(const LoggerFactory&) = delete;

  // Loggers created before a provider was added do not write to it.
  void AddProvider(std::shared_ptr<LogProvider> provider);
  std::shared_ptr<application::ILogger> CreateLogger(std::string_view category) override;
  // Loggers created afterwards drop their entries; those created before keep writing.
  void Dispose();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<LogProvider>> providers_;
};

}  // namespace quillbend::host
