// An installed copy of the built program: its install step, and a waiting update applied by the
// starts of the links that arrive.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "e2e/linux/e2e_fixture.h"
#include "host/package/file_digest.h"
#include "host/package/pending_release.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;

class InstallE2eTest : public E2eTest {
 protected:
  // The built program with a window program of `window` beside it, as a build leaves them.
  fs::path Source(const std::string& window) {
    fs::path program = root_.path() / "build" / "quillbend";
    fs::remove(program);
    Place(QuillbendProgram(), program);
    WriteFile(program.parent_path() / "quillbend-window", window);
    return program;
  }

  // Links the file where it can, as copies of the program are large.
  static void Place(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (error) fs::copy_file(from, to);
  }

  RunResult RunAt(const fs::path& program, const std::vector<std::string>& args) {
    return RunProgram(program.string(), args, env_);
  }

  // Each file's bytes, by name.
  static std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
  }
  static std::string Names(const std::map<std::string, std::string>& files) {
    std::string names;
    for (const auto& [name, bytes] : files)
      names += name + " (" + std::to_string(bytes.size()) + ") ";
    return names;
  }
};

// Given an installed copy and a downloaded release waiting (the built window program, and a
// program that hands its links to the built one), we should see the links of many starts at once
// all routed, and the release put in place once: nothing but the programs and the marker is left.
TEST_F(InstallE2eTest, ConcurrentStartsApplyAWaitingReleaseOnce) {
  constexpr int kStarts = 12;
  AddStubBrowser("Stub Chrome", "example.com");
  repo_.reset();
  const fs::path folder = root_.path() / "Programs" / "Quillbend";
  ASSERT_EQ(RunAt(Source("old window"), {"--install", folder.string()}).status, 0);

  host::package::ReleaseAsset release;
  release.Version = host::package::SemanticVersion::Parse("99.0.0");
  auto offer = [&](const std::string& part, const std::string& name, const fs::path& from) {
    host::package::ReleaseFile file{name, fs::file_size(from), ""};
    Place(from, host::package::DownloadPath(AppData(), file));
    file.Sha256 = host::package::Sha256OfFile(from);
    release.Files[part] = file;
  };
  const fs::path program = root_.path() / "new-program";
  const std::string new_program = "#!/bin/sh\nexec '" + QuillbendProgram() + "' \"$@\"\n";
  WriteFile(program, new_program);
  const fs::path window = fs::path(QuillbendProgram()).parent_path() / "quillbend-window";
  offer("program", "quillbend-99.0.0-full", program);
  offer("window", "quillbend-window-99.0.0-full", window);
  host::package::WritePendingRelease(AppData(), release);

  std::vector<std::unique_ptr<RunningProgram>> starts;
  for (int i = 0; i < kStarts; ++i) {
    starts.push_back(std::make_unique<RunningProgram>(
        (folder / "quillbend").string(),
        std::vector<std::string>{"https://example.com/" + std::to_string(i)}, env_));
  }
  for (auto& start : starts) EXPECT_EQ(start->Wait().status, 0) << start->Wait().err;

  std::set<std::string> routed, expected;
  for (const auto& start : StubStarts()) routed.insert(start.back());
  for (int i = 0; i < kStarts; ++i) expected.insert("https://example.com/" + std::to_string(i));
  EXPECT_EQ(routed, expected);
  std::map<std::string, std::string> files = Files(folder);
  EXPECT_EQ(files.size(), 3u) << Names(files);
  EXPECT_TRUE(files["quillbend-window"] == ReadFile(window));
  EXPECT_EQ(files["quillbend"], new_program);
  EXPECT_EQ(files["quillbend.install"], "installed\n");
  EXPECT_FALSE(fs::exists(host::package::PendingRecordPath(AppData())));
}

// Given an install on a small disk, a re-install whose window program does not fit should fail
// and leave the old install as it was.
TEST_F(InstallE2eTest, ReinstallThatRunsOutOfSpaceLeavesTheOldInstall) {
  const fs::path folder = root_.path() / "small";
  fs::create_directories(folder);
  // Room for the program and one more MiB.
  const std::string size = "size=" + std::to_string(fs::file_size(QuillbendProgram()) + (1 << 20));
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  struct Unmount {
    const fs::path& folder;
    ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
  } unmount{folder};
  ASSERT_EQ(RunAt(Source("old window"), {"--install", folder.string()}).status, 0);
  const std::map<std::string, std::string> installed = Files(folder);
  ASSERT_EQ(installed.size(), 3u);

  RunResult failed = RunAt(Source(std::string(4 << 20, 'w')), {"--install", folder.string()});
  EXPECT_EQ(failed.status, 1) << failed.err;
  std::map<std::string, std::string> after = Files(folder);
  EXPECT_TRUE(after == installed) << Names(after);
}

}  // namespace
}  // namespace quillbend::fakes
