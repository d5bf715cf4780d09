#include "host/linux/linux_desktop_service.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <ostream>

#include "fakes/unused_display.h"
#include "host/linux/session_daemons.h"

namespace quillbend::host {
namespace {

using quillbend::fakes::OnPath;
using quillbend::fakes::XvfbDisplay;

// Given an Xvfb display started by the test (no window manager), we should read the title of
// whatever window the root's _NET_ACTIVE_WINDOW names, as a window manager would set it.
class LinuxDesktopServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    xvfb_ = std::make_unique<XvfbDisplay>("320x240x24");
    ASSERT_TRUE(xvfb_->Started()) << "Xvfb did not announce its display";
    display_ = xvfb_->Name();
    int screen_number = 0;
    connection_ = xcb_connect(display_.c_str(), &screen_number);
    ASSERT_FALSE(xcb_connection_has_error(connection_));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
    screen_ = it.data;
  }
  void TearDown() override {
    service_.reset();
    if (connection_ != nullptr) xcb_disconnect(connection_);
    xvfb_.reset();
  }

  xcb_atom_t Atom(const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
  }

  xcb_window_t NewWindow() {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    return window;
  }

  void SetText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8, text.size(),
                        text.data());
  }

  void SetActive(xcb_window_t window) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen_->root,
                        Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &window);
  }

  // Waits until the server has applied every request sent so far.
  void Sync() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  // Through one service for the whole test, as the extension host asks it once per link: its
  // kept connection must follow every change.
  std::string ActiveApp() {
    Sync();
    if (!service_) service_ = std::make_unique<LinuxDesktopService>(display_);
    return service_->GetActiveApp();
  }

  std::unique_ptr<XvfbDisplay> xvfb_;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  std::unique_ptr<LinuxDesktopService> service_;
};

struct TitleCase {
  const char* name;
  std::optional<std::string> net_wm_name;  // UTF8_STRING
  std::optional<std::string> wm_name;      // STRING (Latin-1)
  std::string expected;
  friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
};

class LinuxDesktopServiceTitleTest : public LinuxDesktopServiceTest,
                                     public ::testing::WithParamInterface<TitleCase> {};

TEST_P(LinuxDesktopServiceTitleTest, ReadsTheActiveWindowsTitle) {
  const xcb_window_t window = NewWindow();
  if (GetParam().net_wm_name) {
    SetText(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), *GetParam().net_wm_name);
  }
  if (GetParam().wm_name) SetText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, *GetParam().wm_name);
  SetActive(window);
  EXPECT_EQ(ActiveApp(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxDesktopServiceTitleTest,
    ::testing::Values(
        TitleCase{"Utf8Title", "Inbox \xe2\x80\x94 Mail", "ignored", "Inbox \xe2\x80\x94 Mail"},
        TitleCase{"Exactly255", std::string(255, 'x'), std::nullopt, std::string(255, 'x')},
        TitleCase{"LongTitleCut", std::string(300, 'x'), std::nullopt, std::string(255, 'x')},
        TitleCase{"CutCountsUtf16Units", std::string(254, 'a') + "\xf0\x9f\x98\x80", std::nullopt,
                  std::string(254, 'a')},
        TitleCase{"Latin1FallBack", std::nullopt, "Caf\xe9", "Caf\xc3\xa9"},
        TitleCase{"EmptyNameFallsBack", "", "Terminal", "Terminal"},
        TitleCase{"Untitled", std::nullopt, std::nullopt, ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LinuxDesktopServiceTest, NoActiveWindowGivesTheEmptyText) {
  EXPECT_EQ(ActiveApp(), "");  // property never set
  SetActive(XCB_WINDOW_NONE);
  EXPECT_EQ(ActiveApp(), "");
  const xcb_window_t window = NewWindow();
  SetText(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), "gone");
  SetActive(window);
  xcb_destroy_window(connection_, window);
  EXPECT_EQ(ActiveApp(), "");
}

TEST_F(LinuxDesktopServiceTest, FollowsTheActiveWindow) {
  const xcb_window_t first = NewWindow();
  const xcb_window_t second = NewWindow();
  SetText(first, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), "first");
  SetText(second, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), "second");
  SetActive(first);
  EXPECT_EQ(ActiveApp(), "first");
  SetActive(second);
  EXPECT_EQ(ActiveApp(), "second");
}

TEST(LinuxDesktopServiceNoDisplayTest, WithoutADisplayTheTitleIsEmpty) {
  const std::string unused = quillbend::fakes::UnusedDisplay();
  ASSERT_FALSE(unused.empty());
  EXPECT_EQ(LinuxDesktopService(unused).GetActiveApp(), "");
  const char* old = std::getenv("DISPLAY");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  unsetenv("DISPLAY");
  EXPECT_EQ(LinuxDesktopService().GetActiveApp(), "");
  if (saved) setenv("DISPLAY", saved->c_str(), 1);
}

}  // namespace
}  // namespace quillbend::host
