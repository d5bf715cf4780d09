#include "host/package/package_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "fakes/temp_dir.h"

namespace quillbend::host::package {
namespace {

namespace fs = std::filesystem;

// Given a held lock, we should see another holder wait until it is let go, and no file left.
TEST(FileLockTest, OneHolderAtATime) {
  fakes::TempDir temp;
  const fs::path path = temp.path() / "lock";
  std::optional<FileLock> first(std::in_place, path);
  std::atomic<bool> second_held{false};
  std::thread second([&] {
    FileLock lock(path);
    second_held = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(second_held);
  first.reset();
  second.join();
  EXPECT_TRUE(second_held);
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace quillbend::host::package
