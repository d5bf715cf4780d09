// Reading a whole text file the way the profile readers need it: UTF-8 unless a byte-order
// mark says UTF-16 or UTF-32, malformed sequences replaced by U+FFFD, the result always UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbend::sini {

// The file's text as UTF-8, without its byte-order mark. Fails with
// std::filesystem::filesystem_error when the file cannot be opened or read.
std::string ReadAllText(const std::string& path);

// The decoding step of ReadAllText on bytes already in memory.
std::string DecodeText(std::string_view bytes);

// Splits at "\r\n", "\r" or "\n". A line break at the very end ends the last line; it does not
// start an empty one, so "a\n" is one line and "" is none.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace quillbend::sini
