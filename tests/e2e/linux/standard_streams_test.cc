// The program started with a standard error that is closed, or whose reader has gone (a
// terminal pipeline that ended, a session logger that quit), with the default handling of
// SIGPIPE that a desktop gives its children. Log entries to standard error are then lost; the
// link is routed all the same, and the log file holds only its own entries.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>

#include <gtest/gtest.h>

#include <ostream>

#include "build_config.h"
#include "e2e/linux/e2e_fixture.h"
#include "fakes/native_frames.h"

namespace quillbend::fakes {
namespace {

enum class Stderr { kBrokenPipe, kClosed };

// Runs the program with standard input read from the file `input`, standard output on the null
// device and standard error as `stderr_kind` says; the exit status, or 128 + the signal that
// ended it.
int RunWithBadStderr(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, const std::string& input,
                     Stderr stderr_kind) {
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return -1;
  close(err[0]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (stderr_kind == Stderr::kBrokenPipe) {
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  } else {
    posix_spawn_file_actions_addclose(&actions, 2);
  }
  // The test runner may ignore SIGPIPE; the program must not rely on inheriting that.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::string program = QuillbendProgram();
  const SpawnStrings argv = SpawnStrings::Argv(program, args);
  const SpawnStrings envp = SpawnStrings::Envp(env);

  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(err[1]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct BadStderrCase {
  const char* name;
  Stderr stderr_kind;
  std::vector<std::string> args;
  std::string input;  // standard input
  friend void PrintTo(const BadStderrCase& c, std::ostream* os) { *os << c.name; }
};

class BadStderrTest : public E2eTest, public ::testing::WithParamInterface<BadStderrCase> {};

TEST_P(BadStderrTest, LinkIsStillRoutedAndOnlyFileEntriesAreLogged) {
  AddStubBrowser("Stub Chrome", "example.com");
  env_["QUILLBEND_DEBUG"] = "true";

  std::string input = (root_.path() / "input").string();
  WriteFile(input, GetParam().input);

  EXPECT_EQ(RunWithBadStderr(GetParam().args, env_, input, GetParam().stderr_kind), 0);
  EXPECT_EQ(StubStarts(), (std::vector<std::vector<std::string>>{
                              {"--profile-directory=Profile 1", "https://example.com/p"}}));
  EXPECT_NE(
      LogText().find("[INF] Opening Stub Chrome with URL: https://example.com/p from app ''\n"),
      std::string::npos)
      << LogText();
  // Every line is a file entry ("yyyy-MM-dd HH:mm:ss.fff zzz [LVL] ..."), none a debug-output
  // entry ("[HH:mm:ss LVL] ...").
  std::istringstream lines(LogText());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.size() > 32 && line[4] == '-' && line[31] == '[') << line;
  }
}

const std::vector<std::string> kOrigin = {std::string("chrome-extension://") +
                                          build::kChromeExtensionId + "/"};
const std::string kRequest = Frame(R"({"Url":"https://example.com/p"})");

INSTANTIATE_TEST_SUITE_P(
    Modes, BadStderrTest,
    ::testing::Values(
        BadStderrCase{"UrlModeBrokenPipe", Stderr::kBrokenPipe, {"https://example.com/p"}, ""},
        BadStderrCase{"UrlModeClosed", Stderr::kClosed, {"https://example.com/p"}, ""},
        BadStderrCase{"NativeMessagingBrokenPipe", Stderr::kBrokenPipe, kOrigin, kRequest},
        BadStderrCase{"NativeMessagingClosed", Stderr::kClosed, kOrigin, kRequest}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quillbend::fakes
