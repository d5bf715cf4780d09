// Many clicked links at once: every one is its own process on the same data folder.
#include <regex>
#include <set>
#include <sstream>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "e2e/linux/e2e_fixture.h"

namespace quillbend::fakes {
namespace {

constexpr int kProcesses = 16;

class ConcurrentStartTest : public E2eTest {
 protected:
  std::vector<RunResult> RunAllAtOnce() {
    std::vector<std::unique_ptr<RunningProgram>> running;
    for (int i = 0; i < kProcesses; ++i) {
      running.push_back(std::make_unique<RunningProgram>(
          QuillbendProgram(), std::vector<std::string>{"https://example.com/" + std::to_string(i)},
          env_));
    }
    std::vector<RunResult> results;
    for (auto& r : running) results.push_back(r->Wait());
    return results;
  }

  // Every log line is one whole entry, and each text appears as often as expected.
  void ExpectWholeEntries(const std::string& log) {
    static const std::regex kEntry(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d \[(DBG|INF|WRN|ERR)\] .*)");
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) EXPECT_TRUE(std::regex_match(line, kEntry)) << line;
  }

  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }
};

TEST_F(ConcurrentStartTest, EveryProcessRoutesItsLink) {
  AddStubBrowser("Stub Chrome", "example.com");
  repo_.reset();
  for (const RunResult& r : RunAllAtOnce()) EXPECT_EQ(r.status, 0) << r.err;

  std::set<std::string> routed;
  for (const auto& start : StubStarts()) routed.insert(start.back());
  std::set<std::string> expected;
  for (int i = 0; i < kProcesses; ++i) expected.insert("https://example.com/" + std::to_string(i));
  EXPECT_EQ(routed, expected);

  std::string log = LogText();
  ExpectWholeEntries(log);
  for (int i = 0; i < kProcesses; ++i) {
    EXPECT_EQ(Count(log, "] LaunchAsync(https://example.com/" + std::to_string(i) + ")\n"), 1) << i;
  }
}

TEST_F(ConcurrentStartTest, FreshFolderIsCreatedAndMigratedOnce) {
  // No database yet: the processes create and migrate it together; with no rules, each link is
  // skipped with its warning.
  for (const RunResult& r : RunAllAtOnce()) EXPECT_EQ(r.status, 0) << r.err;

  std::string log = LogText();
  ExpectWholeEntries(log);
  for (int i = 0; i < kProcesses; ++i) {
    EXPECT_EQ(Count(log, "[WRN] No match for URL: https://example.com/" + std::to_string(i) + "\n"),
              1)
        << i;
  }
  EXPECT_EQ(Count(log, "[ERR]"), 0) << log;
  SQLite::Database db((AppData() / "app.db").string());
  SQLite::Statement count(db, R"(SELECT COUNT(*), COUNT(DISTINCT "Id") FROM "Migration")");
  ASSERT_TRUE(count.executeStep());
  EXPECT_GT(count.getColumn(0).getInt(), 0);
  EXPECT_EQ(count.getColumn(0).getInt(), count.getColumn(1).getInt());
}

}  // namespace
}  // namespace quillbend::fakes
