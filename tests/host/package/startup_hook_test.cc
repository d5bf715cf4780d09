#include "host/package/startup_hook.h"

#include <gtest/gtest.h>

#include <set>

#include "fakes/temp_dir.h"
#include "host/package/file_digest.h"
#include "host/package/install_layout.h"
#include "host/package/pending_release.h"

namespace quillbend::host::package {
namespace {

namespace fs = std::filesystem;
using quillbend::fakes::ReadFile;
using quillbend::fakes::TempDir;
using quillbend::fakes::WriteFile;

// Given a copy of version 1.2.3 in app/ and a data folder, with a release that may wait.
class StartupHookTest : public ::testing::Test {
 protected:
  StartupHookTest() {
    options_.Executable = temp_.path() / "app" / "quillbend";
    options_.DataDir = temp_.path() / "data";
    options_.CurrentVersion = "1.2.3";
    WriteFile(options_.Executable, "old program");
    fs::permissions(options_.Executable, fs::perms::owner_all | fs::perms::group_read);
  }

  void Install() { WriteFile(InstallLocator(options_.Executable).Marker(), "installed\n"); }

  // Downloads `content` as file `name` and describes it with the digest of `recorded`.
  ReleaseFile Download(const std::string& name, const std::string& content,
                       const std::string& recorded) {
    ReleaseFile file{name, recorded.size(), ""};
    WriteFile(temp_.path() / "digest", recorded);
    file.Sha256 = Sha256OfFile(temp_.path() / "digest");
    WriteFile(DownloadPath(options_.DataDir, file), content);
    return file;
  }

  // Downloads `content` as release `version` of the program and records it with the digest of
  // `recorded`; with a window program when `window` (content, recorded) is given.
  ReleaseAsset Wait(const std::string& version, const std::string& content,
                    const std::string& recorded,
                    std::optional<std::pair<std::string, std::string>> window = std::nullopt) {
    ReleaseAsset asset;
    asset.Version = SemanticVersion::Parse(version);
    asset.Files["program"] = Download("quillbend-" + version + "-full", content, recorded);
    if (window) {
      asset.Files["window"] =
          Download("quillbend-window-" + version + "-full", window->first, window->second);
    }
    WritePendingRelease(options_.DataDir, asset);
    return asset;
  }

  bool Downloaded(const ReleaseAsset& asset) const {
    for (const auto& [part, file] : asset.Files) {
      if (fs::exists(DownloadPath(options_.DataDir, file))) return true;
    }
    return false;
  }
  fs::path Window() const { return InstallLocator(options_.Executable).WindowProgram(); }
  bool Waiting() const { return fs::exists(PendingRecordPath(options_.DataDir)); }
  std::string Program() const { return ReadFile(options_.Executable); }

  TempDir temp_;
  StartupHookOptions options_;
};

TEST_F(StartupHookTest, PortableCopyIgnoresWaitingRelease) {
  Wait("1.3.0", "new program", "new program");
  EXPECT_EQ(ApplyPendingRelease(options_), ApplyResult::Nothing);
  EXPECT_EQ(Program(), "old program");
  EXPECT_TRUE(Waiting());
}

TEST_F(StartupHookTest, InstalledCopyWithNothingWaitingDoesNothing) {
  Install();
  EXPECT_EQ(ApplyPendingRelease(options_), ApplyResult::Nothing);
  EXPECT_EQ(RunStartupHook({"quillbend", "https://example.com"}, options_), std::nullopt);
  EXPECT_EQ(Program(), "old program");
}

TEST_F(StartupHookTest, AppliesNewerVerifiedReleaseKeepingPermissions) {
  Install();
  // As the platform keeps them (POSIX modes, or a read-only flag).
  const fs::perms permissions = fs::status(options_.Executable).permissions();
  ReleaseAsset asset = Wait("1.3.0", "new program", "new program");
  EXPECT_EQ(ApplyPendingRelease(options_), ApplyResult::Applied);
  EXPECT_EQ(Program(), "new program");
  EXPECT_EQ(fs::status(options_.Executable).permissions(), permissions);
  EXPECT_FALSE(Waiting());
  EXPECT_FALSE(Downloaded(asset));
  // Nothing but the program and its marker is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(options_.Executable.parent_path()),
                          fs::directory_iterator()),
            2);
}

