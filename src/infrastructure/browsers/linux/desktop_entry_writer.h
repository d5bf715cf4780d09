// Registers the program with a Linux desktop as a web browser and as the handler of
// "quillbend://", the freedesktop way, removes that registration, and tells whether it starts
// the running executable:
//   - the desktop entry "quillbend.desktop" in $XDG_DATA_HOME/applications, whose Exec names
//     this executable. xdg-utils read only the first blank-separated word of Exec, so a path
//     that must be quoted is named through a symbolic link "quillbend" beside the entry, kept
//     pointing at this executable, when the link's own path needs no quoting and no file of
//     that name is there but a link to this program (the one Exec names, or this executable):
//     another file or link of that name is the user's and stays, and Exec quotes the path;
//   - in $XDG_CONFIG_HOME/mimeapps.list, the default handler of x-scheme-handler/quillbend and
//     an added association for http and https, so the desktop offers it as a browser; the
//     browser that opened http and https links before (DefaultApplicationNow: GLib's answer) is
//     named there as their default, so that the association does not make this program the
//     default browser. Unregistering leaves such a line, which names another program.
// Nothing else is written: no cache of the desktop's entries, whose rank would change which
// application opens other types.
// The browser that opened web links when registering (the first of http's and https's defaults
// that is not this program) is remembered in the entry. When the user has since made this
// program the default browser, unregistering gives the web-browser defaults that name it back
// to that browser while it is installed; otherwise they are removed and the system's apply.
// Unregistering changes mimeapps.list before it deletes the entry, and keeps the entry when the
// list could not be changed, so that unregistering again finishes the job with the browser the
// entry remembers.
// Both files are replaced in one step each (a temporary file renamed over it); mimeapps.list is
// the user's file and keeps every line this program does not own, and a mimeapps.list the
// desktop could not read is never written. Becoming the default browser stays the user's
// choice, in the desktop's own settings that registration opens. The files are the only state;
// calls run on the caller's thread, without a lock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "infrastructure/browsers/browser_registration.h"

namespace quillbend::infrastructure {

class MimeAppsList;

class DesktopEntryWriter : public BrowserRegistration {
 public:
  static constexpr std::string_view kDesktopId = "quillbend.desktop";
  // The symbolic link beside the entry that names a program whose path must be quoted.
  static constexpr std::string_view kLauncherName = "quillbend";

  enum class SettingsStart { kStarted, kFailed, kNotOffered };

  struct Options {
    // Empty: $XDG_DATA_HOME/applications.
    std::filesystem::path ApplicationsDir;
    // Empty: $XDG_CONFIG_HOME/mimeapps.list.
    std::filesystem::path MimeAppsFile;
    // Opens the desktop's default-applications settings. Null: the settings program of the
    // desktop in XDG_CURRENT_DESKTOP (FindDefaultAppsSettings), watched as Proc::RunAsync does.
    std::function<SettingsStart()> OpenSettings;
  };

  // `executable_path` is the running executable's full path, or nothing when it cannot be
  // determined (then registering fails and the status is never Registered).
  DesktopEntryWriter(std::shared_ptr<application::INotifies> notifier,
                     std::shared_ptr<application::ILogger> logger,
                     std::optional<std::string> executable_path, Options options = {});

  // Registered: the desktop entry exists and its Exec starts this executable. OtherPath: it
  // exists but starts another program or cannot be read. NotRegistered: there is none.
  RegistrationStatus GetStatus() override;
  const std::optional<std::string>& ExecutablePath() const override { return executable_path_; }

