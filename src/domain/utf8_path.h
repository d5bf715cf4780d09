// File paths from and to UTF-8 text. Every path built from the program's text goes through
// these: std::filesystem would read a plain std::string in the Windows code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillbend::domain {

std::filesystem::path Utf8Path(std::string_view text);
std::string PathUtf8(const std::filesystem::path& path);

}  // namespace quillbend::domain
