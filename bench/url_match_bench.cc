// Matching one URL against a rule set of 10 to 10,000 rules through UrlLauncher::GetMatchAsync
// (the in-memory store, the real event bus and the shared-size rule cache). "Warm" reuses the
// compiled rules across iterations (after two untimed matches: the first compiles them, the
// second JIT-compiles them); "Cold" empties the cache before each one, as in the process that
// every clicked link starts; "SecondUse" times the match right after a cold one, the one that
// JIT-compiles the rules it tries. In MatchWarm and MatchCold the URL matches only the
// catch-all rule, so every rule is tried; in the *TenthRule cases the tenth rule tried
// matches, the common case of a rule set ordered by priority.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "application/services/event_service.h"
#include "application/services/url_launcher.h"
#include "bench_rules.h"
#include "fakes/fakes.h"
#include "quiet_logger.h"

namespace quillbend::application {
namespace {

using domain::PatternType;

struct Road {
  explicit Road(int rule_count) {
    auto browser = std::make_shared<domain::Browser>("Firefox", domain::BrowserType::Firefox,
                                                     "/usr/bin/firefox");
    repo->browsers_.push_back(browser);
    auto profile = std::make_shared<domain::Profile>("default", "Default", browser->Id());
    repo->profiles_.push_back(profile);
    for (int i = 1; i < rule_count; ++i) {
      auto [pattern, type] = bench::NthRulePattern(i);
      repo->rules_.push_back(std::make_shared<domain::Rule>(
          i, rule_count - i, pattern, type, domain::RuleType::Url, browser->Id(), profile->Id()));
    }
    repo->rules_.push_back(
        std::make_shared<domain::Rule>(rule_count, -1, ".*", PatternType::Regex(),
                                       domain::RuleType::Url, browser->Id(), profile->Id()));
    launcher = std::make_unique<UrlLauncher>(
        repo, std::make_shared<fakes::FakeNotifier>(),
        std::make_shared<fakes::FakeBrowserLauncher>(), std::make_shared<fakes::FakeDesktop>(),
        std::make_shared<EventService>(), std::make_shared<bench::QuietLogger>(), cache);
  }

  std::shared_ptr<fakes::FakeRepo> repo = std::make_shared<fakes::FakeRepo>();
  RegexCache cache;
  std::unique_ptr<UrlLauncher> launcher;
};

double ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// The measured call. Kept out of line so that callgrind can count it alone (see
// bench/callgrind_match.sh), without the filling call or the cache clearing.
[[gnu::noinline]] domain::LaunchMatch MatchOnce(UrlLauncher& launcher, const std::string& url) {
  return launcher.GetMatchAsync(url, "");
}

const std::string kUrl = "https://unmatched.example.org/path?q=1";
// Matched first by rule 10 (Starts With "https://host10.example.com").
const std::string kTenthRuleUrl = "https://host10.example.com/path?q=1";

void BM_MatchWarm(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)));
  road.launcher->GetMatchAsync(kUrl, "");  // compile
  road.launcher->GetMatchAsync(kUrl, "");  // JIT-compile
  for (auto _ : state) benchmark::DoNotOptimize(MatchOnce(*road.launcher, kUrl));
  state.counters["cached"] = static_cast<double>(road.cache.Size());
  state.counters["rss_MiB"] = ResidentMiB();
}

void BM_MatchCold(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    road.cache.Clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(MatchOnce(*road.launcher, kUrl));
  }
}

void BM_MatchSecondUse(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    road.cache.Clear();
    road.launcher->GetMatchAsync(kUrl, "");
    state.ResumeTiming();
    benchmark::DoNotOptimize(MatchOnce(*road.launcher, kUrl));
  }
}

void BM_MatchWarmTenthRule(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)));
  road.launcher->GetMatchAsync(kTenthRuleUrl, "");
  road.launcher->GetMatchAsync(kTenthRuleUrl, "");
  for (auto _ : state) {
    benchmark::DoNotOptimize(MatchOnce(*road.launcher, kTenthRuleUrl));
  }
}

void BM_MatchColdTenthRule(benchmark::State& state) {
  Road road(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    road.cache.Clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(MatchOnce(*road.launcher, kTenthRuleUrl));
  }
  state.counters["cached"] = static_cast<double>(road.cache.Size());
}

BENCHMARK(BM_MatchWarm)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchCold)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchSecondUse)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchWarmTenthRule)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchColdTenthRule)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillbend::application
