// Whether an icon shows the program's logo (src/ui/assets/logo.png): its size, and the colour of
// a few points taken where the logo is flat (its transparent corner, the blue ground, the light
// blue ring, the orange stroke), so that any scaling keeps them.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quillbend::fakes {

// The icon group `name` of `module` at `size`, loaded with the common controls'
// LoadIconWithScaleDown (looked up: the mingw import library lacks it).
inline HRESULT LoadIconScaledDown(HMODULE module, const wchar_t* name, int size, HICON* icon) {
  using Fn = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  auto load = controls == nullptr ? nullptr
                                  : reinterpret_cast<Fn>(reinterpret_cast<void*>(
                                        GetProcAddress(controls, "LoadIconWithScaleDown")));
  if (load == nullptr) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return load(module, name, size, size, icon);
}

inline ::testing::AssertionResult IsTheLogo(HICON icon, int size) {
  if (icon == nullptr) return ::testing::AssertionFailure() << "no icon";
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return ::testing::AssertionFailure() << "GetIconInfo failed";
  struct Bitmaps {
    ICONINFO& info;
    ~Bitmaps() {
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    }
  } owned{info};
  BITMAP bitmap{};
  if (info.hbmColor == nullptr || !GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
    return ::testing::AssertionFailure() << "a monochrome icon";
  }
  if (bitmap.bmWidth != size || bitmap.bmHeight != size) {
    return ::testing::AssertionFailure()
           << "an icon of " << bitmap.bmWidth << "x" << bitmap.bmHeight << ", not " << size;
  }
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size;
  format.bmiHeader.biHeight = -size;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
  HDC screen = GetDC(nullptr);
  const int rows =
      GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != size) return ::testing::AssertionFailure() << "GetDIBits read " << rows << " rows";

  struct Point {
    int x, y;  // in the 64-pixel logo
    std::uint32_t argb;
  };
  const Point points[] = {
      {1, 1, 0x00000000}, {32, 26, 0xFF005C8D}, {16, 29, 0xFF8CD1F4}, {41, 40, 0xFFFF9400}};
  for (const Point& point : points) {
    const int x = (2 * point.x + 1) * size / 128;
    const int y = (2 * point.y + 1) * size / 128;
    const std::uint32_t got = pixels[static_cast<std::size_t>(y) * size + x];
    const bool transparent = (point.argb >> 24) == 0;
    bool close = true;
    for (int shift = transparent ? 24 : 0; shift < 32; shift += 8) {
      const int a = static_cast<int>((got >> shift) & 0xFF);
      const int b = static_cast<int>((point.argb >> shift) & 0xFF);
      close = close && std::abs(a - b) <= 8;
    }
    if (!close) {
      char text[64];
      std::snprintf(text, sizeof text, "%08lX, not %08lX", static_cast<unsigned long>(got),
                    static_cast<unsigned long>(point.argb));
      return ::testing::AssertionFailure()
             << "the logo's point (" << point.x << ", " << point.y << ") is " << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace quillbend::fakes
