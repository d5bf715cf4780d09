#include "host/logging/rolling_file_sink.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "domain/utf8_path.h"

namespace quillbend::host {
namespace {

namespace fs = std::filesystem;
using domain::PathUtf8;
using domain::Utf8Path;

struct LogName {
  std::string day;
  int sequence;
  std::string name;
};

// Parses "yyyyMMdd.log" and "yyyyMMdd_NNN.log"; anything else is not one of ours.
std::optional<LogName> ParseName(const std::string& name) {
  auto digits = [](std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  constexpr std::string_view kExt = ".log";
  if (name.size() < 8 + kExt.size() || !name.ends_with(kExt)) return std::nullopt;
  std::string_view stem(name.data(), name.size() - kExt.size());
  if (!digits(stem.substr(0, 8))) return std::nullopt;
  if (stem.size() == 8) return LogName{std::string(stem), 0, name};
  std::string_view seq = stem.substr(9);
  if (stem[8] != '_' || seq.size() < 3 || seq.size() > 9 || !digits(seq)) return std::nullopt;
  return LogName{std::string(stem.substr(0, 8)), std::stoi(std::string(seq)), name};
}

std::vector<LogName> ListLogs(const fs::path& folder) {
  std::vector<LogName> logs;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto parsed = ParseName(PathUtf8(it->path().filename()))) logs.push_back(*parsed);
  }
  return logs;
}

std::string LocalDay(spdlog::log_clock::time_point time) {
  long offset = 0;
  std::tm tm = LocalTime(spdlog::log_clock::to_time_t(time), &offset);
  return fmt::format("{:04}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Bounds the moves to a next file for one entry, so a folder that keeps failing cannot hold a
// writer in a loop.
constexpr int kMaxAttempts = 64;

}  // namespace

RollingFileSink::RollingFileSink(std::string folder, std::uint64_t size_limit,
                                 std::size_t retained_files)
    : folder_(std::move(folder)), size_limit_(size_limit), retained_files_(retained_files) {}

std::string RollingFileSink::FileName(const std::string& day, int sequence) {
  if (sequence == 0) return day + ".log";
  return fmt::format("{}_{:03}.log", day, sequence);
}

void RollingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t entry;
  formatter_->format(msg, entry);
  std::string day = LocalDay(msg.time);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (!file_ || day != day_) {
      OpenDay(day);
      if (!file_) return;
    }
    switch (file_->Append(entry.data(), entry.size(), size_limit_)) {
      case AppendFile::Result::kWritten:
        return;
      case AppendFile::Result::kFull:
        OpenSequence(day_, sequence_ + 1);
        if (!file_) return;
        break;
      case AppendFile::Result::kGone:
        // Deleted by another process's retention: start over from what the folder holds now.
        file_.reset();
        break;
      case AppendFile::Result::kFailed:
        file_.reset();
        return;
    }
  }
}

void RollingFileSink::OpenDay(const std::string& day) {
  // Start at the day's newest file: other processes may have rolled already. The day's files
  // follow each other without gaps unless the retention removed the first of them, so only
  // then (or before the day's first file) is the folder listed.
  const fs::path folder = Utf8Path(folder_);
  std::error_code ec;
  int sequence = 0;
  if (fs::exists(folder / Utf8Path(FileName(day, 0)), ec)) {
    while (fs::exists(folder / Utf8Path(FileName(day, sequence + 1)), ec)) ++sequence;
  } else {
    for (const LogName& log : ListLogs(folder)) {
      if (log.day == day) sequence = std::max(sequence, log.sequence);
    }
  }
  OpenSequence(day, sequence);
}

void RollingFileSink::OpenSequence(const std::string& day, int sequence) {
  file_.reset();
  std::string name = FileName(day, sequence);
  const std::string path = PathUtf8(Utf8Path(folder_) / Utf8Path(name));
  bool created = false;
  file_ = AppendFile::Open(path, &created);
  if (!file_) {
    std::error_code ec;
    fs::create_directories(Utf8Path(folder_), ec);
    file_ = AppendFile::Open(path, &created);
  }
  day_ = day;
  sequence_ = sequence;
  if (file_ && created) ApplyRetention(name);
}

void RollingFileSink::ApplyRetention(const std::string& current_name) {
  std::vector<LogName> logs = ListLogs(Utf8Path(folder_));
  if (logs.size() <= retained_files_) return;
  std::sort(logs.begin(), logs.end(), [](const LogName& a, const LogName& b) {
    return std::tie(a.day, a.sequence) > std::tie(b.day, b.sequence);
  });
  for (std::size_t i = retained_files_; i < logs.size(); ++i) {
    if (logs[i].name == current_name) continue;
    // Another process may have deleted it first; that is fine.
    std::error_code ec;
    fs::remove(Utf8Path(folder_) / Utf8Path(logs[i].name), ec);
  }
}

}  // namespace quillbend::host
