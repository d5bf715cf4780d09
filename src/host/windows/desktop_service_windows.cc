// The foreground window's title on Windows.
#include <windows.h>

#include <string>

#include "domain/windows/wide.h"
#include "host/desktop_service.h"
#include "host/utf16.h"

namespace quillbend::host {
namespace {

class WindowsDesktopService : public application::IDesktopService {
 public:
  std::string GetActiveApp() override {
    HWND window = GetForegroundWindow();
    if (window == nullptr) return "";
    wchar_t title[kMaxTitleUnits + 1] = {};
    const int length = GetWindowTextW(window, title, static_cast<int>(kMaxTitleUnits + 1));
    if (length <= 0) return "";
    return CutToUtf16Units(domain::Narrow(std::wstring_view(title, length)), kMaxTitleUnits);
  }
};

}  // namespace

std::unique_ptr<application::IDesktopService> MakeDesktopService() {
  return std::make_unique<WindowsDesktopService>();
}

}  // namespace quillbend::host
