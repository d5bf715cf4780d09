/*
 * Each CategoryLogger takes a snapshot of the factory's providers when it is created and asks each
 * one once for its category's minimum level. It then renders each enabled message once and passes
 * it to every provider whose level it meets. LogProvider picks the longest matching override
 * prefix and leaves no filtering to spdlog.
 */
#include "host/logging/logger_factory.h"

#include <spdlog/logger.h>

#include "host/logging/output_template.h"

namespace quillbend::host {
namespace {

using application::LogLevel;

spdlog::level::level_enum ToSpdlog(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return spdlog::level::trace;
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Information:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
    case LogLevel::Critical:
      return spdlog::level::critical;
  }
  // Reached only when `level` holds a value outside the named cases; such an entry is logged as
  // critical.
  return spdlog::level::critical;
}

class CategoryLogger : public application::ILogger {
 public:
  explicit CategoryLogger(std::string_view category,
                          std::vector<std::shared_ptr<LogProvider>> providers)
      : providers_(std::move(providers)) {
    // minimum_levels_[i] belongs to providers_[i]. Both are fixed here, so providers added to the
    // factory later never reach this logger.
    for (const auto& p : providers_) minimum_levels_.push_back(p->MinimumLevel(category));
  }

  bool IsEnabled(LogLevel level) const override {
    for (LogLevel minimum : minimum_levels_) {
      // The entry is enabled when any provider would take it: with minimums Warning and Debug, a
      // Debug entry passes.
      if (level >= minimum) return true;
    }
    return false;
  }

  void Write(LogLevel level, std::string_view message_template,
             const std::vector<std::string>& args) override {
    WriteWithError(level, message_template, args, nullptr);
  }

  void WriteWithError(LogLevel level, std::string_view message_template,
                      const std::vector<std::string>& args,
                      const std::exception_ptr& error) override {
    if (!IsEnabled(level)) return;
    // The message is rendered once, and only after the check, so disabled entries cost no
    // formatting.
    std::string message = application::RenderTemplate(message_template, args);
    for (std::size_t i = 0; i < providers_.size(); ++i) {
      if (level >= minimum_levels_[i]) providers_[i]->Write(level, message, error);
    }
  }

 private:
  std::vector<std::shared_ptr<LogProvider>> providers_;
  std::vector<LogLevel> minimum_levels_;
};

}  // namespace

LogProvider::LogProvider(LogLevel minimum_level,
                         std::vector<std::pair<std::string, LogLevel>> overrides,
                         std::shared_ptr<spdlog::logger> logger)
    : minimum_level_(minimum_level), overrides_(std::move(overrides)), logger_(std::move(logger)) {
  // Levels are decided here; spdlog passes everything it is given on to the sinks.
  logger_->set_level(spdlog::level::trace);
  // A sink that fails has already lost its entry; it must not print about it anywhere.
  logger_->set_error_handler([](const std::string&) {});
}

LogLevel LogProvider::MinimumLevel(std::string_view category) const {
  LogLevel minimum = minimum_level_;
  std::size_t best = 0;
  for (const auto& [prefix, level] : overrides_) {
    // The ">=" lets a later prefix of equal length win. An empty prefix matches every category.
    // For "Microsoft.Hosting" with overrides {"Micro", Information} and {"Microsoft", Warning},
    // best goes 5 then 9, giving Warning.
    if (category.starts_with(prefix) && prefix.size() >= best) {
      best = prefix.size();
      minimum = level;
    }
  }
  return minimum;
}

void LogProvider::Write(LogLevel level, std::string_view message, const std::exception_ptr& error) {
  // The scope spans the log call, during which the sinks' formatters run.
  OutputTemplateFormatter::ScopedError scoped(error);
  logger_->log(ToSpdlog(level), spdlog::string_view_t(message.data(), message.size()));
}

void LoggerFactory::AddProvider(std::shared_ptr<LogProvider> provider) {
  std::lock_guard lock(mutex_);
  providers_.push_back(std::move(provider));
}

void LoggerFactory::Dispose() {
  std::lock_guard lock(mutex_);
  providers_.clear();
}

std::shared_ptr<application::ILogger> LoggerFactory::CreateLogger(std::string_view category) {
  std::lock_guard lock(mutex_);
  // The new logger copies providers_ under the lock, so a later AddProvider or Dispose leaves it
  // unchanged.
  return std::make_shared<CategoryLogger>(category, providers_);
}

}  // namespace quillbend::host
