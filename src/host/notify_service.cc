/*
 * Builds the Windows tray record for a notice and keeps a single icon handle shared by every
 * NotifyService in an atomic, so SetIcon and the readers may run on different threads.
 */
#include "host/notify_service.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "host/utf16.h"

namespace quillbend::host {
namespace {

std::atomic<IconHandle> g_icon{nullptr};

template <std::size_t N>
void CopyCut(char16_t (&buffer)[N], std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  const std::size_t count = std::min(units.size(), N - 1);
  std::fill(std::begin(buffer), std::end(buffer), u'\0');
  std::copy_n(units.begin(), count, buffer);
}

}  // namespace

bool NotifyService::RemovesTrayIcon(int windows_build) { return windows_build <= 22000; }

IconHandle NotifyService::Icon() { return g_icon.load(); }

void NotifyService::SetIcon(IconHandle icon) { g_icon.store(icon); }

NotifyIconData NotifyService::BuildNotifyIconData(WindowHandle owner, const std::string& title,
                                                  const std::string& message) {
  NotifyIconData data;
  // Zeroing first leaves guidItem, and any other field not set below, all zero.
  std::memset(&data, 0, sizeof data);
  data.cbSize = sizeof(NotifyIconData);
  data.hWnd = owner;
  data.uID = 1;
  data.uFlags = kFlags;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = Icon();
  CopyCut(data.szTip, kTip);
  data.dwState = 0;
  data.dwStateMask = kNisHidden;
  CopyCut(data.szInfo, message);
  data.uVersion = kNotifyIconVersion4;
  CopyCut(data.szInfoTitle, title);
  data.dwInfoFlags = kNiifUser | kNiifLargeIcon;
  data.hBalloonIcon = Icon();
  return data;
}

}  // namespace quillbend::host
