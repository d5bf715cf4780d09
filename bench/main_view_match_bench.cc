// One match of the main view's URL test against 1,000 stored rules: from writing LaunchUrl on
// the GUI thread to BrowserToLaunch changing there, over the real SQLite repository (rules,
// browsers and profiles read afresh by every match), the real launcher and its rule cache. The
// URL matches only the catch-all rule, so every rule is tried.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <string>

#include "application/services/event_service.h"
#include "application/services/url_launcher.h"
#include "bench_rules.h"
#include "fakes/fakes.h"
#include "fakes/storage_fakes.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"
#include "quiet_logger.h"
#include "ui/view_models/main_view_model.h"

namespace quillbend::ui {
namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "main_view_match_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

struct Window {
  explicit Window(int rule_count) {
    repo->InitAsync(infrastructure::DbConfig().Path());
    repo->Initialized().get();
    auto browser = std::make_shared<domain::Browser>("Firefox", domain::BrowserType::Firefox,
                                                     "/usr/bin/firefox");
    repo->Add(browser);
    for (int i = 1; i < rule_count; ++i) {
      auto [pattern, type] = bench::NthRulePattern(i);
      repo->Add(std::make_shared<domain::Rule>(0, rule_count - i, pattern, type,
                                               domain::RuleType::Url, browser->Id(), std::nullopt));
    }
    repo->Add(domain::Rule::CatchAll(*browser));
    auto launcher = std::make_shared<application::UrlLauncher>(
        repo, std::make_shared<fakes::FakeNotifier>(),
        std::make_shared<fakes::FakeBrowserLauncher>(), std::make_shared<fakes::FakeDesktop>(), bus,
        std::make_shared<bench::QuietLogger>());
    vm =
        std::make_unique<MainViewModel>(bus, nullptr, launcher, nullptr, nullptr, nullptr, nullptr);
    QObject::connect(vm.get(), &MainViewModel::BrowserToLaunchChanged, [this] { ++shown; });
  }

  // Types `url` and serves the GUI thread until the match is shown.
  void Type(const QString& url) {
    const int before = shown;
    vm->SetLaunchUrl(url);
    while (shown == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  fakes::TempDataDir dir;
  std::shared_ptr<application::EventService> bus = std::make_shared<application::EventService>();
  std::shared_ptr<infrastructure::SqliteRepo> repo =
      std::make_shared<infrastructure::SqliteRepo>(bus, std::make_shared<fakes::RecordingLogger>());
  std::unique_ptr<MainViewModel> vm;
  int shown = 0;
};

void BM_TestBoxMatch(benchmark::State& state) {
  App();
  Window window(static_cast<int>(state.range(0)));
  // The first match compiles the rules; time the ones a user typing sees.
  window.Type("https://unmatched.example.org/warm-up");
  int i = 0;
  for (auto _ : state) {
    window.Type(QString("https://unmatched.example.org/page%1").arg(i++ % 2));
  }
  state.counters["rules"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_TestBoxMatch)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillbend::ui
