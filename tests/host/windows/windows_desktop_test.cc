// The tray notice and the foreground window's title on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include "domain/windows/wide.h"
#include "fakes/fakes.h"
#include "fakes/windows/logo_icon.h"
#include "host/desktop_service.h"
#include "host/notify_service.h"

namespace quillbend::host {
namespace {

TEST(WindowsNoticeTest, TheShellTakesTheNotice) {
  fakes::FakeLoggerFactory logs;
  NotifyService::Options options;
  options.HandOverDelay = std::chrono::milliseconds(0);
  options.Logger = logs.CreateLogger("NotifyService");
  NotifyService service(options);
  service.NotifyAsync("Launched: Café", "https://example.com/ü\nvia Firefox");
  // A refused notice is logged at Debug; none was.
  EXPECT_TRUE(logs.Entries().empty());
  // The program's own icon (this test program carries quillbend.exe's), loaded at 512 pixels.
  EXPECT_TRUE(fakes::IsTheLogo(static_cast<HICON>(NotifyService::Icon()), 512));
}

TEST(WindowsDesktopTest, TheActiveAppIsTheForegroundWindowsTitle) {
  const std::wstring title = L"Quillbend test window — Café";
  HWND window = CreateWindowExW(0, L"STATIC", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  auto desktop = MakeDesktopService();
  ASSERT_EQ(GetForegroundWindow(), window);
  EXPECT_EQ(desktop->GetActiveApp(), domain::Narrow(title));
  DestroyWindow(window);
}

}  // namespace
}  // namespace quillbend::host
