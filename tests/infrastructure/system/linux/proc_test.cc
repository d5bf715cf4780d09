#include "infrastructure/system/proc.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "fakes/stub_browser.h"
#include "infrastructure/system/command_line.h"

namespace quillbend::infrastructure {
namespace {

using quillbend::fakes::StubBrowser;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Long enough that a stub that exits at once is judged by its exit code even on a busy machine.
constexpr std::chrono::milliseconds kLongGrace{20000};
// Short enough to keep the still-running case quick.
constexpr std::chrono::milliseconds kShortGrace{150};

bool ProcessGone(long pid) { return kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

// Waits (at most 10 s) for a process to be gone, zombie included.
bool WaitGone(long pid) {
  for (int i = 0; i < 2000 && !ProcessGone(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ProcessGone(pid);
}

class ProcTest : public ::testing::Test {
 protected:
  StubBrowser stub_;
};

struct ExitCase {
  int exit_code;
  bool success;
  friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << "exit code " << c.exit_code; }
};

class ProcExitTest : public ProcTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ProcExitTest, JudgesAProgramThatEndsWithinTheGracePeriodByItsExitCode) {
  stub_.ExitWith(GetParam().exit_code);
  EXPECT_EQ(Proc::RunAsync(StubBrowser::Program(), {}, kLongGrace), GetParam().success);
  ASSERT_TRUE(stub_.Started());
  // Waited for and collected: no zombie is left behind.
  EXPECT_TRUE(ProcessGone(*stub_.Pid()));
}

INSTANTIATE_TEST_SUITE_P(Codes, ProcExitTest,
                         ::testing::Values(ExitCase{0, true}, ExitCase{1, false},
                                           ExitCase{42, false}),
                         [](const auto& exit_info) {
                           return "Exit" + std::to_string(exit_info.param.exit_code);
                         });

struct StartCase {
  const char* name;
  int exit_code;
  bool hold;
  bool early_failure;
  bool watch_on_wait = false;
  bool awaited = false;  // its AwaitWatch is called before WaitForWatches
};

class ProcStartTest : public ProcTest, public ::testing::WithParamInterface<StartCase> {};

// Given a started program, Start answers while it still runs; the watch then reports a non-zero
// exit within the grace period, and nothing for a clean exit or a program still running. A
// watch held back for WaitForWatches runs there, on the waiting thread: none of its own. One
// awaited first answers whether the program failed, and is not run again.
TEST_P(ProcStartTest, AnswersOnceStartedAndReportsOnlyAnEarlyFailure) {
  const StartCase& c = GetParam();
  if (c.hold) stub_.Hold();
  stub_.ExitWith(c.exit_code);
  std::atomic<int> failures{0};
  std::thread::id reported_on;
  Proc::SetWatchOnWait(c.watch_on_wait);
  const Proc::Started started =
      Proc::Start(StubBrowser::Program(), {}, c.hold ? kShortGrace : kLongGrace, [&] {
        reported_on = std::this_thread::get_id();
        ++failures;
      });
  Proc::SetWatchOnWait(false);
  ASSERT_TRUE(started.Ok);
  ASSERT_TRUE(started.AwaitWatch);
  if (c.awaited) {
    EXPECT_EQ(started.AwaitWatch(), !c.early_failure);
  }
  Proc::WaitForWatches();
  ASSERT_TRUE(stub_.Started());
  EXPECT_EQ(failures.load(), c.early_failure ? 1 : 0);
  // An awaited watch that has its own thread runs on whichever thread comes to it first.
  if (c.early_failure && (c.watch_on_wait || !c.awaited)) {
    EXPECT_EQ(reported_on == std::this_thread::get_id(), c.watch_on_wait);
  }
  if (c.hold)
    EXPECT_FALSE(ProcessGone(*stub_.Pid()));
  else
    EXPECT_TRUE(WaitGone(*stub_.Pid()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcStartTest,
    ::testing::Values(StartCase{"ExitsCleanly", 0, false, false},
                      StartCase{"ExitsWithFailure", 3, false, true},
                      StartCase{"KeepsRunning", 1, true, false},
                      StartCase{"ExitsCleanlyWatchedOnWait", 0, false, false, true},
                      StartCase{"ExitsWithFailureWatchedOnWait", 3, false, true, true},
                      StartCase{"KeepsRunningWatchedOnWait", 1, true, false, true},
                      StartCase{"ExitsWithFailureAwaitedWatchedOnWait", 3, false, true, true, true},
                      StartCase{"KeepsRunningAwaited", 1, true, false, false, true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ProcTest, StartAnswersWhileTheProgramRuns) {
  // The stub holds until killed: only a Start that does not wait can return here.
  stub_.Hold();
  ASSERT_TRUE(Proc::Start(StubBrowser::Program(), {}, kLongGrace, nullptr).Ok);
  ASSERT_TRUE(stub_.WaitForStart());
  EXPECT_FALSE(ProcessGone(*stub_.Pid()));
  kill(static_cast<pid_t>(*stub_.Pid()), SIGKILL);
  Proc::WaitForWatches();
}

TEST_F(ProcTest, StartOfAMissingProgramFailsAtOnceWithoutAWatch) {
  bool called = false;
  const Proc::Started started =
      Proc::Start((stub_.Dir() / "missing").string(), {}, kLongGrace, [&] { called = true; });
  EXPECT_FALSE(started.Ok);
  EXPECT_FALSE(started.AwaitWatch);
  Proc::WaitForWatches();
  EXPECT_FALSE(called);
}

TEST_F(ProcTest, AProgramStillRunningAfterTheGracePeriodIsSuccessAndIsReapedLater) {
  stub_.Hold();
  stub_.ExitWith(1);  // never reached while held
  EXPECT_TRUE(Proc::RunAsync(StubBrowser::Program(), {}, kShortGrace));
  ASSERT_TRUE(stub_.WaitForStart());
  const long pid = *stub_.Pid();
  EXPECT_FALSE(ProcessGone(pid));

  // Given it ends long after the runner returned, we should not keep a zombie.
  kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_TRUE(WaitGone(pid));
}

TEST_F(ProcTest, AProgramThatCannotBeStartedFailsAtOnce) {
  const std::string cases[] = {"", "/nonexistent-dir/browser", "quillbend-no-such-program"};
  for (const std::string& program : cases) {
    EXPECT_FALSE(Proc::RunAsync(program, {"\"https://x.test/\""}, kLongGrace)) << program;
  }
}

TEST_F(ProcTest, ChildGetsDevNullForStandardInputAndOutput) {
  ASSERT_TRUE(Proc::RunAsync(StubBrowser::Program(), {}, kLongGrace));
  EXPECT_EQ(stub_.Info()["stdin"], "null");
  EXPECT_EQ(stub_.Info()["stdout"], "null");
}

TEST_F(ProcTest, SplitsTheArgumentTextByTheWindowsRules) {
  ASSERT_TRUE(Proc::RunAsync(StubBrowser::Program(),
                             {"--profile-directory=\"Profile 1\"", "",
                              QuoteArgument("https://x.test/a b\\"), "\"say \\\"hi\\\"\""},
                             kLongGrace));
  EXPECT_THAT(stub_.Args(),
              ElementsAre("--profile-directory=Profile 1", "https://x.test/a b\\", "say \"hi\""));
}

TEST_F(ProcTest, WithoutCaptureAStartedProgramIsSuccessAtOnce) {
  stub_.ExitWith(1);
  EXPECT_TRUE(Proc::Run(StubBrowser::Program(), {}, /*capture=*/false, true).Success);
}

TEST_F(ProcTest, CapturedOutputDropsBlankLinesAndTrimsTheRest) {
  // More error output than a pipe holds comes first: reading must not block on it.
  const std::string script =
      "head -c 300000 /dev/zero | tr '\\000' x >&2; echo >&2; "
      "printf '  first  \\n\\n   \\r\\nsecond\\r\\n'; printf 'bad\\n' >&2; exit 0";
  Proc::Result result = Proc::Run("/bin/sh", {"-c", QuoteArgument(script)}, true, false);
  EXPECT_TRUE(result.Success);
  EXPECT_THAT(result.OutputLines, ElementsAre("first", "second"));
  ASSERT_EQ(result.ErrorLines.size(), 2u);
  EXPECT_EQ(result.ErrorLines[0].size(), 300000u);
  EXPECT_EQ(result.ErrorLines[1], "bad");

  result = Proc::Run("/bin/sh", {"-c", "\"exit 3\""}, true, false);
  EXPECT_FALSE(result.Success);
  EXPECT_THAT(result.OutputLines, IsEmpty());
}

TEST_F(ProcTest, CapturedOutputTrimsEveryKindOfWhiteSpace) {
  // No-break space (C2 A0) and ideographic space (E3 80 80) are white space as much as blanks.
  const std::string script =
      "printf '\\302\\240\\n\\343\\200\\200\\t\\n\\343\\200\\200caf\\303\\251\\302\\240\\n'";
  const Proc::Result result = Proc::Run("/bin/sh", {"-c", QuoteArgument(script)}, true, false);
  EXPECT_TRUE(result.Success);
  EXPECT_THAT(result.OutputLines, ElementsAre("caf\xC3\xA9"));
}

// PATH for one test: a folder that may hold a stand-in "xdg-open".
class OpenerTest : public ProcTest {
 protected:
  void SetUp() override {
    bin_ = stub_.Dir() / "bin";
    std::filesystem::create_directory(bin_);
    stub_.SetEnv("PATH", bin_.string());
  }
  void InstallOpener() {
    std::filesystem::create_symlink(StubBrowser::Program(), bin_ / "xdg-open");
  }
  std::filesystem::path bin_;
};

TEST_F(OpenerTest, HandsAUriOrDocumentToTheOpener) {
  InstallOpener();
  EXPECT_TRUE(Proc::RunAsync("ms-settings:defaultapps", {}, kLongGrace));
  EXPECT_THAT(stub_.Args(), ElementsAre("ms-settings:defaultapps"));

  const std::string document = (stub_.Dir() / "page.html").string();
  std::ofstream(document) << "<p>";
  EXPECT_TRUE(Proc::RunAsync(document, {}, kLongGrace));
  EXPECT_THAT(stub_.Args(), ElementsAre(document));

  stub_.ExitWith(4);  // the opener found no handler
  EXPECT_FALSE(Proc::RunAsync("ms-settings:defaultapps", {}, kLongGrace));
}

TEST_F(OpenerTest, WithoutShellExecuteNothingGoesToTheOpener) {
  InstallOpener();
  const std::string document = (stub_.Dir() / "page.html").string();
  std::ofstream(document) << "<p>";
  EXPECT_FALSE(Proc::Run(document, {}, true, false).Success);
  EXPECT_FALSE(Proc::Run("ms-settings:defaultapps", {}, true, false).Success);
  EXPECT_FALSE(stub_.Started());
}

TEST_F(OpenerTest, AMissingPathIsNotHandedToTheOpener) {
  InstallOpener();
  EXPECT_FALSE(Proc::RunAsync((stub_.Dir() / "gone.html").string(), {}, kLongGrace));
  EXPECT_FALSE(Proc::RunAsync("C:\\Program Files\\x.exe", {}, kLongGrace));
  EXPECT_FALSE(stub_.Started());
}

TEST_F(OpenerTest, FailsWithoutAnOpener) {
  EXPECT_FALSE(Proc::RunAsync("ms-settings:defaultapps", {}, kLongGrace));
  EXPECT_FALSE(stub_.Started());
}

TEST_F(OpenerTest, FindsAProgramOnPath) {
  std::filesystem::create_symlink(StubBrowser::Program(), bin_ / "stubbrowser");
  EXPECT_TRUE(Proc::RunAsync("stubbrowser", {"\"u\""}, kLongGrace));
  EXPECT_THAT(stub_.Args(), ElementsAre("u"));
}

}  // namespace
}  // namespace quillbend::infrastructure
