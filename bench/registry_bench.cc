// The registry seam's costs: a write to the file store (lock, read, atomic replace), a read
// from it, and browser discovery over desktop entries, as the first-run sync pays them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "infrastructure/browsers/browser_service.h"
#include "infrastructure/registry/composite_registry.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"
#include "infrastructure/registry/linux/file_registry.h"
#include "infrastructure/registry/registry_store.h"

namespace {

namespace fs = std::filesystem;
using namespace quillbend::infrastructure;

fs::path TempFolder(const std::string& name) {
  fs::path folder = fs::temp_directory_path() /
                    ("quillbend-registry-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void BM_FileRegistrySetValue(benchmark::State& state) {
  fs::path folder = TempFolder("write");
  FileRegistry registry(folder);
  auto key = registry.OpenBaseKey(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\Bench");
  std::uint32_t n = 0;
  for (auto _ : state) key->SetValue("Counter", RegistryValue::DWord(n++));
  fs::remove_all(folder);
}
BENCHMARK(BM_FileRegistrySetValue);

void BM_FileRegistryGetValue(benchmark::State& state) {
  fs::path folder = TempFolder("read");
  FileRegistry registry(folder);
  auto key = registry.OpenBaseKey(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\Bench");
  key->SetValue("Name", RegistryValue::String("value"));
  for (auto _ : state) benchmark::DoNotOptimize(key->GetValue("Name"));
  fs::remove_all(folder);
}
BENCHMARK(BM_FileRegistryGetValue);

// `range(0)` desktop entries, one in ten an https browser.
void BM_FindBrowsersOverDesktopEntries(benchmark::State& state) {
  fs::path folder = TempFolder("discovery");
  fs::create_directories(folder / "applications");
  const char* browsers[] = {"firefox", "chromium", "brave", "vivaldi", "opera"};
  for (int i = 0; i < state.range(0); ++i) {
    bool browser = i % 10 == 0;
    std::ofstream(folder / "applications" / ("app" + std::to_string(i) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=App " << i << "\nExec=/usr/bin/"
        << (browser ? browsers[(i / 10) % 5] : "tool") << i << " %u\nMimeType="
        << (browser ? "x-scheme-handler/http;x-scheme-handler/https;" : "text/plain;") << "\n";
  }
  auto registry = std::make_shared<CompositeRegistry>(
      std::make_shared<MemoryRegistry>(),
      std::make_shared<DesktopEntryRegistry>(std::vector<fs::path>{folder / "applications"}));
  BrowserService service({.Registry = registry});
  for (auto _ : state) benchmark::DoNotOptimize(service.FindBrowsers());
  fs::remove_all(folder);
}
BENCHMARK(BM_FindBrowsersOverDesktopEntries)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
