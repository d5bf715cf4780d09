#include "host/utf16.h"

#include "domain/unicode.h"

namespace quillbend::host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at `pos`, or U+FFFD for one byte that does not start a valid sequence; moves
// `pos` past what it read.
char32_t Next(std::string_view text, std::size_t& pos) {
  const domain::unicode::Decoded decoded = domain::unicode::DecodeAt(text, pos);
  pos += decoded.length;
  return decoded.valid ? decoded.code_point : kReplacement;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) { return domain::unicode::ToUtf16(text); }

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      domain::unicode::AppendUtf8(
          out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      domain::unicode::AppendUtf8(out, kReplacement);
    } else {
      domain::unicode::AppendUtf8(out, unit);
    }
  }
  return out;
}

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) domain::unicode::AppendUtf8(out, Next(text, pos));
  return out;
}

std::string CutToUtf16Units(std::string_view text, std::size_t max_units) {
  std::string out;
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t code = Next(text, pos);
    units += code >= 0x10000 ? 2 : 1;
    if (units > max_units) break;
    domain::unicode::AppendUtf8(out, code);
  }
  return out;
}

}  // namespace quillbend::host
