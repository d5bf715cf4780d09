// Plain-text matching against the expression engine: for any pattern of the plain types and
// any subject, a plain answer must be the engine's, and a text claimed as required must be in
// every subject the expression matches.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "domain/pattern_type.h"
#include "domain/plain_pattern.h"
#include "domain/regex.h"

using namespace quillbend::domain;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::vector<PatternType> types = PatternType::All();
  const PatternType& type = types[input.ConsumeIntegralInRange<size_t>(0, types.size() - 1)];
  const std::string pattern = input.ConsumeRandomLengthString(48);
  const std::string subject = input.ConsumeRemainingBytesAsString();

  const std::string expression = PatternType::ToRegex(type, pattern);
  std::optional<Regex> regex;
  try {
    regex.emplace(expression, Regex::JitMode::kOnSecondUse);
  } catch (const RegexError&) {
  }
  const PlainPattern plain = PlainPattern::Of(type, pattern);
  if (plain.GetKind() != PlainPattern::Kind::kNone) {
    if (!regex) Fail("a plain pattern that does not compile");
    try {
      const bool plain_subject = PlainPattern::IsPlainSubject(subject);
      if ((plain_subject || plain.GetKind() != PlainPattern::Kind::kGlob) &&
          PlainPattern::Matches(plain.GetKind(), pattern, subject, plain_subject) !=
              regex->Search(subject)) {
        Fail("plain answer differs from the engine's");
      }
    } catch (const RegexError&) {
      // The engine gave up on the search (a limit, as globs of many '*' reach): the plain
      // answer stands alone.
    }
  }
  if (regex) {
    const std::optional<std::string> literal = RequiredLiteral(expression);
    try {
      if (literal && subject.find(*literal) == std::string::npos && regex->Search(subject)) {
        Fail("a match without its required text");
      }
    } catch (const RegexError&) {
      // The engine gave up on the search (a limit): nothing to compare.
    }
  }
  return 0;
}
