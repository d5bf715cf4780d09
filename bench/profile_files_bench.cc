// Reading the browsers' profile files: a "Local State" of realistic size (most of a real file
// is not about profiles) and a "profiles.ini", each with N profiles.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "infrastructure/browsers/browser_profiles.h"

namespace {

namespace fs = std::filesystem;
using quillbend::domain::BrowserType;
using quillbend::infrastructure::BrowserProfiles;

struct Machine {
  explicit Machine(int profiles) {
    root = fs::temp_directory_path() / ("quillbend_bench_profiles_" + std::to_string(::getpid()));
    fs::remove_all(root);
    folders.LocalAppData = (root / "local").string();
    folders.RoamingAppData = (root / "roaming").string();
    folders.Home = (root / "home").string();
    const std::string chrome = BrowserProfiles::Location(BrowserType::Chrome, folders);
    const std::string firefox = BrowserProfiles::Location(BrowserType::Firefox, folders);
    fs::create_directories(chrome);
    fs::create_directories(fs::path(firefox).parent_path());

    std::string state = R"({"browser":{"enabled_labs_experiments":[)";
    for (int i = 0; i < 2000; ++i)
      state += (i ? ",\"" : "\"") + std::string("flag-") + std::to_string(i) + "\"";
    state += R"(]},"profile":{"info_cache":{)";
    std::string ini = "[General]\nStartWithLastProfile=1\nVersion=2\n\n";
    for (int i = 0; i < profiles; ++i) {
      state += (i ? "," : "") + std::string("\"Profile ") + std::to_string(i) +
               R"(":{"active_time":1.7e9,"avatar_icon":"chrome://theme/IDR_PROFILE_AVATAR_26",)"
               R"("is_using_default_name":false,"name":"Person )" +
               std::to_string(i) + "\"}";
      ini += "[Profile" + std::to_string(i) + "]\nName=profile-" + std::to_string(i) +
             "\nIsRelative=1\nPath=Profiles/abc" + std::to_string(i) + ".default\n\n";
    }
    state += "}}}";
    std::ofstream(chrome + "/Local State", std::ios::binary) << state;
    std::ofstream(firefox, std::ios::binary) << ini;
  }
  ~Machine() { fs::remove_all(root); }

  fs::path root;
  BrowserProfiles::Folders folders;
};

void BM_LocalState(benchmark::State& state) {
  Machine machine(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(BrowserProfiles::Get(BrowserType::Chrome, machine.folders));
  }
}
BENCHMARK(BM_LocalState)->Arg(1)->Arg(10)->Arg(100);

void BM_ProfilesIni(benchmark::State& state) {
  Machine machine(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(BrowserProfiles::Get(BrowserType::Firefox, machine.folders));
  }
}
BENCHMARK(BM_ProfilesIni)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
