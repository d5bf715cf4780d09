// A logger for benchmarks: only critical entries are enabled, so that what is measured is the
// work itself, not the logging.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "application/logging/logger.h"

namespace quillbend::bench {

class QuietLogger : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel level) const override {
    return level >= application::LogLevel::Critical;
  }
  void Write(application::LogLevel, std::string_view, const std::vector<std::string>&) override {}
};

}  // namespace quillbend::bench
