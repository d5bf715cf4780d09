// Renders log entries by an output template such as
// "{Timestamp:yyyy-MM-dd HH:mm:ss.fff zzz} [{Level:u3}] {Message:lj}{NewLine}{Exception}".
//
// Known fields: Timestamp (local time; the format's yyyy, MM, dd, HH, mm, ss, fff and zzz are
// replaced, every other character is copied), Level (u3 gives "VRB", "DBG", "INF", "WRN",
// "ERR", "FTL"; any other format the full name), Message (the already rendered message),
// NewLine (the platform line break) and Exception (the attached error's text and a line break,
// or nothing). Anything else is copied as written. The template is parsed once; formatting is
// thread-safe.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/formatter.h>

namespace quillbend::host {

class OutputTemplateFormatter : public spdlog::formatter {
 public:
  explicit OutputTemplateFormatter(std::string_view output_template);

  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;

  // spdlog's record has no field for an attached error. A logger that writes an entry with an
  // error sets it here for the duration of that one synchronous call; the formatters read it
  // on the same thread.
  class ScopedError {
   public:
    explicit ScopedError(const std::exception_ptr& error);
    ~ScopedError();
    ScopedError(const ScopedError&) = delete;
    ScopedError& operator=(const ScopedError&) = delete;

   private:
    const std::exception_ptr* previous_;
  };

  struct Token {
    enum class Kind { kText, kTimestamp, kLevel, kMessage, kLineBreak, kException } kind;
    std::string text;  // the literal text, or the field's format
  };

 private:
  std::vector<Token> tokens_;
};

}  // namespace quillbend::host
