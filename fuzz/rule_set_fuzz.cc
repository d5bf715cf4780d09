// Rule matching through the candidate index against trying every rule in order: for any rules
// and any link (well-formed UTF-8, as the launcher hands it on), the rule set must find the
// rule the in-order loop finds, and log the same patterns that do not compile.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/services/rule_set.h"
#include "domain/pattern_type.h"
#include "domain/regex.h"
#include "domain/unicode.h"

using namespace quillbend;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// Keeps the ids of the rules skipped for a pattern that does not compile.
class SkipLog : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel) const override { return true; }
  void Write(application::LogLevel, std::string_view message_template,
             const std::vector<std::string>& args) override {
    if (message_template.starts_with("Skipping rule")) skipped.push_back(args.at(0));
  }
  std::vector<std::string> skipped;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::vector<domain::PatternType> types = domain::PatternType::All();
  auto browser = std::make_shared<domain::Browser>("B", domain::BrowserType::Custom, "/bin/true");
  application::RuleSet::Lists lists;
  lists.browsers = {browser};
  const int count = input.ConsumeIntegralInRange<int>(0, 80);
  for (int id = 1; id <= count && input.remaining_bytes() > 0; ++id) {
    const auto& type = types[input.ConsumeIntegralInRange<size_t>(0, types.size() - 1)];
    const auto rule_type = input.ConsumeBool() ? domain::RuleType::App : domain::RuleType::Url;
    const int priority = input.ConsumeIntegralInRange<int>(0, 4);
    lists.rules.push_back(std::make_shared<domain::Rule>(id, priority,
                                                         input.ConsumeRandomLengthString(24), type,
                                                         rule_type, browser->Id(), std::nullopt));
  }
  const std::string app = domain::unicode::ReplaceIllFormed(input.ConsumeRandomLengthString(40));
  const std::string url = domain::unicode::ReplaceIllFormed(input.ConsumeRemainingBytesAsString());

  // Every rule in order: descending priority, ties in storage order.
  std::vector<domain::RulePtr> ordered = lists.rules;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
  std::optional<int> expected;
  std::vector<std::string> expected_skipped;
  for (const domain::RulePtr& rule : ordered) {
    const std::string& subject = rule->Type() == domain::RuleType::App ? app : url;
    std::optional<domain::Regex> regex;
    try {
      regex.emplace(domain::PatternType::ToRegex(rule->GetPatternType(), rule->Pattern()));
    } catch (const domain::RegexError&) {
      expected_skipped.push_back(std::to_string(rule->Id()));
      continue;
    }
    try {
      if (regex->Search(subject)) {
        expected = rule->Id();
        break;
      }
    } catch (const domain::RegexError&) {
      // The engine gave up on the search (a limit), where plain matching answers: nothing to
      // compare with.
      return 0;
    }
  }

  for (auto codes :
       {application::RuleSet::Codes::kCheck, application::RuleSet::Codes::kSerialise}) {
    application::RegexCache cache;
    auto set = application::RuleSet::Decode(application::RuleSet::Encode(lists, codes, cache));
    SkipLog log;
    std::optional<application::RuleSet::Found> found = set->Match(url, app, log, cache);
    const std::optional<int> got = found ? std::optional<int>(found->rule->Id()) : std::nullopt;
    if (got != expected) Fail("the rule set found another rule than the in-order loop");
    if (log.skipped != expected_skipped) Fail("the rule set logged other bad patterns");
  }
  return 0;
}
