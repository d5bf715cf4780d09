// The tests' handle on a program they start: a program still running when its handle goes (a
// test that stopped at a failure before ending it) is ended, so that the test ends with its
// failure instead of waiting for the program.
#include <errno.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "e2e/linux/program_runner.h"

namespace quillbend::fakes {
namespace {

TEST(ProgramRunnerTest, ProgramStillRunningWhenItsHandleGoesIsEnded) {
  pid_t pid = -1;
  {
    RunningProgram sleeper("/bin/sleep", {"3600"}, {});
    pid = sleeper.Pid();
    ASSERT_GT(pid, 0);
  }
  // Ended and reaped: no longer a child of this process.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace quillbend::fakes
