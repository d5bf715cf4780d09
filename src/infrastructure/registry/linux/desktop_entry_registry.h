// A read-only registry that presents the desktop's installed applications which handle https
// links as applications registered under HKEY_LOCAL_MACHINE, laid out as the browser discovery
// reads them on Windows:
//   SOFTWARE\RegisteredApplications            <id> = <caps>
//   <caps>                                     ApplicationName = <Name>
//   <caps>\URLAssociations                     https (and http when handled) = <id>
//   SOFTWARE\Classes\<id>\shell\open\command   (default) = "<program of Exec>" (ExecProgram)
// where <id> is the entry's desktop id and <caps> is its key
// SOFTWARE\Clients\StartMenuInternet\<id>\Capabilities. Entries come from
// $XDG_DATA_HOME/applications and each $XDG_DATA_DIRS/*/applications in that order; the first entry
// of a desktop id wins, and a Hidden one hides the id. Entries without Name or Exec, of another
// Type, or the program's own (quillbend.desktop) are left out. The folders are scanned again each
// time a hive is opened.
//
// A Flatpak application's entry starts "flatpak run ... <app id>", a program that names no
// browser and takes the link only between its own markers. Its open command is instead the
// launcher Flatpak exports for the application, <installation>/exports/bin/<app id>, which
// passes its arguments on to the application (FlatpakLauncher); without one the entry is left
// out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infrastructure/registry/i_registry.h"
#include "infrastructure/registry/registry_tree.h"

namespace quillbend::infrastructure {

struct DesktopEntry {
  std::string id;  // "org.example.Browser.desktop"
  std::string type;
  std::string name;
  std::string exec;
  std::string try_exec;
  std::vector<std::string> mime_types;
  bool hidden = false;
  // X-Flatpak: the application id of the Flatpak the entry was exported from.
  std::string flatpak;
};

// The "[Desktop Entry]" group of a key file, its string values unescaped; nothing when the text
// has no such group.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text);

// The arguments of an Exec value, unquoted, with field codes removed ("%%" stays a '%');
// nothing when the quoting is broken.
std::optional<std::vector<std::string>> SplitExec(std::string_view exec);

// The program an Exec value starts: its first argument, or the one after "env" and its
// NAME=value settings; nothing when there is none or the quoting is broken.
std::optional<std::string> ExecProgram(std::string_view exec);

// The launcher Flatpak exports for the application of `entry`, found in `dir` (where the entry
// is) and then in `dirs`: <installation>/exports/bin/<app id> beside each
// <installation>/exports/share/applications folder, the first that is an executable file.
// Nothing when the entry is not one Flatpak exported (no X-Flatpak, or an Exec that does not
// start "flatpak") or no such launcher is there.
std::optional<std::string> FlatpakLauncher(const DesktopEntry& entry,
                                           const std::filesystem::path& dir,
                                           const std::vector<std::filesystem::path>& dirs);

// The "applications" folders from the XDG variables, most important first: the user's, then
// XdgSystemApplicationDirs.
std::vector<std::filesystem::path> XdgApplicationDirs();
// The "applications" folders of $XDG_DATA_DIRS, most important first.
std::vector<std::filesystem::path> XdgSystemApplicationDirs();

// The desktop files below `dir` as (desktop id, path), sorted by id: a file in a sub-folder has
// the id of its relative path with '/' turned into '-'.
std::vector<std::pair<std::string, std::filesystem::path>> DesktopFiles(
    const std::filesystem::path& dir);

// A file's whole text; nothing when it cannot be read.
std::optional<std::string> ReadTextFile(const std::filesystem::path& path);

// The registered-application keys of the https handlers among the entries in `dirs`.
RegistryNode BuildDesktopEntryTree(const std::vector<std::filesystem::path>& dirs);

class DesktopEntryRegistry : public IRegistry {
 public:
  DesktopEntryRegistry() : dirs_(XdgApplicationDirs()) {}
  explicit DesktopEntryRegistry(std::vector<std::filesystem::path> dirs) : dirs_(std::move(dirs)) {}

  std::unique_ptr<IRegistryKey> OpenBaseKey(RegistryHive hive) override;

 private:
  std::vector<std::filesystem::path> dirs_;
};

}  // namespace quillbend::infrastructure
