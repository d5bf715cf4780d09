// A desktop of a test's own on which the desktop's tools (gio, xdg-mime, xdg-settings,
// update-desktop-database) answer: its home and XDG folders below one temporary folder (config,
// etc-xdg, data, and system for the entries installed for everyone), no session bus, display or
// desktop, so the tools go their generic way, and their messages untranslated. The program that
// registers is a stand-in script; its log lines are kept.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"
#include "infrastructure/browsers/linux/desktop_entry_writer.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/proc.h"

namespace quillbend::infrastructure {

class DesktopToolsFixture {
 protected:
  DesktopToolsFixture() {
    // No blank in these folders: xdg-mime splits its list of data folders at blanks.
    env_.Set("HOME", (root_.path() / "home").string());
    env_.Set("XDG_DATA_HOME", (root_.path() / "data").string());
    env_.Set("XDG_CONFIG_HOME", (root_.path() / "config").string());
    env_.Set("XDG_DATA_DIRS", (root_.path() / "system").string());
    env_.Set("XDG_CONFIG_DIRS", (root_.path() / "etc-xdg").string());
    // Nothing of the session the tests run in: its desktop, which the tools would ask (for
    // example with xprop on its display), or a browser it names.
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG",
          "XDG_MENU_PREFIX", "BROWSER", "DISPLAY", "WAYLAND_DISPLAY"}) {
      env_.Set(name, nullptr);
    }
    env_.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_.path() / "no-bus").string());
    env_.UntranslatedMessages();
    env_.Set("PATH", "/usr/bin:/bin");
    fakes::WriteFile(Program(), "#!/bin/sh\n");
    ::chmod(Program().c_str(), 0755);
  }

  std::filesystem::path Program() const { return root_.path() / "program" / "quillbend"; }
  std::filesystem::path SystemApps() const { return root_.path() / "system" / "applications"; }

  // Registers `program` (by default Program()) without offering the desktop's settings.
  std::unique_ptr<DesktopEntryWriter> Writer(
      std::optional<std::filesystem::path> program = std::nullopt) {
    DesktopEntryWriter::Options options;
    options.OpenSettings = [] { return DesktopEntryWriter::SettingsStart::kNotOffered; };
    return std::make_unique<DesktopEntryWriter>(
        std::make_shared<fakes::FakeNotifier>(), logs_.CreateLogger("DesktopEntryWriter"),
        program.value_or(Program()).string(), std::move(options));
  }

  // Runs /usr/bin/`program` with `args`, its output captured.
  static Proc::Result Tool(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> quoted;
    for (const std::string& arg : args) quoted.push_back(QuoteArgument(arg));
    return Proc::Run("/usr/bin/" + program, quoted, /*capture=*/true, /*shell_execute=*/false);
  }

  fakes::TempDir root_;
  fakes::ScopedEnv env_;
  fakes::FakeLoggerFactory logs_;
};

}  // namespace quillbend::infrastructure
