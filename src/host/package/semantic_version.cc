#include "host/package/semantic_version.h"

#include <stdexcept>

namespace quillbend::host::package {
namespace {

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsLabel(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

[[noreturn]] void Fail(std::string_view text) {
  throw std::invalid_argument("'" + std::string(text) + "' is not a semantic version");
}

uint64_t ParseNumber(std::string_view part, std::string_view whole) {
  // Nineteen digits always fit into 64 bits.
  if (!IsDigits(part) || part.size() > 19) Fail(whole);
  uint64_t value = 0;
  for (char c : part) value = value * 10 + static_cast<uint64_t>(c - '0');
  return value;
}

std::strong_ordering CompareLabels(const std::string& a, const std::string& b) {
  bool a_numeric = IsDigits(a);
  bool b_numeric = IsDigits(b);
  if (a_numeric && b_numeric) {
    // Equal-length digit strings without leading zeros order like their numbers.
    std::string_view x = a, y = b;
    while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
    while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
    if (x.size() != y.size()) return x.size() <=> y.size();
    return x.compare(y) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

SemanticVersion SemanticVersion::Parse(std::string_view text) {
  std::string_view rest = text;
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    for (std::string_view label : Split(rest.substr(plus + 1), '.')) {
      if (!IsLabel(label)) Fail(text);
    }
    rest = rest.substr(0, plus);
  }
  SemanticVersion version;
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (std::string_view label : Split(rest.substr(dash + 1), '.')) {
      if (!IsLabel(label)) Fail(text);
      version.PreRelease.emplace_back(label);
    }
    rest = rest.substr(0, dash);
  }
  std::vector<std::string_view> parts = Split(rest, '.');
  if (parts.size() > 4) Fail(text);
  uint64_t* fields[] = {&version.Major, &version.Minor, &version.Patch};
  for (size_t i = 0; i < parts.size(); ++i) {
    uint64_t value = ParseNumber(parts[i], text);
    if (i < 3) *fields[i] = value;
  }
  return version;
}

std::string SemanticVersion::ToString() const {
  std::string text =
      std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch);
  for (size_t i = 0; i < PreRelease.size(); ++i) {
    text += (i == 0 ? "-" : ".");
    text += PreRelease[i];
  }
  return text;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto c = Major <=> other.Major; c != 0) return c;
  if (auto c = Minor <=> other.Minor; c != 0) return c;
  if (auto c = Patch <=> other.Patch; c != 0) return c;
  // A release outranks its own pre-releases.
  if (PreRelease.empty() || other.PreRelease.empty()) {
    return other.PreRelease.size() == PreRelease.size() ? std::strong_ordering::equal
           : PreRelease.empty()                         ? std::strong_ordering::greater
                                                        : std::strong_ordering::less;
  }
  for (size_t i = 0; i < PreRelease.size() && i < other.PreRelease.size(); ++i) {
    if (auto c = CompareLabels(PreRelease[i], other.PreRelease[i]); c != 0) return c;
  }
  return PreRelease.size() <=> other.PreRelease.size();
}

}  // namespace quillbend::host::package
