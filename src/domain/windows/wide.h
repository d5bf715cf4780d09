// UTF-8 and the UTF-16 of the Win32 "W" functions. Text that does not decode becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace quillbend::domain {

std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace quillbend::domain