struct NotAppliedCase {
  const char* name;
  std::string running;
  std::string waiting;
  std::string content;
  std::string recorded;
  ApplyResult result;
};

TEST_F(StartupHookTest, LeavesProgramAloneAndClearsWhatCannotBeApplied) {
  const NotAppliedCase cases[] = {
      {"same version", "1.3.0", "1.3.0", "new program", "new program", ApplyResult::Nothing},
      {"older", "1.3.0", "1.2.9", "new program", "new program", ApplyResult::Nothing},
      {"pre-release of running", "1.3.0", "1.3.0-beta", "new", "new", ApplyResult::Nothing},
      {"changed after download", "1.2.3", "1.3.0", "evil program", "new program",
       ApplyResult::Rejected},
      {"cut short", "1.2.3", "1.3.0", "new prog", "new program", ApplyResult::Rejected},
  };
  Install();
  for (const NotAppliedCase& c : cases) {
    SCOPED_TRACE(c.name);
    options_.CurrentVersion = c.running;
    ReleaseAsset asset = Wait(c.waiting, c.content, c.recorded);
    EXPECT_EQ(ApplyPendingRelease(options_), c.result);
    EXPECT_EQ(Program(), "old program");
    EXPECT_FALSE(Waiting());
    EXPECT_FALSE(Downloaded(asset));
  }
}

// Given a copy with its window program, a release replaces both programs or neither.
TEST_F(StartupHookTest, ReplacesBothProgramsOrNeither) {
  Install();
  WriteFile(Window(), "old window");
  using WindowFile = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    WindowFile window;
    ApplyResult result;
  };
  const Case cases[] = {
      {"window changed after download", WindowFile({"evil window", "new window"}),
       ApplyResult::Rejected},
      {"no window program in the release", std::nullopt, ApplyResult::Rejected},
      {"both match", WindowFile({"new window", "new window"}), ApplyResult::Applied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseAsset asset = Wait("1.3.0", "new program", "new program", c.window);
    EXPECT_EQ(ApplyPendingRelease(options_), c.result);
    bool applied = c.result == ApplyResult::Applied;
    EXPECT_EQ(Program(), applied ? "new program" : "old program");
    EXPECT_EQ(ReadFile(Window()), applied ? "new window" : "old window");
    EXPECT_FALSE(Waiting());
    EXPECT_FALSE(Downloaded(asset));
    EXPECT_FALSE(fs::exists(ApplyJournalPath(options_.Executable)));
  }
  // Only the two programs and the marker are left.
  EXPECT_EQ(std::distance(fs::directory_iterator(options_.Executable.parent_path()),
                          fs::directory_iterator()),
            3);
}

// Given a start that ended after moving the window program but before the program, the next
// start should finish the move, and never move a file from outside the program's folder.
TEST_F(StartupHookTest, FinishesAnInterruptedApplyAtTheNextStart) {
  Install();
  fs::path folder = options_.Executable.parent_path();
  WriteFile(Window(), "new window");
  WriteFile(folder / "quillbend.new-9", "new program");
  WriteFile(temp_.path() / "outside", "outside");
  WriteFile(ApplyJournalPath(options_.Executable),
            R"([["quillbend-window.new-9","quillbend-window"],["quillbend.new-9","quillbend"],)"
            R"(["../outside","quillbend-window"]])");

  EXPECT_EQ(ApplyPendingRelease(options_), ApplyResult::Applied);
  EXPECT_EQ(Program(), "new program");
  EXPECT_EQ(ReadFile(Window()), "new window");
  EXPECT_TRUE(fs::exists(temp_.path() / "outside"));
  EXPECT_FALSE(fs::exists(ApplyJournalPath(options_.Executable)));
  // Done: the next start has nothing left to do.
  EXPECT_EQ(ApplyPendingRelease(options_), ApplyResult::Nothing);
}

// Given new files that starts which ended while copying them left beside the programs, the next
// apply should remove them, and nothing else.
TEST_F(StartupHookTest, RemovesWhatEndedStartsLeftBehind) {
  Install();
  WriteFile(Window(), "old window");
  const fs::path folder = options_.Executable.parent_path();
  for (const fs::path& left :
       {Window(), options_.Executable, ApplyJournalPath(options_.Executable)}) {
    WriteFile(folder / (left.filename().string() + ".new-999999-0"), "left behind");
  }
  WriteFile(folder / "notes.new-1-2", "the user's");
  Wait("1.3.0", "new program", "new program", std::make_pair("new window", "new window"));
  EXPECT_EQ(ApplyPendingRelease(options_), ApplyResult::Applied);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{Window().filename().string(), "notes.new-1-2",
                                          "quillbend", std::string(kInstallMarkerName)}));
}

