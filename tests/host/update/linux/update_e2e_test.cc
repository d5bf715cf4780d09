// The whole road of an update, through real processes: a copy installed into a temporary
// folder finds a newer release on a local HTTPS server, downloads it, and its next start
// applies it and runs the new version.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "e2e/linux/program_runner.h"
#include "fakes/temp_dir.h"
#include "host/package/file_digest.h"
#include "host/package/install_layout.h"
#include "host/package/package_platform.h"
#include "host/package/pending_release.h"
#include "host/package/staged_files.h"
#include "host/update/linux/https_test_server.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;
using quillbend::fakes::ReadFile;
using quillbend::fakes::TempDir;
using quillbend::fakes::WriteFile;

struct ProcessRun {
  int status;
  std::string output;
};

// Given the probe program of version 1.0.0 and a server offering 2.0.0 (the same program built
// with that version), we should see the installed copy update itself and the portable one not.
class UpdateEndToEndTest : public ::testing::Test {
 protected:
  UpdateEndToEndTest() {
    std::string release = ReadFile(QUILLBEND_UPDATE_PROBE_NEW);
    nlohmann::json feed = {{"assets",
                            {{{"type", "full"},
                              {"version", "2.0.0"},
                              {"files",
                               {{"program", Offer("update_probe-2.0.0-full", release)},
                                {"window", Offer("quillbend-window-2.0.0-full", kNewWindow)}}}},
                             {{"type", "delta"},
                              {"version", "2.0.0"},
                              {"files",
                               {{"program",
                                 {{"fileName", "update_probe-2.0.0-delta"},
                                  {"size", 1},
                                  {"sha256", std::string(64, '0')}}}}}}}}};
    server_.Serve("/releases/linux-x64/feed.json", feed.dump());
    // The probe comes with a window program beside it, as the program does.
    WriteFile(Source().parent_path() / "quillbend-window", kOldWindow);
    fs::copy_file(QUILLBEND_UPDATE_PROBE_OLD, Source());
    setenv("QUILLBEND_PROBE_DATA_DIR", DataDir().c_str(), 1);
    setenv("QUILLBEND_PROBE_BASE_URL", server_.BaseUrl().c_str(), 1);
    setenv("QUILLBEND_PROBE_CA_FILE", TestCertificates::Get().CaFile.c_str(), 1);
  }

  static constexpr const char* kOldWindow = "window 1.0.0";
  static constexpr const char* kNewWindow = "window 2.0.0";

  fs::path DataDir() const { return temp_.path() / "data"; }
  // The built probe with its window program, from where it is installed.
  fs::path Source() const { return temp_.path() / "build" / "update_probe_old"; }

  // Serves `content` as release file `name`; its entry in the feed.
  nlohmann::json Offer(const std::string& name, const std::string& content) {
    server_.Serve("/releases/linux-x64/" + name, content);
    WriteFile(temp_.path() / "offered", content);
    return {{"fileName", name},
            {"size", content.size()},
            {"sha256", host::package::Sha256OfFile(temp_.path() / "offered")}};
  }

  static ProcessRun Start(const fs::path& program, const std::string& args) {
    std::string command = "'" + program.string() + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ProcessRun run{-1, ""};
    char buffer[512];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  TempDir temp_;
  HttpsTestServer server_;
};

TEST_F(UpdateEndToEndTest, InstalledCopyDownloadsThenAppliesAtNextStart) {
  fs::path folder = temp_.path() / "Programs" / "Quillbend";
  ASSERT_EQ(Start(Source(), "--install '" + folder.string() + "'").status, 0);
  fs::path installed = folder / Source().filename();
  ASSERT_TRUE(host::package::InstallLocator(installed).IsInstalled());
  EXPECT_EQ(ReadFile(folder / "quillbend-window"), kOldWindow);
  EXPECT_EQ(Start(installed, "version").output, "version 1.0.0\n");

  // The watch checks at once, downloads, asks for a relaunch and lets the process end while
  // it waits for its next check.
  ProcessRun watch = Start(installed, "watch");
  EXPECT_EQ(watch.status, 0);
  EXPECT_EQ(watch.output,
            "log: Checking for updates...\n"
            "log: Found updates, applying...\n"
            "notice: Please relaunch to update to version 2.0.0.\n");
  EXPECT_TRUE(fs::exists(host::package::PendingRecordPath(DataDir())));
  EXPECT_EQ(Start(installed, "version").output, "version 2.0.0\n");

  // Applied once: the download is gone and the new version starts directly.
  EXPECT_FALSE(fs::exists(host::package::PendingRecordPath(DataDir())));
  EXPECT_TRUE(fs::is_empty(host::package::UpdatesFolder(DataDir())));
  EXPECT_EQ(Start(installed, "version").output, "version 2.0.0\n");
  EXPECT_EQ(ReadFile(installed), ReadFile(QUILLBEND_UPDATE_PROBE_NEW));
  EXPECT_EQ(ReadFile(folder / "quillbend-window"), kNewWindow);

  // The new version finds nothing newer.
  EXPECT_EQ(Start(installed, "check").output, "log: Checking for updates...\n");
}

TEST_F(UpdateEndToEndTest, TamperedDownloadIsNotApplied) {
  fs::path folder = temp_.path() / "app";
  ASSERT_EQ(Start(Source(), "--install '" + folder.string() + "'").status, 0);
  fs::path installed = folder / Source().filename();
  ASSERT_EQ(Start(installed, "check").status, 0);
  auto pending = host::package::ReadPendingRelease(DataDir());
  ASSERT_TRUE(pending);
  fs::path download = host::package::DownloadPath(DataDir(), pending->Program());
  std::string bytes = ReadFile(download);
  bytes[bytes.size() / 2] ^= 1;
  WriteFile(download, bytes);

  EXPECT_EQ(Start(installed, "version").output, "version 1.0.0\n");
  EXPECT_FALSE(fs::exists(download));
  EXPECT_EQ(ReadFile(installed), ReadFile(QUILLBEND_UPDATE_PROBE_OLD));
  EXPECT_EQ(ReadFile(folder / "quillbend-window"), kOldWindow);
}

TEST_F(UpdateEndToEndTest, PortableCopyAnnouncesAndKeepsRunningItsVersion) {
  ProcessRun check = Start(QUILLBEND_UPDATE_PROBE_OLD, "check");
  EXPECT_EQ(check.output,
            "log: Checking for updates...\n"
            "notice: An update to version 2.0.0 is available.\n"
            "event: 2.0.0\n");
  EXPECT_FALSE(fs::exists(host::package::UpdatesFolder(DataDir())));
  EXPECT_EQ(Start(QUILLBEND_UPDATE_PROBE_OLD, "version").output, "version 1.0.0\n");
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"/releases/linux-x64/feed.json"});
}

