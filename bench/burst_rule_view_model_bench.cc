// A burst of profile events reaching the rules tab, as a system sync sends them: from the first
// event to the list refilled for the last one, with 1,000 stored rules over a real database
// file. The events come from a worker thread while the GUI thread serves its events; the
// counter "loads" is how many times the list was refilled per burst.
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "application/services/event_service.h"
#include "application/services/threads.h"
#include "domain/browser.h"
#include "domain/events/events.h"
#include "fakes/storage_fakes.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"
#include "quiet_logger.h"
#include "rules_tab_data.h"
#include "ui/qt_main_context.h"
#include "ui/view_models/rule_view_model.h"

namespace quillbend::ui {
namespace {

void BecomeGuiThread() {
  static int argc = 1;
  static char name[] = "burst_rule_view_model_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  static bool registered = RegisterGuiThreadAsMain();
  benchmark::DoNotOptimize(app);
  benchmark::DoNotOptimize(registered);
}

void BM_ProfileEventBurst(benchmark::State& state) {
  BecomeGuiThread();
  const int rule_count = static_cast<int>(state.range(0));
  const int event_count = static_cast<int>(state.range(1));
  fakes::TempDataDir dir;
  auto logger = std::make_shared<bench::QuietLogger>();
  auto bus = std::make_shared<application::EventService>();
  auto repo = std::make_shared<infrastructure::SqliteRepo>(bus, logger);
  repo->InitAsync(infrastructure::DbConfig().Path());
  repo->Initialized().get();
  const std::vector<domain::ProfilePtr> profiles = bench::StoreRulesTab(*repo, rule_count);
  RuleViewModel vm(repo, bus, logger);
  int loads = 0;
  QObject::connect(vm.ItemsModel(), &QAbstractItemModel::modelReset, [&loads] { ++loads; });
  vm.WireEvents();  // the database became ready just now: it loads on the pool
  while (loads == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  loads = 0;

  for (auto _ : state) {
    std::atomic<bool> published = false;
    std::thread sync([&] {
      for (int i = 0; i < event_count; ++i) {
        bus->PublishAsync(domain::events::ProfileEvent::Updated(
            profiles[static_cast<size_t>(i) % profiles.size()]));
      }
      published = true;
    });
    while (!published || vm.HasEventLoadPending()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    sync.join();
    state.PauseTiming();
    if (vm.Items().Count() != rule_count) state.SkipWithError("not every rule was listed");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old rows
    state.ResumeTiming();
  }
  state.counters["loads"] =
      benchmark::Counter(static_cast<double>(loads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProfileEventBurst)
    ->Args({1'000, 50})
    ->ArgNames({"rules", "events"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quillbend::ui
