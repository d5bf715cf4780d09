// Whether the window can reach a display. Qt's platform ends the process with an abort when it
// finds no display, before anything could be logged; the window program asks first, so that
// it can say why it cannot open and end in order.
//
// Reads the process's environment; callable from any thread.
#pragma once

#include <string>

namespace quillbend::ui {

// Empty when the window can open: its X display (DISPLAY) answers, or Qt is told to draw on a
// platform that needs no X server (QT_QPA_PLATFORM other than xcb, such as offscreen), or,
// with no platform named, a Wayland session (WAYLAND_DISPLAY) lets Qt choose. Otherwise why
// the window cannot open, naming DISPLAY and WAYLAND_DISPLAY.
std::string MissingDisplay();

}  // namespace quillbend::ui
