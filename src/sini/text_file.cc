/*
 * Turns a file's bytes into UTF-8 text, and that text into lines. ReadAllText reads the raw bytes
 * and DecodeText chooses the decoder from the byte-order mark. The UTF-16 and UTF-32 decoders
 * assemble code points, which AppendCodePoint range-checks before encoding them as UTF-8.
 * SplitLines then cuts the text at any of three line endings.
 */
#include "sini/text_file.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "domain/unicode.h"
#include "domain/utf8_path.h"

namespace quillbend::sini {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// UTF-32 input may hold surrogates or values past U+10FFFF; those become U+FFFD.
void AppendCodePoint(std::string& out, char32_t cp) {
  // Surrogates can only arrive here from UTF-32; the UTF-16 decoder pairs or replaces them first.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  domain::unicode::AppendUtf8(out, cp);
}

std::string DecodeUtf16(std::string_view in, bool big_endian) {
  std::string out;
  out.reserve(in.size());
  auto unit = [&](size_t at) -> char16_t {
    const auto a = static_cast<uint8_t>(in[at]);
    const auto b = static_cast<uint8_t>(in[at + 1]);
    // Example: the little-endian bytes 41 00 give 0x0041.
    return static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  };
  size_t i = 0;
  while (i + 1 < in.size()) {
    const char16_t u = unit(i);
    i += 2;
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < in.size()) {
        const char16_t v = unit(i);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          i += 2;
          AppendCodePoint(out,
                          0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
          continue;
        }
      }
      // A high surrogate with no low one after it becomes U+FFFD. The following unit is not
      // consumed, so it is decoded on its own.
      AppendCodePoint(out, kReplacement);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      AppendCodePoint(out, kReplacement);
    } else {
      AppendCodePoint(out, u);
    }
  }
  if (i < in.size()) AppendCodePoint(out, kReplacement);  // a dangling odd byte
  return out;
}

std::string DecodeUtf32(std::string_view in, bool big_endian) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  // Only whole 4-byte groups are decoded. Leftover bytes, one to three of them, give a single
  // U+FFFD.
  for (; i + 3 < in.size(); i += 4) {
    char32_t cp = 0;
    for (int k = 0; k < 4; ++k) {
      const auto b = static_cast<uint8_t>(in[i + (big_endian ? k : 3 - k)]);
      cp = (cp << 8) | b;
    }
    AppendCodePoint(out, cp);
  }
  if (i < in.size()) AppendCodePoint(out, kReplacement);
  return out;
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  using namespace std::string_view_literals;
  if (starts("\xEF\xBB\xBF"sv)) return domain::unicode::ReplaceIllFormed(bytes.substr(3));
  // The UTF-32 LE mark FF FE 00 00 begins with the UTF-16 LE mark, so the UTF-32 check has to come
  // first.
  if (starts("\xFF\xFE\x00\x00"sv)) return DecodeUtf32(bytes.substr(4), false);
  if (starts("\x00\x00\xFE\xFF"sv)) return DecodeUtf32(bytes.substr(4), true);
  if (starts("\xFF\xFE"sv)) return DecodeUtf16(bytes.substr(2), false);
  if (starts("\xFE\xFF"sv)) return DecodeUtf16(bytes.substr(2), true);
  // Without a byte-order mark the bytes are taken as UTF-8.
  return domain::unicode::ReplaceIllFormed(bytes);
}

std::string ReadAllText(const std::string& path) {
  // Binary mode keeps "\r\n" and the byte-order mark bytes intact for DecodeText and SplitLines.
  std::ifstream in(domain::Utf8Path(path), std::ios::binary);
  if (!in) {
    throw std::filesystem::filesystem_error("Cannot open file", path,
                                            std::error_code(errno, std::generic_category()));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only badbit counts as a read error. Reaching the end of the file is the normal way the loop
  // stops.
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
    // "\r\n" counts as one break: "a\r\nb" gives "a" and "b", while "a\r\rb" gives "a", "" and
    // "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Keeps any text after the last break as the final line.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace quillbend::sini
