#include "domain/name_similarity.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "domain/unicode.h"

namespace quillbend::domain {
namespace {

std::set<char16_t> LowerCaseUnits(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const unicode::Decoded d = unicode::DecodeAt(text, pos);
    if (d.valid) {
      unicode::AppendUtf8(lowered, unicode::SimpleToLower(d.code_point));
    } else {
      lowered += text[pos];  // becomes U+FFFD below
    }
    pos += d.length;
  }
  const std::u16string units = unicode::ToUtf16(lowered);
  return {units.begin(), units.end()};
}

}  // namespace

double NameSimilarity(std::string_view a, std::string_view b) {
  const std::set<char16_t> set_a = LowerCaseUnits(a);
  const std::set<char16_t> set_b = LowerCaseUnits(b);
  std::size_t shared = 0;
  for (char16_t unit : set_a) shared += set_b.count(unit);
  const std::size_t all = set_a.size() + set_b.size() - shared;
  if (all == 0) return 1.0;
  return static_cast<double>(shared) / static_cast<double>(all);
}

}  // namespace quillbend::domain
