// A logger whose category is a class's full name, as a composition hands it to that class.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "application/logging/logger.h"

namespace quillbend::host {

template <typename T>
class TypedLogger : public application::ILogger {
 public:
  explicit TypedLogger(std::shared_ptr<application::ILogger> inner) : inner_(std::move(inner)) {}

  bool IsEnabled(application::LogLevel level) const override { return inner_->IsEnabled(level); }
  void Write(application::LogLevel level, std::string_view message_template,
             const std::vector<std::string>& args) override {
    inner_->Write(level, message_template, args);
  }
  void WriteWithError(application::LogLevel level, std::string_view message_template,
                      const std::vector<std::string>& args,
                      const std::exception_ptr& error) override {
    inner_->WriteWithError(level, message_template, args, error);
  }

 private:
  std::shared_ptr<application::ILogger> inner_;
};

// A logger that drops everything.
class NullLogger : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel) const override { return false; }
  void Write(application::LogLevel, std::string_view, const std::vector<std::string>&) override {}
};

}  // namespace quillbend::host
