// The rolling log files: one per local day, numbered files past the size limit, retention, and
// files that another writer filled, rolled or deleted first. Time zone fixed at UTC.
#include "host/logging/rolling_file_sink.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "host/logging/output_template.h"
#include "fakes/temp_dir.h"

namespace quillbend::host {
namespace {

using namespace std::chrono;
using quillbend::fakes::ReadFile;
using quillbend::fakes::TempDir;
using quillbend::fakes::WriteFile;

class RollingFileSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  std::shared_ptr<RollingFileSink> MakeSink(std::uint64_t limit = 1000, std::size_t retained = 31) {
    auto sink = std::make_shared<RollingFileSink>(folder_.str(), limit, retained);
    sink->set_formatter(std::make_unique<OutputTemplateFormatter>("{Message}{NewLine}"));
    return sink;
  }

  static void Write(RollingFileSink& sink, const char* text,
                    spdlog::log_clock::time_point at = sys_days(2026y / 3 / 4) + 12h) {
    sink.log(
        spdlog::details::log_msg(at, spdlog::source_loc{}, "Quillbend", spdlog::level::info, text));
  }

  // File name -> content, for every file in the folder.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
  }

  std::filesystem::path Path(const std::string& name) const { return folder_.path() / name; }

  TempDir folder_;
};

using FileMap = std::map<std::string, std::string>;

TEST_F(RollingFileSinkTest, OneFilePerLocalDay) {
  auto sink = MakeSink();
  Write(*sink, "late", sys_days(2026y / 3 / 4) + 23h + 59min);
  Write(*sink, "early", sys_days(2026y / 3 / 5) + 1min);
  Write(*sink, "later", sys_days(2026y / 3 / 5) + 2min);
  EXPECT_EQ(Contents(), (FileMap{{"20260304.log", "late\n"}, {"20260305.log", "early\nlater\n"}}));
}

TEST_F(RollingFileSinkTest, CreatesMissingFolder) {
  auto sink = std::make_shared<RollingFileSink>((folder_.path() / "Quillbend" / "Logs").string());
  sink->set_formatter(std::make_unique<OutputTemplateFormatter>("{Message}{NewLine}"));
  Write(*sink, "a");
  EXPECT_EQ(ReadFile(folder_.path() / "Quillbend" / "Logs" / "20260304.log"), "a\n");
}

TEST_F(RollingFileSinkTest, ContinuesInNumberedFileWhenEntryWouldPassLimit) {
  auto sink = MakeSink(/*limit=*/10);
  for (const char* text : {"aaaa", "bbbb", "cccc", "dddd", "eeee"}) Write(*sink, text);
  EXPECT_EQ(Contents(), (FileMap{{"20260304.log", "aaaa\nbbbb\n"},
                                 {"20260304_001.log", "cccc\ndddd\n"},
                                 {"20260304_002.log", "eeee\n"}}));
}

TEST_F(RollingFileSinkTest, EntryLargerThanLimitGoesWholeIntoAnEmptyFile) {
  auto sink = MakeSink(/*limit=*/4);
  Write(*sink, "too long");
  Write(*sink, "x");
  EXPECT_EQ(Contents(), (FileMap{{"20260304.log", "too long\n"}, {"20260304_001.log", "x\n"}}));
}

// The day's files follow each other; the retention may have removed the first of them.
TEST_F(RollingFileSinkTest, StartsAtTheDaysNewestFile) {
  struct Case {
    FileMap before;
    FileMap after;
  };
  const Case cases[] = {
      {{{"20260304.log", "full\n"}, {"20260304_001.log", "x\n"}},
       {{"20260304.log", "full\n"}, {"20260304_001.log", "x\nnew\n"}}},
      {{{"20260304_001.log", "full\n"}, {"20260304_002.log", "x\n"}},
       {{"20260304_001.log", "full\n"}, {"20260304_002.log", "x\nnew\n"}}},
  };
  for (const Case& c : cases) {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      std::filesystem::remove(entry.path());
    }
    for (const auto& [name, content] : c.before) WriteFile(Path(name), content);
    auto sink = MakeSink();
    Write(*sink, "new");
    EXPECT_EQ(Contents(), c.after);
  }
}

