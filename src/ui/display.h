// Whether the window can reach a display. Qt's platform ends the process with an abort when it
// finds no display, before anything could be logged; the window program asks first, so that
// it can say why it cannot open and end in order.
//
// Reads the process's environment; callable from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillbend::ui {

// Empty when the window can open; otherwise why it cannot, naming each display that Qt would
// try and why that one cannot be used. Qt tries the platforms that QT_QPA_PLATFORM names, in
// their order; when it names none, Wayland and then X in a Wayland session (WAYLAND_DISPLAY
// set, or XDG_SESSION_TYPE=wayland), and X alone otherwise. Wayland can be used when Qt's
// Wayland platform plugin lies in one of `platform_plugin_folders` and a connection to the
// Wayland socket succeeds; X when an X server answers at DISPLAY. Any other platform (such as
// offscreen) is left to Qt.
std::string MissingDisplay(const std::vector<std::filesystem::path>& platform_plugin_folders);

// The same for the folders that Qt itself searches (PlatformPluginFolders).
std::string MissingDisplay();

// Where Qt looks for its platform plugins: QT_QPA_PLATFORM_PLUGIN_PATH, then the "platforms"
// folder of each of Qt's plugin folders (QT_PLUGIN_PATH and Qt's own).
std::vector<std::filesystem::path> PlatformPluginFolders();

}  // namespace quillbend::ui
