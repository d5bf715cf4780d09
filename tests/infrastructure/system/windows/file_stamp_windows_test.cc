// File stamps on Windows: what tells two states of a file apart, and the two seconds that NTFS
// times need before they are trusted.
#include "infrastructure/system/file_stamp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "domain/utf8_path.h"
#include "fakes/temp_dir.h"

namespace quillbend::infrastructure {
namespace {

using fakes::TempDir;
using fakes::WriteFile;

TEST(FileStampWindowsTest, StampsTellReplacedGrownAndMissingFilesApart) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / domain::Utf8Path("räte.db");
  const std::string path = domain::PathUtf8(file);
  EXPECT_FALSE(StampFile(path).exists);

  WriteFile(file, "abc");
  const FileStamp first = StampFile(path);
  ASSERT_TRUE(first.exists);
  EXPECT_EQ(first.size, 3u);
  EXPECT_EQ(StampFile(path), first) << "nothing changed";
  const std::int64_t now = FileClockNowNs();
  EXPECT_LE(first.modified_ns, now) << "file times and the clock count from the same moment";
  EXPECT_GT(first.modified_ns, now - 60'000'000'000);

  // The same size and, possibly, the same times: only the file's identity differs.
  WriteFile(dir.path() / "other", "xyz");
  std::filesystem::last_write_time(dir.path() / "other", std::filesystem::last_write_time(file));
  std::filesystem::rename(dir.path() / "other", file);
  const FileStamp replaced = StampFile(path);
  EXPECT_NE(replaced, first);
  EXPECT_NE(replaced.inode, first.inode);

  WriteFile(file, "abcd");
  EXPECT_EQ(StampFile(path).size, 4u);
}

TEST(FileStampWindowsTest, TimesSettleTwoSecondsAfterTheyWereSet) {
  constexpr std::int64_t s = 1'000'000'000;
  struct Case {
    const char* name;
    std::int64_t modified_ns;
    std::int64_t changed_ns;
    std::int64_t clock_ns;
    bool settled;
  };
  const Case cases[] = {
      {"WithinTwoSeconds", 100 * s, 100 * s, 102 * s, false},
      {"PastTwoSeconds", 100 * s, 100 * s, 102 * s + 1, true},
      {"EntryChangedLater", 100 * s, 101 * s, 102 * s + 1, false},
      {"TimesAfterTheClock", 105 * s, 105 * s, 102 * s, false},
  };
  for (const Case& c : cases) {
    const FileStamp stamp{.exists = true, .modified_ns = c.modified_ns, .changed_ns = c.changed_ns};
    EXPECT_EQ(IsSettled(stamp, c.clock_ns), c.settled) << c.name;
  }
  EXPECT_TRUE(IsSettled(FileStamp{}, 0)) << "a missing file";
}

}  // namespace
}  // namespace quillbend::infrastructure
