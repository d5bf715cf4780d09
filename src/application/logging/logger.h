// The logger every logging class receives from the process's logger factory. Messages are
// templates with named placeholders ("Filtered URL: {url} -> {filteredUrl}"); the arguments
// fill the placeholders in order. Templates are rendered by RenderTemplate, never by fmt, so a
// URL holding braces is written as it is. Loggers may be used from any thread.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillbend::application {

enum class LogLevel : int { Trace = 0, Debug, Information, Warning, Error, Critical };

class ILogger {
 public:
  virtual ~ILogger() = default;

  virtual bool IsEnabled(LogLevel level) const = 0;
  // `args` fill the template's placeholders in order.
  virtual void Write(LogLevel level, std::string_view message_template,
                     const std::vector<std::string>& args) = 0;

  // Write with an error attached, which sinks show in their exception field. Loggers that have
  // no such field drop the error.
  virtual void WriteWithError(LogLevel level, std::string_view message_template,
                              const std::vector<std::string>& args,
                              const std::exception_ptr& /*error*/) {
    Write(level, message_template, args);
  }

  template <typename... A>
  void Log(LogLevel level, std::string_view message_template, const A&... args) {
    if (IsEnabled(level)) Write(level, message_template, {std::string(args)...});
  }
  template <typename... A>
  void LogDebug(std::string_view t, const A&... a) {
    Log(LogLevel::Debug, t, a...);
  }
  template <typename... A>
  void LogInformation(std::string_view t, const A&... a) {
    Log(LogLevel::Information, t, a...);
  }
  template <typename... A>
  void LogWarning(std::string_view t, const A&... a) {
    Log(LogLevel::Warning, t, a...);
  }
  template <typename... A>
  void LogError(std::string_view t, const A&... a) {
    Log(LogLevel::Error, t, a...);
  }
  template <typename... A>
  void LogError(const std::exception_ptr& error, std::string_view t, const A&... a) {
    if (IsEnabled(LogLevel::Error)) WriteWithError(LogLevel::Error, t, {std::string(a)...}, error);
  }
};

// Hands out one logger per category (the logging class's full name, for example
// "Quillbend.Application.Services.UrlLauncher").
class ILoggerFactory {
 public:
  virtual ~ILoggerFactory() = default;
  virtual std::shared_ptr<ILogger> CreateLogger(std::string_view category) = 0;
};

// Replaces each {name} or {name:format} placeholder by the next argument; "{{" and "}}" stand
// for single braces. A placeholder without an argument stays as written.
std::string RenderTemplate(std::string_view message_template, const std::vector<std::string>& args);

}  // namespace quillbend::application
