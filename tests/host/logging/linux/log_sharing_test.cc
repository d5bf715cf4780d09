// Several processes logging into one folder at once, as clicked links and the window do.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "host/logging/output_template.h"
#include "host/logging/rolling_file_sink.h"
#include "fakes/temp_dir.h"

namespace quillbend::host {
namespace {

using quillbend::fakes::ReadFile;
using quillbend::fakes::TempDir;

constexpr int kProcesses = 6;
constexpr int kEntries = 400;
constexpr std::uint64_t kLimit = 16 * 1024;

void WriteEntries(const std::string& folder, int process) {
  auto sink = std::make_shared<RollingFileSink>(folder, kLimit, 31);
  sink->set_formatter(std::make_unique<OutputTemplateFormatter>("{Message}{NewLine}"));
  for (int i = 0; i < kEntries; ++i) {
    std::string text = fmt::format("p{} e{} {}", process, i, std::string(40 + i % 50, 'x'));
    sink->log(
        spdlog::details::log_msg(spdlog::source_loc{}, "Quillbend", spdlog::level::info, text));
  }
}

TEST(LogSharingTest, ConcurrentProcessesLoseAndInterleaveNothing) {
  TempDir folder;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      WriteEntries(folder.str(), p);
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Files in rolling order ("yyyyMMdd.log" sorts before "yyyyMMdd_001.log" within a day).
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder.path()))
    files.push_back(e.path());
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.stem().string() < b.stem().string(); });
  ASSERT_GT(files.size(), 1u) << "the entries should have filled more than one file";

  std::map<int, int> next_entry;  // per process, the entry expected next
  for (const auto& file : files) {
    std::string content = ReadFile(file);
    EXPECT_LE(content.size(), kLimit) << file;
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
      int p = -1;
      int e = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "p%d e%d ", &p, &e), 2) << line;
      EXPECT_EQ(line, fmt::format("p{} e{} {}", p, e, std::string(40 + e % 50, 'x')));
      EXPECT_EQ(e, next_entry[p]) << "process " << p << " in " << file;
      next_entry[p] = e + 1;
    }
  }
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(next_entry[p], kEntries) << "process " << p;
}

}  // namespace
}  // namespace quillbend::host
