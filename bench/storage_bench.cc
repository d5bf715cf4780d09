// The database's start-up cost and a full read of a large rule table, on real files:
// - FirstStart: an empty data folder; create the file, switch to write-ahead logging, apply
//   every migration and announce the database.
// - StartOnMigratedDatabase: what every clicked link pays; the migrations are recorded.
// - GetRules/10000: reading and converting every rule of a 10,000-rule table.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "application/services/event_service.h"
#include "domain/browser.h"
#include "fakes/storage_fakes.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"

namespace quillbend::infrastructure {
namespace {

class NullLogger : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel) const override { return false; }
  void Write(application::LogLevel, std::string_view, const std::vector<std::string>&) override {}
};

std::shared_ptr<SqliteRepo> Start(const std::string& path) {
  auto repo = std::make_shared<SqliteRepo>(std::make_shared<application::EventService>(),
                                           std::make_shared<NullLogger>());
  repo->InitAsync(path);
  repo->Initialized().get();
  return repo;
}

void BM_FirstStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<fakes::TempDataDir>();
    const std::string path = DbConfig().Path();
    state.ResumeTiming();

    auto repo = Start(path);

    state.PauseTiming();
    repo.reset();
    dir.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond);

void BM_StartOnMigratedDatabase(benchmark::State& state) {
  fakes::TempDataDir dir;
  const std::string path = DbConfig().Path();
  Start(path);
  for (auto _ : state) benchmark::DoNotOptimize(Start(path));
}
BENCHMARK(BM_StartOnMigratedDatabase)->Unit(benchmark::kMillisecond);

void BM_GetRules(benchmark::State& state) {
  fakes::TempDataDir dir;
  auto repo = Start(DbConfig().Path());
  auto browser = std::make_shared<domain::Browser>("Firefox", domain::BrowserType::Firefox,
                                                   "/usr/bin/firefox");
  repo->Add(browser);
  for (int i = 0; i < state.range(0); ++i) {
    repo->Add(std::make_shared<domain::Rule>(0, i, "*://host" + std::to_string(i) + ".example/*",
                                             domain::PatternType::Glob(), domain::RuleType::Url,
                                             browser->Id(), browser->Id() + "-default"));
  }
  for (auto _ : state) {
    auto rules = repo->GetRules();
    benchmark::DoNotOptimize(rules.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetRules)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbend::infrastructure
