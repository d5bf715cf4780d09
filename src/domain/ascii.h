// ASCII-only text helpers for keywords, type names and numbers, whose spelling is ASCII by
// definition. They never depend on the process locale. Pure functions; safe from any thread.
#pragma once

#include <string_view>

namespace quillbend::domain::ascii {

// True when both texts are the same but for the case of ASCII letters; other bytes must match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// True when `text` begins with `prefix`, ASCII letters compared without case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The text without leading and trailing ASCII white space (blank, tab, line feed, vertical tab,
// form feed, carriage return).
std::string_view Trim(std::string_view text);

}  // namespace quillbend::domain::ascii
