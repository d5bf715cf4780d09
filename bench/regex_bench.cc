// Costs of the regular-expression pieces the launcher pays per link: compiling a rule's
// expression, searching a URL with a compiled one, and a filter's find-and-replace (which
// compiles its expression on every call).
#include <benchmark/benchmark.h>

#include "domain/browser.h"
#include "domain/find_replacer.h"
#include "domain/pattern_type.h"
#include "domain/regex.h"

namespace quillbend::domain {
namespace {

const char kUrl[] =
    "https://out.example/l?url=https%3A%2F%2Fwww.example.com%2Fdocs%2Fa%3Fb%3D1&src=mail&id=42";
const char kRedirectPattern[] = R"(^https://out\.example/l\?url=([^&]*)(&.*)?$)";

void BM_CompileGlobRule(benchmark::State& state) {
  const std::string expression = PatternType::ToRegex(PatternType::Glob(), "*.example.com/docs*");
  for (auto _ : state) {
    Regex regex(expression);
    benchmark::DoNotOptimize(regex);
  }
}
BENCHMARK(BM_CompileGlobRule);

// What a rule costs a process that uses it once: compiled for the interpreter only.
void BM_CompileGlobRuleJitOnSecondUse(benchmark::State& state) {
  const std::string expression = PatternType::ToRegex(PatternType::Glob(), "*.example.com/docs*");
  for (auto _ : state) {
    Regex regex(expression, Regex::JitMode::kOnSecondUse);
    benchmark::DoNotOptimize(regex);
  }
}
BENCHMARK(BM_CompileGlobRuleJitOnSecondUse);

void BM_SearchCompiled(benchmark::State& state) {
  const Regex hit(PatternType::ToRegex(PatternType::Glob(), "*.example.com/docs*"));
  const Regex miss(PatternType::ToRegex(PatternType::StartsWith(), "https://www.other.org/"));
  const Regex& regex = state.range(0) != 0 ? hit : miss;
  for (auto _ : state) benchmark::DoNotOptimize(regex.Search(kUrl));
  state.SetLabel(state.range(0) != 0 ? "hit" : "miss");
}
BENCHMARK(BM_SearchCompiled)->Arg(1)->Arg(0);

// A rule in the process of one clicked link: compiled, then searched once.
void BM_CompileAndSearchOnce(benchmark::State& state) {
  const std::string expression = PatternType::ToRegex(PatternType::Glob(), "*.example.com/docs*");
  const Regex::JitMode mode =
      state.range(0) != 0 ? Regex::JitMode::kOnSecondUse : Regex::JitMode::kAtOnce;
  for (auto _ : state) {
    const Regex regex(expression, mode);
    benchmark::DoNotOptimize(regex.Search(kUrl));
  }
  state.SetLabel(state.range(0) != 0 ? "jit on second use" : "jit at once");
}
BENCHMARK(BM_CompileAndSearchOnce)->Arg(0)->Arg(1);

void BM_ReplaceCompilingEachCall(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        FindReplacer::Replace(kUrl, kRedirectPattern, PatternType::Regex(), "unescape($1)"));
  }
}
BENCHMARK(BM_ReplaceCompilingEachCall);

void BM_ReplacePrecompiled(benchmark::State& state) {
  const Regex regex(kRedirectPattern);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindReplacer::Replace(kUrl, regex, "unescape($1)"));
  }
}
BENCHMARK(BM_ReplacePrecompiled);

void BM_FilterApplyNoneChange(benchmark::State& state) {
  std::vector<FilterPtr> filters;
  for (int i = 0; i < state.range(0); ++i) {
    filters.push_back(std::make_shared<Filter>(0, 0, true, "f", "tracker" + std::to_string(i),
                                               PatternType::Contains(), ""));
  }
  for (auto _ : state) benchmark::DoNotOptimize(Filter::Apply(filters, kUrl));
}
BENCHMARK(BM_FilterApplyNoneChange)->Arg(1)->Arg(10);

}  // namespace
}  // namespace quillbend::domain
