// How long the window takes to show: from starting `quillbend --ui` (which runs the window
// program in its place) with 1,000 stored rules to the window's first frame, side by side with
// a minimal Qt Quick Controls window (bench/minimal_window) started the same way, the two
// taking turns.
// Both draw with Mesa's OpenGL on an Xvfb display of the benchmark's own. The first frame is
// the moment the program's first glXSwapBuffers returned, which a preloaded shim
// (bench/first_swap) writes to a file; the benchmark only waits for that file, so it asks the X
// server nothing while a window starts and both programs are timed in exactly the same way.
// The ratio of the two medians (counter "ratio") is the figure to watch.
// The machine is shared: run it more than once (--benchmark_repetitions) and compare medians.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "application/env.h"
#include "application/services/empty_event_service.h"
#include "bench_rules.h"
#include "domain/browser.h"
#include "e2e/linux/program_runner.h"
#include "e2e/linux/x11_window.h"
#include "fakes/temp_dir.h"
#include "host/linux/session_daemons.h"
#include "host/typed_logger.h"
#include "infrastructure/data/sqlite_repo.h"

namespace {

using namespace quillbend;
using Clock = std::chrono::steady_clock;

constexpr int kRules = 1000;

// The benchmark's display, started once.
class Display {
 public:
  static Display& Get() {
    static Display display;
    return display;
  }
  bool Started() const { return xvfb_.Started() && x_ && x_->Connected(); }
  std::string Name() const { return ":" + xvfb_.Line(); }
  fakes::X11Display& X() { return *x_; }

 private:
  Display()
      : xvfb_(
            {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-br", "-screen", "0", "1024x768x24"}) {
    if (xvfb_.Started()) x_ = std::make_unique<fakes::X11Display>(Name());
  }
  fakes::SpawnedDaemon xvfb_;
  std::unique_ptr<fakes::X11Display> x_;
};

// A user's data folder with one browser, `rules` rules and automatic updates off.
class Machine {
 public:
  explicit Machine(int rules) {
    env_ = {{"HOME", (dir_.path() / "home").string()},
            {"XDG_DATA_HOME", (dir_.path() / "data").string()},
            {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
            {"XDG_DATA_DIRS", (dir_.path() / "no-system-data").string()},
            {"XDG_RUNTIME_DIR", dir_.path().string()},
            {"PATH", "/usr/bin:/bin"},
            {"LANG", "C.UTF-8"},
            {"DISPLAY", Display::Get().Name()},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_.path() / "no-bus").string()}};
    auto repo = std::make_shared<infrastructure::SqliteRepo>(
        std::make_shared<application::EmptyEventService>(), std::make_shared<host::NullLogger>());
    repo->InitAsync((dir_.path() / "data" / "Quillbend" / "app.db").string());
    repo->Initialized().get();
    repo->Update(domain::Config{"IsAutoUpdateEnabled", "False", "bool"});
    auto browser =
        std::make_shared<domain::Browser>("True", domain::BrowserType::Custom, "/bin/true");
    repo->Add(browser);
    for (int i = 1; i <= rules; ++i) {
      auto [pattern, type] = bench::NthRulePattern(i);
      repo->Add(std::make_shared<domain::Rule>(0, rules - i + 1, pattern, type,
                                               domain::RuleType::Url, browser->Id(), std::nullopt));
    }
  }
  const std::map<std::string, std::string>& env() const { return env_; }

 private:
  fakes::TempDir dir_;
  std::map<std::string, std::string> env_;
};

// Starts `program`, waits for its window's first frame and closes the window; the seconds to
// the first frame, or nothing (with `error` set) when none came or the run did not end well.
std::optional<double> OneStart(const std::string& program, const std::vector<std::string>& args,
                               std::map<std::string, std::string> env, const std::string& title,
                               std::string& error) {
  namespace fs = std::filesystem;
  Display& display = Display::Get();
  const fakes::TempDir swap_dir;
  const fs::path swap_file = swap_dir.path() / "first-swap";
  env["LD_PRELOAD"] = QUILLBEND_FIRST_SWAP;
  env["QUILLBEND_FIRST_SWAP_FILE"] = swap_file.string();
  const auto start = Clock::now();
  fakes::RunningProgram running(program, args, env);
  std::optional<double> seconds;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    std::error_code ignored;
    if (fs::exists(swap_file, ignored)) {
      std::ifstream in(swap_file);
      long long nanoseconds = 0;
      if (in >> nanoseconds) {
        const Clock::time_point swapped{std::chrono::nanoseconds(nanoseconds)};
        seconds = std::chrono::duration<double>(swapped - start).count();
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Only now the display is asked, for the window to close.
  xcb_window_t window = 0;
  while (seconds && window == 0 && Clock::now() - start < std::chrono::seconds(30)) {
    const auto found = display.X().FindWindows(title);
    if (!found.empty())
      window = found.front();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (window != 0) display.X().RequestClose(window);
  const fakes::RunResult result = running.Wait();
  if (!seconds || window == 0 || result.status != 0) {
    error = "no first frame (status " + std::to_string(result.status) + "): " + result.err;
    return std::nullopt;
  }
  return seconds;
}

struct Start {
  std::string program;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string title;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each iteration starts the minimal window and then the program's window and times each to its
// first frame, so that both meet the same load on a shared machine. Reports the medians (ms)
// and their ratio; the iteration time is the program's.
void BM_WindowFirstFrame(benchmark::State& state) {
  if (!Display::Get().Started()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const fakes::TempDir home;
  const Start minimal{QUILLBEND_MINIMAL_WINDOW,
                      {},
                      {{"HOME", home.path().string()},
                       {"XDG_RUNTIME_DIR", home.path().string()},
                       {"PATH", "/usr/bin:/bin"},
                       {"LANG", "C.UTF-8"},
                       {"DISPLAY", Display::Get().Name()},
                       {"LIBGL_ALWAYS_SOFTWARE", "1"}},
                      "Minimal Qt Quick Controls window"};
  const Machine machine(static_cast<int>(state.range(0)));
  const Start quillbend{fakes::QuillbendProgram(),
                        {"--ui"},
                        machine.env(),
                        "Quillbend | Version " + application::Env::Version() + " "};
  std::string error;
  // One untimed start of each: the first run's own work, the caches of fonts and shaders.
  for (const Start* s : {&minimal, &quillbend}) {
    if (!OneStart(s->program, s->args, s->env, s->title, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  std::vector<double> minimal_times, quillbend_times;
  for (auto _ : state) {
    const auto m = OneStart(minimal.program, minimal.args, minimal.env, minimal.title, error);
    const auto q =
        m ? OneStart(quillbend.program, quillbend.args, quillbend.env, quillbend.title, error)
          : std::nullopt;
    if (!q) {
      state.SkipWithError(error.c_str());
      return;
    }
    minimal_times.push_back(*m);
    quillbend_times.push_back(*q);
    state.SetIterationTime(*q);
  }
  const double minimal_ms = Median(minimal_times) * 1000;
  const double quillbend_ms = Median(quillbend_times) * 1000;
  state.counters["minimal_ms"] = minimal_ms;
  state.counters["quillbend_ms"] = quillbend_ms;
  state.counters["ratio"] = quillbend_ms / minimal_ms;
}
BENCHMARK(BM_WindowFirstFrame)
    ->Arg(kRules)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace
