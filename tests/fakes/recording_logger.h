// The tests' one logger: it records every entry (level, category, template, arguments, the
// rendered text and any attached error). Loggers made by ForCategory share their parent's
// record, which is how FakeLoggerFactory hands out one logger per category. Safe to use from
// several threads.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/effect.h"
#include "application/logging/logger.h"

namespace quillbend::fakes {

struct LogEntry {
  application::LogLevel level;
  std::string category;  // "" for a logger not made by ForCategory
  std::string message_template;
  std::vector<std::string> args;
  std::string text;  // the rendered message
  std::exception_ptr error;
  std::string error_text;  // the attached error's description, or ""
};

class RecordingLogger : public application::ILogger {
 public:
  RecordingLogger() : record_(std::make_shared<Record>()) {}

  bool IsEnabled(application::LogLevel) const override { return true; }
  void Write(application::LogLevel level, std::string_view message_template,
             const std::vector<std::string>& args) override {
    WriteWithError(level, message_template, args, nullptr);
  }
  void WriteWithError(application::LogLevel level, std::string_view message_template,
                      const std::vector<std::string>& args,
                      const std::exception_ptr& error) override {
    LogEntry entry{level,
                   category_,
                   std::string(message_template),
                   args,
                   application::RenderTemplate(message_template, args),
                   error,
                   error ? application::DescribeException(error) : ""};
    std::lock_guard lock(record_->mutex);
    record_->entries.push_back(std::move(entry));
    if (record_->on_write) record_->on_write(record_->entries.back());
  }

  // A logger of `category` writing into this logger's record.
  std::shared_ptr<RecordingLogger> ForCategory(std::string category) const {
    return std::shared_ptr<RecordingLogger>(new RecordingLogger(record_, std::move(category)));
  }

  std::vector<LogEntry> Entries() const {
    std::lock_guard lock(record_->mutex);
    return record_->entries;
  }
  std::vector<LogEntry> At(application::LogLevel level) const {
    std::vector<LogEntry> found;
    for (auto& e : Entries()) {
      if (e.level == level) found.push_back(std::move(e));
    }
    return found;
  }
  // The rendered texts in order; with a level, only those of that level.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (auto& e : Entries()) lines.push_back(std::move(e.text));
    return lines;
  }
  std::vector<std::string> Lines(application::LogLevel level) const {
    std::vector<std::string> lines;
    for (auto& e : At(level)) lines.push_back(std::move(e.text));
    return lines;
  }
  // Called with every entry as it is written, under the record's lock.
  void OnWrite(std::function<void(const LogEntry&)> f) {
    std::lock_guard lock(record_->mutex);
    record_->on_write = std::move(f);
  }

 private:
  struct Record {
    std::mutex mutex;
    std::vector<LogEntry> entries;
    std::function<void(const LogEntry&)> on_write;
  };
  RecordingLogger(std::shared_ptr<Record> record, std::string category)
      : record_(std::move(record)), category_(std::move(category)) {}

  std::shared_ptr<Record> record_;
  std::string category_;
};

}  // namespace quillbend::fakes
