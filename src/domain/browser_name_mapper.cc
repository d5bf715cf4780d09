#include "domain/browser_name_mapper.h"

#include <algorithm>
#include <vector>

#include "domain/name_similarity.h"

namespace quillbend::domain {
namespace {

struct Candidate {
  BrowserType name;
  double distance;
  bool operator==(const Candidate&) const = default;
};

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
  const auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                              [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
  return it != haystack.end() || needle.empty();
}

}  // namespace

BrowserType BrowserNameMapper::Map(std::string_view name_or_path) {
  std::vector<Candidate> candidates;
  candidates.reserve(kAllBrowserTypes.size());
  for (BrowserType type : kAllBrowserTypes) {
    candidates.push_back({type, 1.0 - NameSimilarity(name_or_path, ToString(type))});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });

  std::string blank_free(name_or_path);
  std::erase(blank_free, ' ');
  for (const Candidate& candidate : candidates) {
    if (ContainsIgnoringCase(blank_free, ToString(candidate.name))) return candidate.name;
  }
  return BrowserType::Unknown;
}

std::string BrowserNameMapper::GetDisplayName(BrowserType type) {
  switch (type) {
    case BrowserType::Chrome:
      return "Google Chrome";
    case BrowserType::FirefoxNightly:
      return "Firefox Nightly";
    case BrowserType::Edge:
      return "Microsoft Edge";
    case BrowserType::Unknown:
    case BrowserType::Custom:
      return "Unknown";
    default:
      break;
  }
  // Every other browser is shown by its enumeration name; a value outside the enumeration has
  // none.
  if (std::ranges::find(kAllBrowserTypes, type) == kAllBrowserTypes.end()) return "Unknown";
  return ToString(type);
}

}  // namespace quillbend::domain
