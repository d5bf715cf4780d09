// Matching one link in a prepared rule set (what a link does once the snapshot is mapped): N
// rules of the matching benchmarks' kinds and a catch-all after them, the link of no listed
// host, so that only the catch-all matches. The candidate index should make 10,000 rules cost
// little more than 100. "Cold" starts each match with an empty cache of compiled expressions,
// as the process of a clicked link does; "Warm" keeps it.
#include <benchmark/benchmark.h>

#include "application/services/rule_set.h"
#include "bench_rules.h"
#include "quiet_logger.h"

namespace quillbend::application {
namespace {

std::shared_ptr<const RuleSet> MakeSet(int rule_count) {
  auto browser = std::make_shared<domain::Browser>("Firefox", domain::BrowserType::Firefox,
                                                   "/usr/bin/firefox");
  RuleSet::Lists lists;
  lists.browsers = {browser};
  for (int i = 1; i < rule_count; ++i) {
    auto [pattern, type] = bench::NthRulePattern(i);
    lists.rules.push_back(std::make_shared<domain::Rule>(
        i, rule_count - i, pattern, type, domain::RuleType::Url, browser->Id(), std::nullopt));
  }
  lists.rules.push_back(
      std::make_shared<domain::Rule>(rule_count, -1, ".*", domain::PatternType::Regex(),
                                     domain::RuleType::Url, browser->Id(), std::nullopt));
  RegexCache cache;
  return RuleSet::Decode(RuleSet::Encode(lists, RuleSet::Codes::kSerialise, cache));
}

const std::string kUrl = "https://unmatched.example.org/path?q=1";

void Match(benchmark::State& state, bool cold) {
  const auto set = MakeSet(static_cast<int>(state.range(0)));
  bench::QuietLogger logger;
  auto cache = std::make_unique<RegexCache>();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      cache = std::make_unique<RegexCache>();
      state.ResumeTiming();
    }
    auto found = set->Match(kUrl, "", logger, *cache);
    if (!found || found->rule->Id() != state.range(0)) {
      state.SkipWithError("not the catch-all");
      break;
    }
  }
}

void BM_RuleSetMatchCold(benchmark::State& state) { Match(state, true); }
void BM_RuleSetMatchWarm(benchmark::State& state) { Match(state, false); }
BENCHMARK(BM_RuleSetMatchCold)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuleSetMatchWarm)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillbend::application
