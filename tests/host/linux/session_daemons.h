// Desktop daemons that a test starts for itself: a D-Bus session bus and an Xvfb display. Each
// is started with a pipe as file descriptor 3, on which it announces its address or display
// number, and is ended with SIGTERM (and reaped) when the object goes.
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
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quillbend::fakes {

inline bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// A D-Bus session bus of the test's own on the socket `socket`, for SpawnedDaemon: it
// announces its address.
inline std::vector<std::string> SessionBusCommand(const std::filesystem::path& socket) {
  return {"dbus-daemon", "--session", "--nofork", "--print-address=3",
          "--address=unix:path=" + socket.string()};
}

class SpawnedDaemon {
 public:
  // Starts `argv` (argv[0] searched on PATH) and reads the first line it writes to fd 3,
  // waiting at most 20 s. Started() is false when it could not be started or said nothing.
  explicit SpawnedDaemon(std::vector<std::string> argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid_ > 0) line_ = ReadLine(fds[0]);
    close(fds[0]);
  }
  ~SpawnedDaemon() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  SpawnedDaemon(const SpawnedDaemon&) = delete;
  SpawnedDaemon& operator=(const SpawnedDaemon&) = delete;

  bool Started() const { return pid_ > 0 && !line_.empty(); }
  const std::string& Line() const { return line_; }

 private:
  static std::string ReadLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fd, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return "";
  }

  pid_t pid_ = -1;
  std::string line_;
};

// An X display of the test's own: Xvfb with one screen of `screen` (WIDTHxHEIGHTxDEPTH), on the
// lowest free display number, reachable only through its local socket. It keeps running when
// its last client leaves (-noreset): a server that resets then refuses connections for a
// moment, and a test's next client could land in it.
class XvfbDisplay {
 public:
  explicit XvfbDisplay(const std::string& screen = "1024x768x24")
      : daemon_(
            {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", screen}) {}

  bool Started() const { return daemon_.Started(); }
  // ":<n>", as $DISPLAY names it.
  std::string Name() const { return ":" + daemon_.Line(); }

 private:
  SpawnedDaemon daemon_;
};

}  // namespace quillbend::fakes
