#include "infrastructure/browsers/linux/default_apps_settings.h"

#include "domain/ascii.h"
#include "infrastructure/system/linux/find_executable.h"

namespace quillbend::infrastructure {

namespace {

struct Candidate {
  std::string_view desktop;  // a name of XDG_CURRENT_DESKTOP, lower case
  std::string_view program;
  std::string_view argument;  // the page to show
};

// In order of preference within a desktop: KDE Plasma 6 before Plasma 5.
constexpr Candidate kCandidates[] = {
    {"gnome", "gnome-control-center", "default-apps"},
    {"unity", "gnome-control-center", "default-apps"},
    {"kde", "kcmshell6", "kcm_componentchooser"},
    {"kde", "systemsettings", "kcm_componentchooser"},
    {"kde", "kcmshell5", "kcm_componentchooser"},
    {"kde", "systemsettings5", "kcm_componentchooser"},
    {"x-cinnamon", "cinnamon-settings", "default"},
    {"cinnamon", "cinnamon-settings", "default"},
    {"xfce", "xfce4-mime-settings", ""},
    {"mate", "mate-default-applications-properties", ""},
};

}  // namespace

std::optional<SettingsCommand> FindDefaultAppsSettings(std::string_view current_desktop) {
  size_t start = 0;
  while (start <= current_desktop.size()) {
    size_t end = current_desktop.find(':', start);
    if (end == std::string_view::npos) end = current_desktop.size();
    const std::string_view name = current_desktop.substr(start, end - start);
    for (const Candidate& candidate : kCandidates) {
      if (!domain::ascii::EqualsIgnoringCase(name, candidate.desktop)) continue;
      if (auto program = FindExecutable(std::string(candidate.program))) {
        SettingsCommand command{*program, {}};
        if (!candidate.argument.empty()) command.Arguments.emplace_back(candidate.argument);
        return command;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace quillbend::infrastructure
