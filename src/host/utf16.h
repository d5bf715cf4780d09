// UTF-8 and UTF-16 at the places that count UTF-16 code units (the Windows tray record, window
// titles). Invalid input never fails: a byte or unit that does not decode becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbend::host {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// `text` with every sequence that is not valid UTF-8 replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// The first `max_units` UTF-16 code units of `text`, as UTF-8. A surrogate pair that the cut
// would split is left out whole.
std::string CutToUtf16Units(std::string_view text, std::size_t max_units);

}  // namespace quillbend::host
