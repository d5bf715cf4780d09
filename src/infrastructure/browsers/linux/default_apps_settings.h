// The desktop's own settings page where the user chooses the default web browser: which
// program opens it on which desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbend::infrastructure {

struct SettingsCommand {
  std::string Program;  // as found on PATH
  std::vector<std::string> Arguments;
  bool operator==(const SettingsCommand&) const = default;
};

// The default-applications settings of the first desktop named in `current_desktop` (the
// colon-separated XDG_CURRENT_DESKTOP, any letter case) whose settings program is installed
// (found by FindExecutable): GNOME's, KDE Plasma's, Cinnamon's, Xfce's or MATE's. Nothing for
// another desktop or when none is installed.
std::optional<SettingsCommand> FindDefaultAppsSettings(std::string_view current_desktop);

}  // namespace quillbend::infrastructure
