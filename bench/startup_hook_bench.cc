// What the update package's start-up hook costs a clicked link: a portable copy, an installed
// copy with nothing waiting, and (for scale) a bare stat of one file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "host/package/install_layout.h"
#include "host/package/startup_hook.h"

namespace {

namespace fs = std::filesystem;
using quillbend::host::package::RunStartupHook;
using quillbend::host::package::StartupHookOptions;

struct Folder {
  Folder() {
    char pattern[] = "/tmp/quillbend-hook-bench-XXXXXX";
    path = mkdtemp(pattern);
    fs::create_directories(path / "app");
    std::ofstream(path / "app" / "quillbend") << "program";
  }
  ~Folder() { fs::remove_all(path); }
  StartupHookOptions Options() const {
    return {path / "app" / "quillbend", path / "data", "1.2.3", nullptr};
  }
  fs::path path;
};

void BM_HookPortableCopy(benchmark::State& state) {
  Folder folder;
  std::vector<std::string> args = {"quillbend", "https://example.com"};
  for (auto _ : state) benchmark::DoNotOptimize(RunStartupHook(args, folder.Options()));
}
BENCHMARK(BM_HookPortableCopy);

void BM_HookInstalledNothingWaiting(benchmark::State& state) {
  Folder folder;
  std::ofstream(quillbend::host::package::InstallLocator(folder.Options().Executable).Marker())
      << "installed\n";
  std::vector<std::string> args = {"quillbend", "https://example.com"};
  for (auto _ : state) benchmark::DoNotOptimize(RunStartupHook(args, folder.Options()));
}
BENCHMARK(BM_HookInstalledNothingWaiting);

void BM_BareStat(benchmark::State& state) {
  Folder folder;
  for (auto _ : state) benchmark::DoNotOptimize(fs::exists(folder.path / "app" / "quillbend"));
}
BENCHMARK(BM_BareStat);

}  // namespace
