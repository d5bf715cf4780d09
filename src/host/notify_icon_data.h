// The record a tray notice hands to the Windows shell, as plain portable data: the fields in
// the system's order and widths, texts as zero-terminated UTF-16 buffers. The Win32 backend
// passes it on; everything else only builds and reads it.
#pragma once

#include <cstdint>

namespace quillbend::host {

using WindowHandle = void*;
using IconHandle = void*;

// Notify-icon flags (which fields are valid).
inline constexpr std::uint32_t kNifMessage = 0x1;
inline constexpr std::uint32_t kNifIcon = 0x2;
inline constexpr std::uint32_t kNifTip = 0x4;
inline constexpr std::uint32_t kNifState = 0x8;
inline constexpr std::uint32_t kNifInfo = 0x10;
// Balloon icon flags.
inline constexpr std::uint32_t kNiifUser = 0x4;
inline constexpr std::uint32_t kNiifLargeIcon = 0x20;
// State bit: hidden.
inline constexpr std::uint32_t kNisHidden = 0x1;
inline constexpr std::uint32_t kNotifyIconVersion4 = 4;
// Messages to the shell.
inline constexpr std::uint32_t kNimAdd = 0;
inline constexpr std::uint32_t kNimDelete = 2;

struct NotifyIconData {
  std::uint32_t cbSize;
  WindowHandle hWnd;
  std::uint32_t uID;
  std::uint32_t uFlags;
  std::uint32_t uCallbackMessage;
  IconHandle hIcon;
  char16_t szTip[128];
  std::uint32_t dwState;
  std::uint32_t dwStateMask;
  char16_t szInfo[256];
  std::uint32_t uVersion;  // shares its place with the timeout of older shells
  char16_t szInfoTitle[64];
  std::uint32_t dwInfoFlags;
  std::uint8_t guidItem[16];
  IconHandle hBalloonIcon;
};

}  // namespace quillbend::host
