// One started program, as the platform's process facility gives it. A Process is created with
// its start options, started at most once, and owns the child until it is destroyed. It never
// kills the child: a child still running at destruction goes on running and is reaped in the
// background when it ends, so a long-running process collects no zombies.
//
// Start with shell execute: a program that is an executable file (a path, or a name found on
// PATH) is started directly, with the argument text split by the Windows command-line rules;
// anything else (a URI, a document) is handed to the desktop's opener ("xdg-open" on Linux)
// when one is installed. The child's standard input and output are /dev/null unless output is
// redirected.
//
// A Process is used by one thread at a time.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace quillbend::infrastructure {

struct ProcessStartInfo {
  std::string FileName;
  std::string Arguments;  // one text, split by the Windows command-line rules
  bool UseShellExecute = false;
  bool RedirectStandardOutput = false;
  bool RedirectStandardError = false;
  bool CreateNoWindow = true;
};

class Process {
 public:
  explicit Process(ProcessStartInfo start_info);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  const ProcessStartInfo& StartInfo() const { return start_info_; }

  // Starts the program. Throws std::system_error (or std::runtime_error) when it cannot be
  // started: a missing or non-executable program, no opener for a non-executable, or a
  // second start. True when a new process came into being.
  bool Start();

  // The process id. Throws std::logic_error when no process is associated.
  long Handle() const;

  // Reads the redirected outputs until both end, reading both at once so that a child that
  // fills one pipe cannot block on it. An output that is not redirected stays empty.
  void ReadToEnd(std::string& standard_output, std::string& standard_error);

  // Waits until the process exits or `timeout` passes; true when it has exited.
  bool WaitForExit(std::chrono::milliseconds timeout);
  // Waits with no time limit.
  void WaitForExit();
  // The exit code after a wait that saw the exit; a child ended by a signal gives 128 plus the
  // signal number. Throws std::logic_error before that.
  int ExitCode() const;

 private:
  struct Impl;
  ProcessStartInfo start_info_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillbend::infrastructure
