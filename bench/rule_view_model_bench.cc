// Loading the rules tab from a real database file: reading browsers, rules and profiles,
// wrapping every rule with its browser and profile choices, sorting, and resetting the list
// model, for 1,000 and 10,000 stored rules over three browsers with two profiles each.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "application/services/event_service.h"
#include "application/services/threads.h"
#include "domain/browser.h"
#include "fakes/storage_fakes.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"
#include "rules_tab_data.h"
#include "ui/view_models/rule_view_model.h"

namespace quillbend::ui {
namespace {

class NullLogger : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel) const override { return false; }
  void Write(application::LogLevel, std::string_view, const std::vector<std::string>&) override {}
};

// The benchmark's thread is the GUI thread: everything sent there runs inline.
class InlineContext : public application::IMainContext {
 public:
  void Send(const std::function<void()>& action) override { action(); }
  void Post(std::function<void()> action) override { action(); }
};

void BecomeGuiThread() {
  static int argc = 1;
  static char name[] = "rule_view_model_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  static bool registered = [] {
    application::Threads::SetCurrentContext(std::make_shared<InlineContext>());
    return application::Threads::Main::Set();
  }();
  benchmark::DoNotOptimize(app);
  benchmark::DoNotOptimize(registered);
}

void BM_LoadRules(benchmark::State& state) {
  BecomeGuiThread();
  fakes::TempDataDir dir;
  auto logger = std::make_shared<NullLogger>();
  auto repo = std::make_shared<infrastructure::SqliteRepo>(
      std::make_shared<application::EventService>(), logger);
  repo->InitAsync(infrastructure::DbConfig().Path());
  repo->Initialized().get();
  bench::StoreRulesTab(*repo, static_cast<int>(state.range(0)));
  RuleViewModel vm(repo, std::make_shared<application::EventService>(), logger);
  vm.WireEvents();

  for (auto _ : state) {
    vm.LoadAsync();
    state.PauseTiming();
    if (vm.Items().Count() != state.range(0)) state.SkipWithError("not every rule was listed");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the last load's rows
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadRules)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbend::ui
