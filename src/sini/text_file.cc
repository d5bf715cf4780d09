#include "sini/text_file.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quillbend::sini {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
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

// Copies well-formed UTF-8 and replaces each maximal ill-formed subpart by U+FFFD.
std::string SanitizeUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<uint8_t>(in[i]);
    if (b0 < 0x80) {
      out += static_cast<char>(b0);
      ++i;
      continue;
    }
    int need = 0;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      AppendUtf8(out, kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < in.size()) {
      const auto b = static_cast<uint8_t>(in[j]);
      if (b < lo || b > hi) break;
      lo = 0x80;
      hi = 0xBF;
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(in.substr(i, j - i));
    } else {
      AppendUtf8(out, kReplacement);
    }
    i = j;
  }
  return out;
}

std::string DecodeUtf16(std::string_view in, bool big_endian) {
  std::string out;
  out.reserve(in.size());
  auto unit = [&](size_t at) -> char16_t {
    const auto a = static_cast<uint8_t>(in[at]);
    const auto b = static_cast<uint8_t>(in[at + 1]);
    return static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  };
  size_t i = 0;
  while (i + 1 < in.size()) {
    const char16_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < in.size()) {
        const char16_t v = unit(i);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          i += 2;
          AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
          continue;
        }
      }
      AppendUtf8(out, kReplacement);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  if (i < in.size()) AppendUtf8(out, kReplacement);  // a dangling odd byte
  return out;
}

std::string DecodeUtf32(std::string_view in, bool big_endian) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  for (; i + 3 < in.size(); i += 4) {
    char32_t cp = 0;
    for (int k = 0; k < 4; ++k) {
      const auto b = static_cast<uint8_t>(in[i + (big_endian ? k : 3 - k)]);
      cp = (cp << 8) | b;
    }
    AppendUtf8(out, cp);
  }
  if (i < in.size()) AppendUtf8(out, kReplacement);
  return out;
}

// Decodes the UTF-8 character that ends at `end` (exclusive); its length, or 0 when the bytes
// before `end` are no complete character.
char32_t LastChar(std::string_view s, size_t end, size_t* length) {
  size_t start = end;
  int count = 0;
  while (start > 0 && count < 4) {
    --start;
    ++count;
    if ((static_cast<uint8_t>(s[start]) & 0xC0) != 0x80) break;
  }
  *length = 0;
  if (count == 0) return 0;
  const auto b0 = static_cast<uint8_t>(s[start]);
  int len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || static_cast<size_t>(len) != end - start) return 0;
  char32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
  for (size_t k = start + 1; k < end; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[k]) & 0x3F);
  *length = static_cast<size_t>(len);
  return cp;
}

char32_t FirstChar(std::string_view s, size_t begin, size_t* length) {
  *length = 0;
  const auto b0 = static_cast<uint8_t>(s[begin]);
  int len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || begin + static_cast<size_t>(len) > s.size()) return 0;
  char32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
  for (size_t k = begin + 1; k < begin + static_cast<size_t>(len); ++k) {
    cp = (cp << 6) | (static_cast<uint8_t>(s[k]) & 0x3F);
  }
  *length = static_cast<size_t>(len);
  return cp;
}

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  using namespace std::string_view_literals;
  if (starts("\xEF\xBB\xBF"sv)) return SanitizeUtf8(bytes.substr(3));
  if (starts("\xFF\xFE\x00\x00"sv)) return DecodeUtf32(bytes.substr(4), false);
  if (starts("\x00\x00\xFE\xFF"sv)) return DecodeUtf32(bytes.substr(4), true);
  if (starts("\xFF\xFE"sv)) return DecodeUtf16(bytes.substr(2), false);
  if (starts("\xFE\xFF"sv)) return DecodeUtf16(bytes.substr(2), true);
  return SanitizeUtf8(bytes);
}

std::string ReadAllText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::filesystem::filesystem_error("Cannot open file", path,
                                            std::error_code(errno, std::generic_category()));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw std::filesystem::filesystem_error("Cannot read file", path,
                                            std::make_error_code(std::errc::io_error));
  }
  return DecodeText(bytes);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string_view TrimEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t len = 0;
    const char32_t c = LastChar(text, end, &len);
    if (len == 0 || !IsWhiteSpace(c)) break;
    end -= len;
  }
  return text.substr(0, end);
}

std::string_view Trim(std::string_view text) {
  text = TrimEnd(text);
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len = 0;
    const char32_t c = FirstChar(text, begin, &len);
    if (len == 0 || !IsWhiteSpace(c)) break;
    begin += len;
  }
  return text.substr(begin);
}

}  // namespace quillbend::sini
