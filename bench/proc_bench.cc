// Cost of starting a program through the process runner and the browser launch, against a bare
// posix_spawn and wait of the same program (/bin/true, which exits at once).
#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include "domain/browser.h"
#include "infrastructure/browsers/browser_service.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/proc.h"

extern char** environ;

namespace {

using namespace quillbend;

constexpr char kProgram[] = "/bin/true";

void BM_BareSpawnAndWait(benchmark::State& state) {
  char* argv[] = {const_cast<char*>(kProgram), nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_BareSpawnAndWait)->UseRealTime();

void BM_ProcRunAsync(benchmark::State& state) {
  const std::vector<std::string> args = {"\"https://example.com/\""};
  for (auto _ : state) {
    benchmark::DoNotOptimize(infrastructure::Proc::RunAsync(kProgram, args));
  }
}
BENCHMARK(BM_ProcRunAsync)->UseRealTime();

void BM_BrowserServiceLaunch(benchmark::State& state) {
  const domain::Browser browser("Bench", domain::BrowserType::Chrome, kProgram);
  const domain::Profile profile("Profile 1", "Work", browser.Id());
  infrastructure::BrowserService service;
  for (auto _ : state) {
    benchmark::DoNotOptimize(service.Launch(browser, "https://example.com/?q=a b", &profile));
  }
}
BENCHMARK(BM_BrowserServiceLaunch)->UseRealTime();

void BM_SplitCommandLine(benchmark::State& state) {
  const std::string text =
      "--profile-directory=\"Profile 1\"  \"https://example.com/path?q=a%20b&c=\\\\d\\\"\"";
  for (auto _ : state) benchmark::DoNotOptimize(infrastructure::SplitCommandLine(text));
}
BENCHMARK(BM_SplitCommandLine);

}  // namespace
