#include <windows.h>

#include <vector>

#include "domain/windows/wide.h"
#include "infrastructure/system/executable_path.h"

namespace quillbend::infrastructure {

std::optional<std::string> ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return domain::Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quillbend::infrastructure