// Whether /proc/locks lists process `pid` as waiting for a file lock.
bool WaitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, arrow, kind, advisory, mode, holder;
    fields >> number >> arrow >> kind >> advisory >> mode >> holder;
    if (arrow == "->" && holder == std::to_string(pid)) return true;
  }
  return false;
}

// Whether process `pid` is stopped by a signal.
bool IsStopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T';
}

// Given an installed 1.0.0 with a downloaded release 1.5.0 waiting, and a start of it that
// waits on the apply lock while `--install` puts a build of 2.0.0 in the folder, we should see
// that start run 2.0.0, and the folder hold what the install copied, byte for byte.
TEST_F(UpdateEndToEndTest, StartThatWaitedKeepsTheInstallMadeMeanwhile) {
  fs::path folder = temp_.path() / "Programs" / "Quillbend";
  ASSERT_EQ(Start(Source(), "--install '" + folder.string() + "'").status, 0);
  const fs::path installed = folder / Source().filename();

  host::package::ReleaseAsset waiting;
  waiting.Version = host::package::SemanticVersion::Parse("1.5.0");
  auto offer = [&](const std::string& part, const std::string& name, const std::string& bytes) {
    host::package::ReleaseFile file{name, bytes.size(), ""};
    fs::create_directories(host::package::UpdatesFolder(DataDir()));
    WriteFile(host::package::DownloadPath(DataDir(), file), bytes);
    file.Sha256 = host::package::Sha256OfFile(host::package::DownloadPath(DataDir(), file));
    waiting.Files[part] = file;
  };
  offer("program", "update_probe-1.5.0-full", "#!/bin/sh\necho version 1.5.0\n");
  offer("window", "quillbend-window-1.5.0-full", "window 1.5.0");
  host::package::WritePendingRelease(DataDir(), waiting);

  // The fresh install: the 2.0.0 build with its window program.
  const fs::path fresh = temp_.path() / "build-2" / Source().filename();
  fs::create_directories(fresh.parent_path());
  fs::copy_file(QUILLBEND_UPDATE_PROBE_NEW, fresh);
  WriteFile(fresh.parent_path() / "quillbend-window", kNewWindow);

  // The start waits on the lock; it is held still (stopped) while the install takes the lock
  // and does its work, and goes on once the install has let go.
  std::optional<host::package::FileLock> lock(std::in_place,
                                              host::package::ApplyLockPath(installed));
  RunningProgram start(
      installed.string(), {"version"},
      {{"QUILLBEND_PROBE_DATA_DIR", DataDir().string()}, {"PATH", "/usr/bin:/bin"}});
  ASSERT_GT(start.Pid(), 0);
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!WaitsForALock(start.Pid()) && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(WaitsForALock(start.Pid()));
  ASSERT_EQ(kill(start.Pid(), SIGSTOP), 0);
  while (!IsStopped(start.Pid()) && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(IsStopped(start.Pid()));
  lock.reset();
  const ProcessRun install = Start(fresh, "--install '" + folder.string() + "'");
  kill(start.Pid(), SIGCONT);
  ASSERT_EQ(install.status, 0) << install.output;

  EXPECT_EQ(start.Wait().out, "version 2.0.0\n");
  // Compared as a whole: a difference would print the programs' bytes.
  EXPECT_TRUE(ReadFile(installed) == ReadFile(QUILLBEND_UPDATE_PROBE_NEW));
  EXPECT_EQ(ReadFile(folder / "quillbend-window"), kNewWindow);
  EXPECT_EQ(ReadFile(folder / "quillbend.install"), "installed\n");
  // The new programs judged the waiting release older than themselves and dropped it.
  EXPECT_FALSE(fs::exists(host::package::PendingRecordPath(DataDir())));
}

}  // namespace
}  // namespace quillbend::fakes