TEST_F(RollingFileSinkTest, FollowsAnotherWriterThatRolledFirst) {
  auto first = MakeSink(/*limit=*/10);
  auto second = MakeSink(/*limit=*/10);
  Write(*first, "a1a1");
  Write(*second, "b1b1");
  Write(*first, "a2a2");   // the day's file is full: first moves on to _001
  Write(*second, "b2b2");  // second finds it full too and appends to _001, truncating nothing
  Write(*second, "b3b3");
  Write(*first, "a3a3");
  EXPECT_EQ(Contents(), (FileMap{{"20260304.log", "a1a1\nb1b1\n"},
                                 {"20260304_001.log", "a2a2\nb2b2\n"},
                                 {"20260304_002.log", "b3b3\na3a3\n"}}));
}

TEST_F(RollingFileSinkTest, RecreatesFileDeletedByAnotherWriter) {
  auto sink = MakeSink();
  Write(*sink, "a");
  std::filesystem::remove(Path("20260304.log"));
  Write(*sink, "b");
  EXPECT_EQ(Contents(), (FileMap{{"20260304.log", "b\n"}}));
}

TEST_F(RollingFileSinkTest, KeepsOnlyTheNewestFiles) {
  // Given 32 log files of older days (two of them on the oldest day) and two files that are not
  // logs, opening today's file should delete the two oldest logs and nothing else.
  WriteFile(Path("20260101.log"), "");
  WriteFile(Path("20260101_001.log"), "");
  for (int day = 2; day <= 31; ++day) {
    WriteFile(Path(fmt::format("202601{:02}.log", day)), "");
  }
  WriteFile(Path("notes.txt"), "");
  WriteFile(Path("2026.log"), "");
  auto sink = MakeSink(1000, 31);
  Write(*sink, "today");

  FileMap files = Contents();
  EXPECT_EQ(files.count("20260101.log"), 0u);
  EXPECT_EQ(files.count("20260101_001.log"), 0u);
  EXPECT_EQ(files.count("20260102.log"), 1u);
  EXPECT_EQ(files.count("notes.txt"), 1u);
  EXPECT_EQ(files.count("2026.log"), 1u);
  EXPECT_EQ(files["20260304.log"], "today\n");
  EXPECT_EQ(files.size(), 31u + 2u);
}

// A process that appends to a file another one started leaves the retention to whoever starts
// the next file: a clicked link does not list the folder.
TEST_F(RollingFileSinkTest, RetentionRunsOnlyWhenAFileIsStarted) {
  for (int day = 1; day <= 31; ++day) WriteFile(Path(fmt::format("202601{:02}.log", day)), "");
  WriteFile(Path("20260304.log"), "");
  auto sink = MakeSink(/*limit=*/6, /*retained=*/31);
  Write(*sink, "kept");
  EXPECT_EQ(Contents().count("20260101.log"), 1u);
  Write(*sink, "next");  // past the limit: 20260304_001.log is started
  FileMap files = Contents();
  EXPECT_EQ(files.count("20260101.log"), 0u);
  EXPECT_EQ(files.count("20260102.log"), 0u);
  EXPECT_EQ(files.count("20260103.log"), 1u);
  EXPECT_EQ(files["20260304.log"], "kept\n");
  EXPECT_EQ(files["20260304_001.log"], "next\n");
  EXPECT_EQ(files.size(), 31u);
}

TEST_F(RollingFileSinkTest, RetentionAlsoRunsWhenRolling) {
  auto sink = MakeSink(/*limit=*/2, /*retained=*/2);
  for (const char* text : {"a", "b", "c"}) Write(*sink, text);
  EXPECT_EQ(Contents(), (FileMap{{"20260304_001.log", "b\n"}, {"20260304_002.log", "c\n"}}));
}

TEST_F(RollingFileSinkTest, UnusableFolderLosesEntriesQuietly) {
  WriteFile(Path("blocked"), "");
  auto sink = std::make_shared<RollingFileSink>((folder_.path() / "blocked" / "Logs").string());
  sink->set_formatter(std::make_unique<OutputTemplateFormatter>("{Message}{NewLine}"));
  EXPECT_NO_THROW(Write(*sink, "lost"));
  EXPECT_EQ(Contents(), (FileMap{{"blocked", ""}}));
}

TEST(RollingFileNameTest, NamesByDayAndSequence) {
  EXPECT_EQ(RollingFileSink::FileName("20260304", 0), "20260304.log");
  EXPECT_EQ(RollingFileSink::FileName("20260304", 1), "20260304_001.log");
  EXPECT_EQ(RollingFileSink::FileName("20260304", 1234), "20260304_1234.log");
}

}  // namespace
}  // namespace quillbend::host
