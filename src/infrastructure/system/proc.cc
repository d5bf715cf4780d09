#include "infrastructure/system/proc.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "application/effect.h"
#include "domain/unicode.h"
#include "infrastructure/system/command_line.h"

namespace quillbend::infrastructure {
namespace {

// Splits at "\n", "\r\n" and "\r" and keeps the lines that hold more than white space, trimmed.
std::vector<std::string> NonBlankLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = domain::unicode::Trim(text.substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// One started program's watch. It runs once, on whichever thread comes to it first (its own,
// WaitForWatches' or one awaiting it); any other waits until that run has ended.
class Watch {
 public:
  Watch(std::shared_ptr<Process> process, std::chrono::steady_clock::time_point deadline,
        std::function<void()> on_early_failure)
      : process_(std::move(process)),
        deadline_(deadline),
        on_early_failure_(std::move(on_early_failure)) {}

  // False when the program exited with a non-zero code within the watch.
  bool Run();

 private:
  std::mutex mutex_;
  bool done_ = false;
  bool failed_ = false;
  std::shared_ptr<Process> process_;
  std::chrono::steady_clock::time_point deadline_;
  std::function<void()> on_early_failure_;
};

// The number of watches still running, process-wide.
class WatchCount {
 public:
  static WatchCount& Instance() {
    static WatchCount* instance = new WatchCount();  // never destroyed: watches may outlive main
    return *instance;
  }
  void Begin() {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  void End() {
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
  }
  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }
  // A watch for WaitForWatches to run.
  void HoldBack(std::shared_ptr<Watch> watch) {
    std::lock_guard lock(mutex_);
    held_back_.push_back(std::move(watch));
  }
  std::shared_ptr<Watch> NextHeldBack() {
    std::lock_guard lock(mutex_);
    if (held_back_.empty()) return nullptr;
    std::shared_ptr<Watch> watch = std::move(held_back_.front());
    held_back_.pop_front();
    return watch;
  }

  std::atomic<bool> watch_on_wait{false};

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  std::deque<std::shared_ptr<Watch>> held_back_;
};

bool Watch::Run() {
  std::lock_guard lock(mutex_);
  if (done_) return !failed_;
  done_ = true;
  try {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    failed_ = process_->WaitForExit(std::max(left, std::chrono::milliseconds(0))) &&
              process_->ExitCode() != 0;
  } catch (...) {
    // A program that cannot be watched counts as started.
  }
  // A program still running is left to run; the Process reaps it when it ends.
  process_.reset();
  if (failed_ && on_early_failure_) {
    try {
      on_early_failure_();
    } catch (...) {
    }
  }
  on_early_failure_ = nullptr;
  WatchCount::Instance().End();
  return !failed_;
}

ProcessStartInfo ShellStart(const std::string& program, const std::vector<std::string>& arguments,
                            bool redirect) {
  return ProcessStartInfo{.FileName = program,
                          .Arguments = JoinArguments(arguments),
                          .UseShellExecute = true,
                          .RedirectStandardOutput = redirect,
                          .RedirectStandardError = redirect,
                          .CreateNoWindow = true};
}

}  // namespace

bool ProcessExtensions::TryStart(Process& process) {
  return application::Effect::Try([&] { process.Start(); });
}

bool ProcessExtensions::TryStart(Process& process, std::exception_ptr& error) {
  return application::Effect::Try([&] { process.Start(); },
                                  [&](std::exception_ptr e) { error = std::move(e); });
}

bool ProcessExtensions::HasProcess(const Process& process) {
  return application::Effect::Try([&] { process.Handle(); });
}

bool Proc::RunAsync(const std::string& program, const std::vector<std::string>& arguments,
                    std::chrono::milliseconds grace_period, std::exception_ptr* start_error) {
  Result result = Run(program, arguments, /*capture=*/true, /*shell_execute=*/true, grace_period);
  if (start_error != nullptr) *start_error = result.StartError;
  return result.Success;
}

Proc::Started Proc::Start(const std::string& program, const std::vector<std::string>& arguments,
                          std::chrono::milliseconds grace_period,
                          std::function<void()> on_early_failure) {
  auto process = std::make_shared<Process>(ShellStart(program, arguments, /*redirect=*/false));
  if (!ProcessExtensions::TryStart(*process)) return {};
  if (!ProcessExtensions::HasProcess(*process)) return {.Ok = true, .AwaitWatch = nullptr};

  WatchCount& watches = WatchCount::Instance();
  watches.Begin();
  auto watch =
      std::make_shared<Watch>(std::move(process), std::chrono::steady_clock::now() + grace_period,
                              std::move(on_early_failure));
  Started started{.Ok = true, .AwaitWatch = [watch] { return watch->Run(); }};
  if (watches.watch_on_wait) {
    watches.HoldBack(std::move(watch));
    return started;
  }
  try {
    std::thread([watch] { watch->Run(); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: watch on the caller's thread instead.
    watch->Run();
  }
  return started;
}

void Proc::WaitForWatches() {
  WatchCount& watches = WatchCount::Instance();
  while (std::shared_ptr<Watch> watch = watches.NextHeldBack()) watch->Run();
  watches.WaitIdle();
}

void Proc::SetWatchOnWait(bool on) { WatchCount::Instance().watch_on_wait = on; }

Proc::Result Proc::Run(const std::string& program, const std::vector<std::string>& arguments,
                       bool capture, bool shell_execute, std::chrono::milliseconds grace_period) {
  const bool redirect = capture && !shell_execute;
  Process process(ProcessStartInfo{.FileName = program,
                                   .Arguments = JoinArguments(arguments),
                                   .UseShellExecute = shell_execute,
                                   .RedirectStandardOutput = redirect,
                                   .RedirectStandardError = redirect,
                                   .CreateNoWindow = true});
  Result result;
  if (!ProcessExtensions::TryStart(process, result.StartError)) return result;
  if (!ProcessExtensions::HasProcess(process) || !capture) {
    result.Success = true;
    return result;
  }
  if (redirect) {
    std::string output;
    std::string error;
    process.ReadToEnd(output, error);
    result.OutputLines = NonBlankLines(output);
    result.ErrorLines = NonBlankLines(error);
    process.WaitForExit();
    result.Success = process.ExitCode() == 0;
    return result;
  }
  // Still running after the grace period: the program is up (a browser that stays open).
  result.Success = !process.WaitForExit(grace_period) || process.ExitCode() == 0;
  return result;
}

}  // namespace quillbend::infrastructure