TEST_F(StartupHookTest, MalformedRecordIsRemoved) {
  Install();
  WriteFile(PendingRecordPath(options_.DataDir), R"({"type":"full","fileName":"../x"})");
  EXPECT_EQ(ApplyPendingRelease(options_), ApplyResult::Rejected);
  EXPECT_EQ(Program(), "old program");
  EXPECT_FALSE(Waiting());
}

TEST_F(StartupHookTest, InstallSwitchCopiesProgramAndWritesMarker) {
  WriteFile(Window(), "old window");
  fs::path target = temp_.path() / "installed";
  EXPECT_EQ(RunStartupHook({"quillbend", "--install", target.string()}, options_), 0);
  InstallLocator installed(target / "quillbend");
  EXPECT_TRUE(installed.IsInstalled());
  EXPECT_FALSE(installed.IsPortable());
  EXPECT_EQ(ReadFile(installed.Executable()), "old program");
  EXPECT_EQ(ReadFile(installed.WindowProgram()), "old window");
  EXPECT_TRUE(InstallLocator(options_.Executable).IsPortable());

  // Again over that install: both programs are replaced, and only they and the marker are there.
  WriteFile(options_.Executable, "new program");
  WriteFile(Window(), "new window");
  EXPECT_EQ(RunStartupHook({"quillbend", "--install", target.string()}, options_), 0);
  EXPECT_EQ(ReadFile(installed.Executable()), "new program");
  EXPECT_EQ(ReadFile(installed.WindowProgram()), "new window");
  EXPECT_TRUE(installed.IsInstalled());
  EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 3);

  EXPECT_EQ(RunStartupHook({"quillbend", "--install"}, options_), 2);
}

// Given an installed copy with a newer release waiting, the uninstall switch should run the
// uninstall and apply nothing; with anything after it, it should only say how it is used.
TEST_F(StartupHookTest, UninstallSwitchRunsTheUninstallInsteadOfApplying) {
  Install();
  Wait("1.3.0", "new program", "new program");
  int uninstalls = 0;
  options_.Uninstall = [&] { return ++uninstalls == 1 ? 0 : 1; };
  EXPECT_EQ(RunStartupHook({"quillbend", "--uninstall"}, options_), 0);
  EXPECT_EQ(RunStartupHook({"quillbend", "--uninstall", "now"}, options_), 2);
  EXPECT_EQ(uninstalls, 1);
  EXPECT_EQ(Program(), "old program");
  EXPECT_TRUE(Waiting());
}

// Given an installed copy, removing it should take its marker and both programs, and the folder
// only when nothing else is in it.
TEST_F(StartupHookTest, RemovingAnInstalledCopyTakesItsFilesAndAnEmptyFolder) {
  for (bool other_file : {false, true}) {
    SCOPED_TRACE(other_file ? "with another file" : "alone");
    const fs::path target = temp_.path() / "installed";
    WriteFile(Window(), "window");
    ASSERT_EQ(RunStartupHook({"quillbend", "--install", target.string()}, options_), 0);
    if (other_file) WriteFile(target / "notes.txt", "mine");
    const InstallLocator installed(target / "quillbend");

    const RemovedCopy removed = RemoveInstalledCopy(installed);

    EXPECT_EQ(removed.Files, (std::vector<fs::path>{installed.Marker(), installed.WindowProgram(),
                                                    installed.Executable()}));
    EXPECT_FALSE(removed.ProgramGoesAtExit);
    EXPECT_EQ(fs::exists(target), other_file);
    if (other_file) {
      EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
      fs::remove_all(target);
    }
  }
}

TEST_F(StartupHookTest, CopyThatDoesNotKnowItsFileIsNeverInstalled) {
  fs::path before = fs::current_path();
  fs::current_path(temp_.path());
  WriteFile(temp_.path() / std::string(kInstallMarkerName), "installed\n");
  bool installed = InstallLocator("").IsInstalled();
  fs::current_path(before);
  EXPECT_FALSE(installed);
}

}  // namespace
}  // namespace quillbend::host::package
