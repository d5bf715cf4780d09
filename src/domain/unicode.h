// Small UTF-8 helpers the domain needs where it must look at characters rather than bytes:
// white space as the platform text APIs define it, simple lower-casing and UTF-16 counting.
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbend::domain::unicode {

// One code point read from UTF-8. An ill-formed sequence yields `valid` false, the byte
// itself as `code_point` and `length` 1, so callers can step over it byte by byte.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};
Decoded DecodeAt(std::string_view text, std::size_t pos);

// The text with each maximal ill-formed subpart (a stray byte, or the start of a sequence cut
// short) replaced by one U+FFFD; well-formed text comes back unchanged.
std::string ReplaceIllFormed(std::string_view text);

void AppendUtf8(std::string& out, char32_t code_point);

// The Unicode White_Space set (tab to carriage return, blank, NEL, no-break space, the
// typographic spaces, line and paragraph separators, ideographic space).
bool IsWhiteSpace(char32_t code_point);
// The text without leading and trailing white space, or without trailing white space only.
// Ill-formed bytes count as text.
std::string_view Trim(std::string_view text);
std::string_view TrimEnd(std::string_view text);
// True when the text is empty or holds only white space.
bool IsBlank(std::string_view text);

// Simple (one-to-one) lower-case mapping for ASCII, Latin, Greek, Cyrillic, Armenian and
// full-width Latin letters; every other code point maps to itself.
char32_t SimpleToLower(char32_t code_point);

// UTF-16 code units of the text; ill-formed bytes become U+FFFD.
std::u16string ToUtf16(std::string_view text);

}  // namespace quillbend::domain::unicode
