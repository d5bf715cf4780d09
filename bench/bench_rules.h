// The rule set the matching benchmarks share: rule i (from 1) matches only URLs of its own
// host, cycling through four pattern types, so a URL of no listed host is tried against all.
#pragma once

#include <string>
#include <utility>

#include "domain/pattern_type.h"

namespace quillbend::bench {

// The pattern of rule i and its type.
inline std::pair<std::string, domain::PatternType> NthRulePattern(int i) {
  using domain::PatternType;
  const PatternType* types[] = {&PatternType::Glob(), &PatternType::Contains(),
                                &PatternType::StartsWith(), &PatternType::Regex()};
  const std::string host = "host" + std::to_string(i) + ".example.com";
  const PatternType& type = *types[i % 4];
  std::string pattern = &type == &PatternType::Glob()         ? "*://" + host + "/*"
                        : &type == &PatternType::StartsWith() ? "https://" + host
                        : &type == &PatternType::Regex()      ? "^https?://" + host + "/\\d+"
                                                              : host;
  return {std::move(pattern), type};
}

}  // namespace quillbend::bench
