// The whole road of an update, through real processes: a copy installed into a temporary
// folder finds a newer release on a local HTTPS server, downloads it, and its next start
// applies it and runs the new version.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "fakes/temp_dir.h"
#include "host/package/file_digest.h"
#include "host/package/install_layout.h"
#include "host/package/pending_release.h"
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

}  // namespace
}  // namespace quillbend::fakes
