// Telling when a window's native window is destroyed by another program. On X, any client may
// destroy any window (`xdotool windowclose` does, and so may a broken window manager); Qt does
// not report it, and its window object stays "visible" with nothing on screen.
//
// GUI thread only.
#pragma once

#include <QWindow>
#include <functional>

namespace quillbend::ui {

// Calls `on_lost` on the GUI thread when `window`'s native window is destroyed by anyone but
// Qt itself (Qt destroying it on a close, or to create it anew, does not count). The watch is a
// child of `window` and ends with it.
void WatchForLostWindow(QWindow* window, std::function<void()> on_lost);

}  // namespace quillbend::ui
