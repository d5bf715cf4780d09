// The process runner on Windows, with the stand-in browser as the started program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "fakes/stub_browser.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/proc.h"

namespace quillbend::infrastructure {
namespace {

using quillbend::fakes::StubBrowser;
using ::testing::ElementsAre;

constexpr std::chrono::milliseconds kLongGrace{30000};
constexpr std::chrono::milliseconds kShortGrace{300};

bool Running(long pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

class ProcessWindowsTest : public ::testing::Test {
 protected:
  StubBrowser stub_;
};

TEST_F(ProcessWindowsTest, AProgramThatEndsWithinTheGracePeriodIsJudgedByItsExitCode) {
  const struct {
    int exit_code;
    bool success;
  } cases[] = {{0, true}, {1, false}, {42, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit_code);
    stub_.ExitWith(c.exit_code);
    EXPECT_EQ(Proc::RunAsync(StubBrowser::Program(), {}, kLongGrace), c.success);
    EXPECT_TRUE(stub_.Started());
  }
}

TEST_F(ProcessWindowsTest, AProgramStillRunningAfterTheGracePeriodIsSuccess) {
  stub_.Hold();
  stub_.ExitWith(1);
  EXPECT_TRUE(Proc::RunAsync(StubBrowser::Program(), {}, kShortGrace));
  ASSERT_TRUE(stub_.WaitForStart());
  EXPECT_TRUE(Running(*stub_.Pid()));
}

TEST_F(ProcessWindowsTest, TheProgramReceivesItsArgumentsExactly) {
  ASSERT_TRUE(Proc::RunAsync(
      StubBrowser::Program(),
      {"--profile-directory=\"Profile 1\"", "\"\"", QuoteArgument("https://x.test/a b\\"),
       "\"say \\\"hi\\\"\"", QuoteArgument("https://café.test/ü?q=日本")},
      kLongGrace));
  EXPECT_THAT(stub_.Args(), ElementsAre("--profile-directory=Profile 1", "", "https://x.test/a b\\",
                                        "say \"hi\"", "https://café.test/ü?q=日本"));
}

TEST_F(ProcessWindowsTest, TheChildGetsTheNullDeviceForStandardInputAndOutput) {
  ASSERT_TRUE(Proc::RunAsync(StubBrowser::Program(), {}, kLongGrace));
  EXPECT_EQ(stub_.Info()["stdin"], "null");
  EXPECT_EQ(stub_.Info()["stdout"], "null");
}

TEST_F(ProcessWindowsTest, WhatCannotBeStartedFailsAtOnce) {
  const std::string programs[] = {"", "C:\\nonexistent-dir\\browser.exe",
                                  "quillbend-no-such-program", "quillbend-no-such-scheme:anything"};
  for (const std::string& program : programs) {
    EXPECT_FALSE(Proc::RunAsync(program, {"\"https://x.test/\""}, kLongGrace)) << program;
  }
  EXPECT_FALSE(stub_.Started());
}

TEST_F(ProcessWindowsTest, CapturedOutputIsReadFromBothStreams) {
  // cmd.exe writes to both; more error output than a pipe holds must not block the reader.
  Proc::Result result =
      Proc::Run("cmd.exe",
                {"/c",
                 "\"(for /l %i in (1,1,3000) do @echo error line %i 1>&2) & echo  first "
                 "& echo. & echo second\""},
                /*capture=*/true, /*shell_execute=*/false);
  EXPECT_TRUE(result.Success);
  EXPECT_THAT(result.OutputLines, ElementsAre("first", "second"));
  ASSERT_EQ(result.ErrorLines.size(), 3000u);
  EXPECT_EQ(result.ErrorLines.back(), "error line 3000");

  result = Proc::Run("cmd.exe", {"/c", "exit 3"}, true, false);
  EXPECT_FALSE(result.Success);
}

}  // namespace
}  // namespace quillbend::infrastructure
