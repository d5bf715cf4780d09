// Runs the built program as a browser or the desktop would: its own environment, bytes on
// standard input (in pieces, if asked), standard output and error captured, the exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quillbend::fakes {

// The built program: $QUILLBEND_TEST_BINARY_DIR/quillbend, or beside the running binary's
// folder (bench/ and tests/ lie one level below the program).
inline std::string QuillbendProgram() {
  if (const char* dir = std::getenv("QUILLBEND_TEST_BINARY_DIR"); dir != nullptr && *dir != '\0') {
    return (std::filesystem::path(dir) / "quillbend").string();
  }
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "quillbend")
      .string();
}

// Texts and the null-terminated pointer array that posix_spawn takes for them.
class SpawnStrings {
 public:
  explicit SpawnStrings(std::vector<std::string> texts) : texts_(std::move(texts)) {
    for (auto& t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
  }
  // The program followed by its arguments.
  static SpawnStrings Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), args.begin(), args.end());
    return SpawnStrings(std::move(texts));
  }
  // "NAME=value" for each variable.
  static SpawnStrings Envp(const std::map<std::string, std::string>& env) {
    std::vector<std::string> texts;
    for (const auto& [k, v] : env) texts.push_back(k + "=" + v);
    return SpawnStrings(std::move(texts));
  }
  SpawnStrings(const SpawnStrings&) = delete;
  SpawnStrings& operator=(const SpawnStrings&) = delete;
  SpawnStrings(SpawnStrings&&) = default;

  char* const* data() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

struct RunResult {
  int status = -1;  // the exit status, or 128 + signal
  std::string out;
  std::string err;
};

class RunningProgram {
 public:
  // Starts `program` with `args` and exactly the environment `env`. `input` is written in the
  // given pieces, `pause` apart, then standard input is closed.
  RunningProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, std::vector<std::string> input = {},
                 std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const SpawnStrings argv = SpawnStrings::Argv(program, args);
    const SpawnStrings envp = SpawnStrings::Envp(env);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Writes to a program that has already closed its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    writer_ = std::thread([fd = in[1], input = std::move(input), pause] {
      for (std::size_t i = 0; i < input.size(); ++i) {
        if (i > 0 && pause.count() > 0) std::this_thread::sleep_for(pause);
        const std::string& piece = input[i];
        std::size_t done = 0;
        while (done < piece.size()) {
          ssize_t n = write(fd, piece.data() + done, piece.size() - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
      }
      close(fd);
    });
    out_reader_ = std::thread([this, fd = out[0]] { ReadAll(fd, result_.out); });
    err_reader_ = std::thread([this, fd = err[0]] { ReadAll(fd, result_.err); });
  }
  // A program still running when its handle goes (a test that stopped at a failure before
  // ending it) is killed, so that the test ends with its failure instead of waiting for it.
  ~RunningProgram() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);  // not yet reaped: still this child, ended or not
    Wait();
  }
  // The process id until Wait has reaped it; -1 then (or when it did not start).
  pid_t Pid() const { return pid_; }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  const RunResult& Wait() {
    if (writer_.joinable()) writer_.join();
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
    }
    return result_;
  }

 private:
  static void ReadAll(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    close(fd);
  }

  pid_t pid_ = -1;
  RunResult result_;
  std::thread writer_;
  std::thread out_reader_;
  std::thread err_reader_;
};

inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            std::vector<std::string> input = {},
                            std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
  RunningProgram running(program, args, env, std::move(input), pause);
  return running.Wait();
}

}  // namespace quillbend::fakes
