#include "infrastructure/browsers/linux/default_apps_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;

TEST(DefaultAppsSettingsTest, TheCurrentDesktopsInstalledSettingsProgramIsChosen) {
  struct Case {
    const char* desktop;
    std::vector<std::string> installed;
    std::optional<std::vector<std::string>> command;  // program name, then arguments
  };
  const Case cases[] = {
      {"GNOME", {"gnome-control-center"}, {{"gnome-control-center", "default-apps"}}},
      {"ubuntu:GNOME", {"gnome-control-center"}, {{"gnome-control-center", "default-apps"}}},
      {"Unity", {"gnome-control-center"}, {{"gnome-control-center", "default-apps"}}},
      {"kde", {"kcmshell5", "kcmshell6"}, {{"kcmshell6", "kcm_componentchooser"}}},
      {"KDE", {"systemsettings5"}, {{"systemsettings5", "kcm_componentchooser"}}},
      {"X-Cinnamon", {"cinnamon-settings"}, {{"cinnamon-settings", "default"}}},
      {"XFCE", {"xfce4-mime-settings"}, {{"xfce4-mime-settings"}}},
      {"MATE",
       {"mate-default-applications-properties"},
       {{"mate-default-applications-properties"}}},
      {"sway:wlroots", {"gnome-control-center"}, std::nullopt},
      {"GNOME", {"kcmshell6"}, std::nullopt},
      {"Budgie:GNOME", {"gnome-control-center"}, {{"gnome-control-center", "default-apps"}}},
      {"", {"gnome-control-center"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    fakes::TempDir bin;
    for (const auto& name : c.installed) {
      fakes::WriteFile(bin.path() / name, "#!/bin/sh\n");
      ::chmod((bin.path() / name).c_str(), 0755);
    }
    // A file of the right name that cannot be run does not count.
    fakes::WriteFile(bin.path() / "not-run" / "gnome-control-center", "");
    fakes::ScopedEnv env;
    env.Set("PATH", (bin.path() / "not-run").string() + ":" + bin.str());

    auto found = FindDefaultAppsSettings(c.desktop);
    ASSERT_EQ(found.has_value(), c.command.has_value());
    if (!found) continue;
    std::vector<std::string> command = {fs::path(found->Program).filename().string()};
    command.insert(command.end(), found->Arguments.begin(), found->Arguments.end());
    EXPECT_EQ(command, *c.command);
    EXPECT_EQ(fs::path(found->Program).parent_path(), bin.path());
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
