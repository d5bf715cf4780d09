// NotifyService on Windows: each notice adds a tray icon with a balloon, owned by a
// message-only window of its own, and deletes the icon again when the notice's time is over on
// the shells that keep it.
// windows.h comes first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "host/notify_service.h"

namespace quillbend::host {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

constexpr wchar_t kWindowClass[] = L"QuillbendNotice";

ATOM RegisterNoticeClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class);
  }();
  return atom;
}

// The running Windows build, read from the system rather than the program's manifest.
int WindowsBuild() {
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto get_version = reinterpret_cast<RtlGetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get_version == nullptr || get_version(&info) != 0) return 0;
  return static_cast<int>(info.dwBuildNumber);
}

// The size at which every notice's icon is loaded; the shell scales it down for the tray and the
// balloon.
constexpr int kIconSize = 512;

// The running program's own icon (its icon group 32512) at `size`, scaled down from a larger
// image where it has one; null when the program has none. The function is looked up, as the
// mingw import library lacks it; the program's manifest makes it the common controls 6 one.
HICON LoadProgramIcon(int size) {
  using LoadIconWithScaleDownFn = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
  static const auto load = [] {
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    return controls == nullptr ? nullptr
                               : reinterpret_cast<LoadIconWithScaleDownFn>(reinterpret_cast<void*>(
                                     GetProcAddress(controls, "LoadIconWithScaleDown")));
  }();
  HICON icon = nullptr;
  if (load == nullptr || FAILED(load(GetModuleHandleW(nullptr), L"#32512", size, size, &icon))) {
    return nullptr;
  }
  return icon;
}

// The portable record as the shell's own structure.
NOTIFYICONDATAW ToShell(const NotifyIconData& data) {
  NOTIFYICONDATAW shell{};
  shell.cbSize = sizeof shell;
  shell.hWnd = static_cast<HWND>(data.hWnd);
  shell.uID = data.uID;
  shell.uFlags = data.uFlags;
  shell.uCallbackMessage = data.uCallbackMessage;
  shell.hIcon = static_cast<HICON>(data.hIcon);
  std::memcpy(shell.szTip, data.szTip, sizeof shell.szTip);
  shell.dwState = data.dwState;
  shell.dwStateMask = data.dwStateMask;
  std::memcpy(shell.szInfo, data.szInfo, sizeof shell.szInfo);
  shell.uVersion = data.uVersion;
  std::memcpy(shell.szInfoTitle, data.szInfoTitle, sizeof shell.szInfoTitle);
  shell.dwInfoFlags = data.dwInfoFlags;
  shell.hBalloonIcon = static_cast<HICON>(data.hBalloonIcon);
  return shell;
}

}  // namespace

NotifyService::NotifyService() : NotifyService(Options{}) {}

// Each service loads the icon again; the handle it replaces is kept, as a notice of another
// thread may still be handing it to the shell.
NotifyService::NotifyService(Options options) : options_(std::move(options)) {
  if (HICON icon = LoadProgramIcon(kIconSize)) SetIcon(icon);
}

void NotifyService::NotifyAsync(const std::string& title, const std::string& message) {
  if (Icon() == nullptr) SetIcon(LoadIconW(nullptr, IDI_APPLICATION));
  // The owner window and its icon live on a thread of their own, which takes them down again
  // when the notice's time is over; a window can only be destroyed by its own thread.
  auto shown = std::make_shared<std::promise<DWORD>>();
  std::future<DWORD> result = shown->get_future();
  try {
    std::thread([shown, title, message] {
      HWND owner = nullptr;
      if (RegisterNoticeClass() != 0) {
        owner = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
      }
      if (owner == nullptr) {
        shown->set_value(GetLastError() == 0 ? ERROR_INVALID_WINDOW_HANDLE : GetLastError());
        return;
      }
      NOTIFYICONDATAW shell = ToShell(BuildNotifyIconData(owner, title, message));
      if (!Shell_NotifyIconW(NIM_ADD, &shell)) {
        shown->set_value(GetLastError() == 0 ? ERROR_GEN_FAILURE : GetLastError());
        DestroyWindow(owner);
        return;
      }
      shown->set_value(ERROR_SUCCESS);
      std::this_thread::sleep_for(kTrayIconLifetime);
      if (RemovesTrayIcon(WindowsBuild())) Shell_NotifyIconW(NIM_DELETE, &shell);
      DestroyWindow(owner);
    }).detach();
  } catch (const std::system_error&) {
    shown->set_value(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (const DWORD error = result.get(); error != ERROR_SUCCESS) {
    if (options_.Logger) {
      options_.Logger->LogDebug("Notice not shown: the tray refused it (error {error})",
                                std::to_string(error));
    }
    return;
  }
  std::this_thread::sleep_for(options_.HandOverDelay);
}

}  // namespace quillbend::host
