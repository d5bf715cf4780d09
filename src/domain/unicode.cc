#include "domain/unicode.h"

namespace quillbend::domain::unicode {
namespace {

// DecodeAt, also telling how many bytes of an ill-formed sequence still fit its lead byte (at
// least 1): the maximal ill-formed subpart that one U+FFFD stands for.
Decoded Decode(std::string_view text, std::size_t pos, std::size_t& accepted) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  const Decoded invalid{lead, 1, false};
  accepted = 1;
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length;
  char32_t cp;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) second_min = 0xA0;  // overlong
    if (lead == 0xED) second_max = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;  // overlong
    if (lead == 0xF4) second_max = 0x8F;  // above U+10FFFF
  } else {
    return invalid;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) return invalid;
    const unsigned char b = byte(i);
    if (b < (i == 1 ? second_min : 0x80) || b > (i == 1 ? second_max : 0xBF)) return invalid;
    cp = (cp << 6) | (b & 0x3F);
    ++accepted;
  }
  return {cp, length, true};
}

}  // namespace

Decoded DecodeAt(std::string_view text, std::size_t pos) {
  std::size_t accepted;
  return Decode(text, pos, accepted);
}

std::string ReplaceIllFormed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t accepted;
    const Decoded d = Decode(text, pos, accepted);
    if (d.valid) {
      out.append(text.substr(pos, d.length));
      pos += d.length;
    } else {
      AppendUtf8(out, 0xFFFD);
      pos += accepted;
    }
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = DecodeAt(text, begin);
    if (!d.valid || !IsWhiteSpace(d.code_point)) break;
    begin += d.length;
  }
  return TrimEnd(text.substr(begin));
}

std::string_view TrimEnd(std::string_view text) {
  // Walk forward and remember where the last non-space character ended, so multi-byte
  // spaces at the end are recognised without decoding backwards.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = DecodeAt(text, pos);
    pos += d.length;
    if (!d.valid || !IsWhiteSpace(d.code_point)) end = pos;
  }
  return text.substr(0, end);
}

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

char32_t SimpleToLower(char32_t c) {
  const auto even_upper = [c](char32_t first, char32_t last) {
    return c >= first && c <= last && (c - first) % 2 == 0;
  };
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x130) return U'i';
  if (c == 0x178) return 0xFF;
  if (even_upper(0x100, 0x12E) || even_upper(0x132, 0x136) || even_upper(0x139, 0x147) ||
      even_upper(0x14A, 0x176) || even_upper(0x179, 0x17D)) {
    return c + 1;
  }
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 0x3F;
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (even_upper(0x460, 0x480) || even_upper(0x48A, 0x4BE) || even_upper(0x4D0, 0x52E)) {
    return c + 1;
  }
  if (c == 0x4C0) return 0x4CF;
  if (even_upper(0x4C1, 0x4CD)) return c + 1;
  if (c >= 0x531 && c <= 0x556) return c + 0x30;
  if (c == 0x1E9E) return 0xDF;
  if (even_upper(0x1E00, 0x1E94) || even_upper(0x1EA0, 0x1EFE)) return c + 1;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = DecodeAt(text, pos);
    pos += d.length;
    const char32_t cp = d.valid ? d.code_point : 0xFFFD;
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace quillbend::domain::unicode
