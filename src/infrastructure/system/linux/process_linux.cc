// Process on Linux: posix_spawn, a pidfd to wait with a time limit, and a detached reaper for
// children that outlive their Process object.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "infrastructure/system/command_line.h"
#include "infrastructure/system/linux/find_executable.h"
#include "infrastructure/system/process.h"

extern char** environ;

namespace quillbend::infrastructure {
namespace {

constexpr char kOpener[] = "xdg-open";

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "scheme:..." with a scheme of two or more characters (so "C:\x" is no URI).
bool IsUri(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2 || !IsAsciiAlpha(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!IsAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

void Check(int error, const char* what) {
  if (error != 0) throw std::system_error(error, std::generic_category(), what);
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    Check(posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init");
    if (int error = posix_spawnattr_init(&attributes_); error != 0) {
      posix_spawn_file_actions_destroy(&actions_);
      Check(error, "posix_spawnattr_init");
    }
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

struct Process::Impl {
  pid_t pid = -1;
  int pidfd = -1;
  int output_fd = -1;
  int error_fd = -1;
  bool reaped = false;
  int exit_code = -1;

  void Reap(bool block) {
    int status = 0;
    pid_t result;
    do {
      result = waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (result == -1 && errno == EINTR);
    if (result == pid) {
      reaped = true;
      exit_code = ExitCodeOf(status);
    } else if (result == -1) {
      // Reaped elsewhere (SIGCHLD ignored): it has ended, its code is lost.
      reaped = true;
      exit_code = 0;
    }
  }
};

Process::Process(ProcessStartInfo start_info)
    : start_info_(std::move(start_info)), impl_(std::make_unique<Impl>()) {}

Process::~Process() {
  CloseIfOpen(impl_->output_fd);
  CloseIfOpen(impl_->error_fd);
  CloseIfOpen(impl_->pidfd);
  if (impl_->pid > 0 && !impl_->reaped) {
    const pid_t pid = impl_->pid;
    try {
      std::thread([pid] {
        while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
        }
      }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the child stays a zombie until this process ends.
    }
  }
}

bool Process::Start() {
  if (impl_->pid > 0) throw std::logic_error("The process was already started");
  const ProcessStartInfo& info = start_info_;

  std::string path;
  std::vector<std::string> arguments;
  if (std::optional<std::string> executable = FindExecutable(info.FileName)) {
    path = *executable;
    arguments.push_back(info.FileName);
  } else if (info.UseShellExecute && (IsUri(info.FileName) || Exists(info.FileName))) {
    std::optional<std::string> opener = FindExecutable(kOpener);
    if (!opener) {
      throw std::runtime_error("No program is installed to open '" + info.FileName + "'");
    }
    path = *opener;
    arguments.push_back(kOpener);
    arguments.push_back(info.FileName);
  } else {
    throw std::system_error(ENOENT, std::generic_category(), "Cannot run '" + info.FileName + "'");
  }
  for (std::string& argument : SplitCommandLine(info.Arguments)) {
    arguments.push_back(std::move(argument));
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int output_pipe[2] = {-1, -1};
  int error_pipe[2] = {-1, -1};
  auto close_pipes = [&] {
    for (int* fd : {&output_pipe[0], &output_pipe[1], &error_pipe[0], &error_pipe[1]}) {
      CloseIfOpen(*fd);
    }
  };
  try {
    if (info.RedirectStandardOutput && pipe2(output_pipe, O_CLOEXEC) != 0) {
      Check(errno, "pipe2");
    }
    if (info.RedirectStandardError && pipe2(error_pipe, O_CLOEXEC) != 0) {
      Check(errno, "pipe2");
    }

    SpawnSetup setup;
    Check(posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
          "posix_spawn_file_actions_addopen");
    if (info.RedirectStandardOutput) {
      Check(posix_spawn_file_actions_adddup2(&setup.actions_, output_pipe[1], STDOUT_FILENO),
            "posix_spawn_file_actions_adddup2");
    } else {
      Check(posix_spawn_file_actions_addopen(&setup.actions_, STDOUT_FILENO, "/dev/null", O_WRONLY,
                                             0),
            "posix_spawn_file_actions_addopen");
    }
    if (info.RedirectStandardError) {
      Check(posix_spawn_file_actions_adddup2(&setup.actions_, error_pipe[1], STDERR_FILENO),
            "posix_spawn_file_actions_adddup2");
    }
    Check(posix_spawn_file_actions_addclosefrom_np(&setup.actions_, STDERR_FILENO + 1),
          "posix_spawn_file_actions_addclosefrom_np");

    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    Check(posix_spawnattr_setsigmask(&setup.attributes_, &no_signals),
          "posix_spawnattr_setsigmask");
    Check(posix_spawnattr_setsigdefault(&setup.attributes_, &all_signals),
          "posix_spawnattr_setsigdefault");
    // Its own session: the started program outlives us and our terminal.
    Check(posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETSIGMASK |
                                                           POSIX_SPAWN_SETSIGDEF |
                                                           POSIX_SPAWN_SETSID),
          "posix_spawnattr_setflags");

    pid_t pid = -1;
    Check(
        posix_spawn(&pid, path.c_str(), &setup.actions_, &setup.attributes_, argv.data(), environ),
        "posix_spawn");
    impl_->pid = pid;
  } catch (...) {
    close_pipes();
    throw;
  }
  CloseIfOpen(output_pipe[1]);
  CloseIfOpen(error_pipe[1]);
  impl_->output_fd = output_pipe[0];
  impl_->error_fd = error_pipe[0];
  // -1 on kernels without pidfds: WaitForExit polls instead. A pidfd is close-on-exec.
  impl_->pidfd = static_cast<int>(syscall(SYS_pidfd_open, impl_->pid, 0));
  return true;
}

long Process::Handle() const {
  if (impl_->pid <= 0) throw std::logic_error("No process is associated with this object");
  return impl_->pid;
}

void Process::ReadToEnd(std::string& standard_output, std::string& standard_error) {
  struct Stream {
    int* fd;
    std::string* text;
  };
  Stream streams[] = {{&impl_->output_fd, &standard_output}, {&impl_->error_fd, &standard_error}};
  char buffer[4096];
  while (impl_->output_fd >= 0 || impl_->error_fd >= 0) {
    pollfd fds[2];
    nfds_t count = 0;
    Stream* open[2];
    for (Stream& stream : streams) {
      if (*stream.fd < 0) continue;
      fds[count] = pollfd{*stream.fd, POLLIN, 0};
      open[count++] = &stream;
    }
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      Check(errno, "poll");
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(*open[i]->fd, buffer, sizeof buffer);
      if (n > 0) {
        open[i]->text->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseIfOpen(*open[i]->fd);
      }
    }
  }
}

bool Process::WaitForExit(std::chrono::milliseconds timeout) {
  Handle();
  if (impl_->reaped) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (impl_->pidfd >= 0) {
      pollfd fd{impl_->pidfd, POLLIN, 0};
      const int ready = poll(&fd, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (ready > 0) {
        impl_->Reap(/*block=*/true);
        return true;
      }
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) Check(errno, "poll");
    } else {
      impl_->Reap(/*block=*/false);
      if (impl_->reaped) return true;
      if (left.count() > 0) {
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        continue;
      }
    }
    if (left.count() <= 0) return false;
  }
}

void Process::WaitForExit() {
  Handle();
  if (!impl_->reaped) impl_->Reap(/*block=*/true);
}

int Process::ExitCode() const {
  if (!impl_->reaped) throw std::logic_error("The process has not exited");
  return impl_->exit_code;
}

}  // namespace quillbend::infrastructure
