// The log-file sink: one file per local day in one folder, named "yyyyMMdd.log"; when an entry
// would take the day's file past the size limit, the day continues in "yyyyMMdd_001.log",
// "yyyyMMdd_002.log", and so on. Whenever it starts a new file it deletes the oldest log files
// beyond the number kept; a process that appends to a file already there does not list the
// folder.
//
// Several processes write the same folder at once (every clicked link is its own process, and
// the window runs beside them). Files are opened for appending and each entry is one locked
// write, so entries are neither lost nor interleaved; a file another process filled or deleted
// first is noticed at the write and the sink moves on. Entries are written through: nothing is
// buffered in the process. Failures to create the folder or write a file lose the entry and
// never reach the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "host/logging/log_platform.h"

namespace quillbend::host {

class RollingFileSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static constexpr std::uint64_t kDefaultSizeLimit = 10'485'760;
  static constexpr std::size_t kDefaultRetainedFiles = 31;

  RollingFileSink(std::string folder, std::uint64_t size_limit = kDefaultSizeLimit,
                  std::size_t retained_files = kDefaultRetainedFiles);

  // "yyyyMMdd.log" for sequence 0, else "yyyyMMdd_NNN.log" (at least three digits).
  static std::string FileName(const std::string& day, int sequence);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  void OpenDay(const std::string& day);
  void OpenSequence(const std::string& day, int sequence);
  void ApplyRetention(const std::string& current_name);

  std::string folder_;
  std::uint64_t size_limit_;
  std::size_t retained_files_;
  std::string day_;
  int sequence_ = 0;
  std::unique_ptr<AppendFile> file_;
};

}  // namespace quillbend::host
