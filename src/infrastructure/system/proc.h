// The process runner: starts a program with arguments and reports one success flag. Used by
// the browser launch and by the registration, which opens the system's default-apps page.
// Stateless; calls from several threads are independent. The runner does not log.
#pragma once

#include <chrono>
#include <functional>
#include <exception>
#include <string>
#include <vector>

#include "infrastructure/system/process.h"

namespace quillbend::infrastructure {

class Proc {
 public:
  // How long a started program is watched. A program that exits within it is judged by its
  // exit code; one still running after it has started (a browser that was not running yet)
  // and counts as success. It is never waited for longer: the caller's remaining work and the
  // extension host must not wait for the user to close a browser.
  static constexpr std::chrono::milliseconds kStartGracePeriod{3000};

  struct Result {
    std::vector<std::string> OutputLines;
    std::vector<std::string> ErrorLines;
    bool Success = false;
    // Why the program could not be started; null when it was.
    std::exception_ptr StartError;
  };

  // Starts `program` through the shell with `arguments` joined into one text and watches it
  // for `grace_period`. False when the start fails (at once) or the program exits non-zero
  // within the period. A failed start's error goes to `start_error` when given.
  static bool RunAsync(const std::string& program, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds grace_period = kStartGracePeriod,
                       std::exception_ptr* start_error = nullptr);

  struct Started {
    // False when the program could not be started.
    bool Ok = false;
    // Blocks until the program's watch has ended (on the caller's thread when the watch has
    // not begun yet) and answers false when the program exited with a non-zero code within it.
    // It may be called again, from any thread, and answers the same. Null when no process is
    // watched.
    std::function<bool()> AwaitWatch;
  };

  // Starts `program` like RunAsync but returns as soon as it runs: Ok once the program was
  // started (or handed to the desktop's opener), not Ok at once when the start fails. A
  // started program is then watched on a thread of its own for `grace_period`; when it exits
  // with a non-zero code within it, `on_early_failure` is called on the thread that watches it.
  // Every watch is counted until it ends (see WaitForWatches).
  static Started Start(const std::string& program, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds grace_period,
                       std::function<void()> on_early_failure);

  // Blocks until every watch begun by Start has ended: its program exited (and was judged) or
  // its grace period passed. For a process about to end, so that no early failure goes
  // unreported. Watches held back (SetWatchOnWait) run here, on the caller's thread, in the
  // order of their starts, each until its own grace period ends.
  static void WaitForWatches();
  // While on, Start gives a watch no thread of its own but holds it back for WaitForWatches
  // (or an AwaitWatch, whichever comes first): for a process that starts its programs and then
  // only waits for their watches (a clicked link), which then starts no thread at all. Its
  // early failures are reported on the waiting thread.
  static void SetWatchOnWait(bool on);

  // Blocking. With `capture` and without `shell_execute`, standard output and error are
  // redirected and collected (blank lines dropped, others trimmed), and the program is waited
  // for until it exits. With `capture` and nothing redirected, the program is watched for
  // `grace_period` as in RunAsync. Without `capture` a started program is success at once.
  static Result Run(const std::string& program, const std::vector<std::string>& arguments,
                    bool capture, bool shell_execute,
                    std::chrono::milliseconds grace_period = kStartGracePeriod);
};

class ProcessExtensions {
 public:
  // Asks `process` to start; false when that raised an error. Whether a new process came
  // into being is not looked at here (see HasProcess).
  static bool TryStart(Process& process);
  // The same, handing the start's error to `error`.
  static bool TryStart(Process& process, std::exception_ptr& error);
  // True when `process` is associated with a running or exited process.
  static bool HasProcess(const Process& process);
};

}  // namespace quillbend::infrastructure