  // Takes quillbend.desktop out of the default and added associations of mimeapps.list,
  // putting the remembered browser in its place as the web browser, then deletes the link when
  // it is this program's and the desktop entry (missing is a failure); each failure is logged.
  // A list that could not be changed keeps the link and the entry. True when all succeeded.
  bool UnregisterCore() override;
  // "its lines in <mimeapps.list>" while that file names quillbend.desktop as a default or an
  // added association (or cannot be read and names it at all).
  std::optional<std::string> Remnants() const override;
  // Takes quillbend.desktop out of mimeapps.list's defaults and added associations (the web
  // browser's lines go, the system's default then applies) and deletes the link when it is this
  // program's; each failure is logged. True when both succeeded.
  bool RemoveRemnants() override;
  // The link beside the entry while it is this program's.
  std::optional<std::string> LauncherLink() const override;
  // When the entry starts a program that is no longer there, writes the registration for this
  // executable (no settings, no notice), keeping the desktop's defaults and the remembered
  // browser, and logs it. True when it did.
  bool UpdateMovedRegistration() override;

  // The first of http's and https's default applications (DefaultApplicationNow) that is
  // another program, or else the browser the entry remembers.
  std::optional<std::string> WebBrowserNow() const override;

  const std::filesystem::path& EntryFile() const { return entry_file_; }
  const std::filesystem::path& LauncherFile() const { return launcher_file_; }
  const std::filesystem::path& MimeAppsFile() const { return mimeapps_file_; }
  // The desktop entry, and the lines in mimeapps.list.
  std::string Location() const override;

  // The Exec value that starts `program` with one link: the path quoted by the desktop-entry
  // rules when it holds a reserved character, '%' doubled, then escaped as a string value.
  static std::string ExecValue(std::string_view program);

 protected:
  // Writes the entry and the associations and opens the default-apps settings. A mimeapps.list
  // that cannot be parsed is logged and left as it is; other errors are not logged.
  Registered Register() override;
  // A move keeps the associations: the entry of the same id is rewritten for the new path.
  void ForgetOldPath() override {}

 private:
  // The entry whose Exec names `exec_target`, remembering `previous_browser` when there is one.
  std::string EntryText(const std::string& exec_target,
                        const std::optional<std::string>& previous_browser) const;
  // The browser the entry remembers; nothing when it remembers none or cannot be read.
  std::optional<std::string> RememberedBrowser() const;
  // The browser a registration remembers: `found`, the browser that opens web links now and is
  // not this program, or else the one remembered already, so that registering again never
  // forgets it.
  std::optional<std::string> BrowserToRemember(const std::optional<std::string>& found) const;
  // Names `browser` instead of this program in the web-browser defaults of `list` when it is
  // installed. True when anything changed.
  bool GiveBackWebLinks(MimeAppsList& list, const std::optional<std::string>& browser) const;
  // Register's writing, without the settings: true when everything was written.
  bool WriteRegistration();
  // The program the entry starts, followed through the link; nothing when there is no entry or
  // it cannot be read.
  std::optional<std::string> RegisteredProgram() const;
  // The program the entry's Exec names as written (the link when it names the link); nothing
  // when there is no entry or it cannot be read.
  std::optional<std::string> ExecProgramNamed() const;
  // Whether the link beside the entry is there and points at a program of this registration:
  // this executable, or the program Exec names (through the link itself when Exec names it).
  bool LauncherIsOurs() const;
  // Takes quillbend.desktop out of mimeapps.list, giving the web-browser defaults back to
  // `browser` when it is installed; logs a failure. True when that succeeded.
  bool RemoveAssociations(const std::optional<std::string>& browser);
  // Deletes the link; logs a failure. True when that succeeded.
  bool RemoveLauncher();
  // The path the entry's Exec names: the link when this executable's path must be quoted, the
  // link's need not, and no other file has that name; else the executable itself.
  std::string ExecTarget() const;
  // Points the link at this executable (replacing it in one step) when Exec names it.
  void PlaceLauncher(const std::string& exec_target) const;

  std::shared_ptr<application::ILogger> logger_;
  std::optional<std::string> executable_path_;
  std::filesystem::path applications_dir_;
  std::filesystem::path entry_file_;
  std::filesystem::path launcher_file_;
  std::filesystem::path mimeapps_file_;
  std::function<SettingsStart()> open_settings_;
};

}  // namespace quillbend::infrastructure
