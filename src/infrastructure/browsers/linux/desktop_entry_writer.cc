#include "infrastructure/browsers/linux/desktop_entry_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "application/effect.h"
#include "application/env.h"
#include "application/program_file.h"
#include "infrastructure/browsers/linux/default_apps_settings.h"
#include "infrastructure/browsers/linux/mime_apps_list.h"
#include "infrastructure/browsers/linux/mime_defaults.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/proc.h"

namespace quillbend::infrastructure {

namespace {

namespace fs = std::filesystem;
using application::DescribeException;
using application::Effect;

constexpr std::string_view kSchemeHandler = "x-scheme-handler/quillbend";
constexpr std::string_view kBrowserSchemes[] = {"x-scheme-handler/http", "x-scheme-handler/https"};
// The defaults that making a program the web browser sets (xdg-settings set default-web-browser).
constexpr std::string_view kWebBrowserTypes[] = {"text/html", "x-scheme-handler/http",
                                                 "x-scheme-handler/https", "x-scheme-handler/about",
                                                 "x-scheme-handler/unknown"};
// The browser that opened web links before registering is kept in the program's own desktop
// entry, under a key of its own that the desktop ignores: it is written with the registration
// and goes with it, in one file replaced in one step, so it can neither outlive the
// registration nor be missing from it, whichever process or day unregisters.
constexpr std::string_view kPreviousBrowserKey = "X-Quillbend-Previous-Browser";
constexpr std::string_view kDesktopEntryGroup = "Desktop Entry";

[[noreturn]] void ThrowErrno(const std::string& what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ThrowErrno("Cannot read", path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) ThrowErrno("Cannot read", path);
  return text.str();
}

// A file's new text, written beside it under a hidden name and put in its place by Commit,
// so readers see either the old or the whole new file. Removed when not committed.
class StagedFile {
 public:
  StagedFile(fs::path target, const std::string& text, mode_t mode) : target_(std::move(target)) {
    std::string pattern = (target_.parent_path() / ("." + target_.filename().string())).string();
    pattern += ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) ThrowErrno("Cannot create a file beside", target_);
    temp_ = pattern;
    bool written = ::fchmod(fd, mode) == 0;
    for (size_t done = 0; written && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      written = n > 0;
      if (written) done += static_cast<size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    if (!written) {
      errno = saved;
      ThrowErrno("Cannot write", temp_);
    }
  }
  ~StagedFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  void Commit() {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) ThrowErrno("Cannot replace", target_);
    temp_.clear();
  }

 private:
  fs::path target_;
  fs::path temp_;
};

// Where a file is really written: the file a symbolic link points at, so a linked
// mimeapps.list stays linked.
fs::path WriteTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  fs::path real = fs::canonical(path, ec);
  return ec ? path : real;
}

mode_t ModeOr(const fs::path& path, mode_t fallback) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fallback;
  return info.st_mode & 07777;
}

// The user's mimeapps.list, or an empty one when there is none.
MimeAppsList ReadMimeApps(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec) && !ec) return MimeAppsList("");
  return MimeAppsList(ReadWholeFile(path));
}

// Makes the missing folders of `dir`, outermost first, adding each one made to `made`.
void MakeFolders(const fs::path& dir, std::vector<fs::path>& made) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = dir; !p.empty() && !fs::exists(p, ec) && !ec; p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    fs::create_directory(*it);
    made.push_back(*it);
  }
}

bool IsReserved(char c) {
  return std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// Whether Exec must quote the path, which xdg-utils then cannot start.
bool NeedsQuoting(std::string_view path) {
  return std::any_of(path.begin(), path.end(), IsReserved);
}

// "quillbend" when an icon of that name is installed in the icon theme or the pixmaps.
std::optional<std::string> FindIcon() {
  std::error_code ec;
  for (const fs::path& applications : XdgApplicationDirs()) {
    const fs::path data = applications.parent_path();
    for (const char* extension : {".svg", ".png", ".xpm"}) {
      if (fs::exists(data / "pixmaps" / ("quillbend" + std::string(extension)), ec)) {
        return "quillbend";
      }
    }
    for (fs::directory_iterator it(data / "icons" / "hicolor", ec), end; !ec && it != end;
         it.increment(ec)) {
      for (const char* extension : {".svg", ".png"}) {
        std::error_code missing;
        if (fs::exists(it->path() / "apps" / ("quillbend" + std::string(extension)), missing)) {
          return "quillbend";
        }
      }
    }
    ec.clear();
  }
  return std::nullopt;
}

// A desktop id that can be kept as it is in a key-file value, and is not this program's.
bool IsOtherBrowserId(std::string_view id) {
  constexpr std::string_view kSuffix = ".desktop";
  const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("._-+@").find(c) != std::string_view::npos;
  });
  return plain && id.size() > kSuffix.size() && id.ends_with(kSuffix) &&
         id != DesktopEntryWriter::kDesktopId;
}

DesktopEntryWriter::SettingsStart OpenDesktopSettings() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  auto command = FindDefaultAppsSettings(desktop != nullptr ? desktop : "");
  if (!command) return DesktopEntryWriter::SettingsStart::kNotOffered;
  // The runner joins the arguments into one command line, which it splits again.
  for (std::string& argument : command->Arguments) argument = QuoteArgument(argument);
  return Proc::RunAsync(command->Program, command->Arguments)
             ? DesktopEntryWriter::SettingsStart::kStarted
             : DesktopEntryWriter::SettingsStart::kFailed;
}

}  // namespace

DesktopEntryWriter::DesktopEntryWriter(std::shared_ptr<application::INotifies> notifier,
                                       std::shared_ptr<application::ILogger> logger,
                                       std::optional<std::string> executable_path, Options options)
    : BrowserRegistration(std::move(notifier)),
      logger_(std::move(logger)),
      executable_path_(std::move(executable_path)),
      applications_dir_(options.ApplicationsDir.empty()
                            ? fs::path(application::Env::LocalAppData()) / "applications"
                            : std::move(options.ApplicationsDir)),
      entry_file_(applications_dir_ / kDesktopId),
      launcher_file_(applications_dir_ / kLauncherName),
      mimeapps_file_(options.MimeAppsFile.empty()
                         ? fs::path(application::Env::RoamingAppData()) / "mimeapps.list"
                         : std::move(options.MimeAppsFile)),
      open_settings_(options.OpenSettings ? std::move(options.OpenSettings)
                                          : &OpenDesktopSettings) {
  if (executable_path_ && executable_path_->empty()) executable_path_.reset();
}

std::string DesktopEntryWriter::Location() const {
  return entry_file_.string() + " and its lines in " + mimeapps_file_.string();
}

std::string DesktopEntryWriter::ExecValue(std::string_view program) {
  std::string argument;
  bool quote = false;
  for (char c : program) {
    quote = quote || IsReserved(c);
    if (c == '%') argument += '%';
    argument += c;
  }
  if (quote) {
    std::string quoted = "\"";
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    argument = quoted + "\"";
  }
  std::string value;
  for (char c : argument) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
        break;
    }
  }
  return value + " %u";
}

std::string DesktopEntryWriter::EntryText(
    const std::string& exec_target, const std::optional<std::string>& previous_browser) const {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quillbend\n"
      "Comment=Cross-platform URL launcher\n"
      "Exec=" +
      ExecValue(exec_target) + "\n";
  if (auto icon = FindIcon()) text += "Icon=" + *icon + "\n";
  text +=
      "Terminal=false\n"
      "NoDisplay=false\n"
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/quillbend;\n"
      "Categories=Network;WebBrowser;\n";
  if (previous_browser) text += std::string(kPreviousBrowserKey) + "=" + *previous_browser + "\n";
  return text;
}

std::optional<std::string> DesktopEntryWriter::RememberedBrowser() const {
  auto text = ReadTextFile(entry_file_);
  if (!text) return std::nullopt;
  try {
    // The entry is a key file, as mimeapps.list is.
    const auto ids = MimeAppsList(*text).Get(kDesktopEntryGroup, kPreviousBrowserKey);
    if (ids.size() == 1 && IsOtherBrowserId(ids.front())) return ids.front();
  } catch (const KeyFileError&) {
  }
  return std::nullopt;
}

std::optional<std::string> DesktopEntryWriter::BrowserToRemember(
    const std::optional<std::string>& found) const {
  // When only this program opens web links now, as after the user made it the default, the
  // browser remembered by an earlier registration stays the one to give them back to.
  return found ? found : RememberedBrowser();
}

std::optional<std::string> DesktopEntryWriter::WebBrowserNow() const {
  const AssociationDirs dirs =
      AssociationDirs::FromEnvironment(mimeapps_file_.parent_path(), applications_dir_);
  for (std::string_view scheme : {"http", "https"}) {
    auto current = DefaultApplicationNow(dirs, scheme);
    if (current && IsOtherBrowserId(*current)) return BrowserToRemember(current);
  }
  return BrowserToRemember(std::nullopt);
}

bool DesktopEntryWriter::GiveBackWebLinks(MimeAppsList& list,
                                          const std::optional<std::string>& browser) const {
  if (!browser) return false;
  const AssociationDirs dirs =
      AssociationDirs::FromEnvironment(mimeapps_file_.parent_path(), applications_dir_);
  if (!IsInstalledApplication(dirs.Applications, *browser)) return false;
  bool changed = false;
  for (std::string_view type : kWebBrowserTypes) {
    changed =
        list.Replace(MimeAppsList::kDefaultApplications, type, kDesktopId, *browser) || changed;
  }
  return changed;
}

std::optional<std::string> DesktopEntryWriter::ExecProgramNamed() const {
  std::optional<std::string> program;
  Effect::Try([&] {
    if (auto entry = ParseDesktopEntry(ReadWholeFile(entry_file_))) {
      program = ExecProgram(entry->exec);
    }
  });
  return program;
}

std::optional<std::string> DesktopEntryWriter::RegisteredProgram() const {
  std::optional<std::string> program = ExecProgramNamed();
  Effect::Try([&] {
    if (program && *program == launcher_file_.string()) program = fs::read_symlink(launcher_file_);
  });
  return program;
}

bool DesktopEntryWriter::LauncherIsOurs() const {
  std::error_code ec;
  if (!fs::is_symlink(launcher_file_, ec)) return false;
  const fs::path target = fs::read_symlink(launcher_file_, ec);
  if (ec) return false;
  if (executable_path_ && target == fs::path(*executable_path_)) return true;
  const std::optional<std::string> named = ExecProgramNamed();
  return named && (*named == launcher_file_.string() || target == fs::path(*named));
}

std::optional<std::string> DesktopEntryWriter::LauncherLink() const {
  if (!LauncherIsOurs()) return std::nullopt;
  return launcher_file_.string();
}

std::string DesktopEntryWriter::ExecTarget() const {
  if (!NeedsQuoting(*executable_path_) || NeedsQuoting(launcher_file_.string())) {
    return *executable_path_;
  }
  std::error_code ec;
  const bool free = fs::symlink_status(launcher_file_, ec).type() == fs::file_type::not_found;
  return free || LauncherIsOurs() ? launcher_file_.string() : *executable_path_;
}

void DesktopEntryWriter::PlaceLauncher(const std::string& exec_target) const {
  if (exec_target != launcher_file_.string()) return;
  std::error_code ec;
  if (fs::read_symlink(launcher_file_, ec) == fs::path(*executable_path_)) return;
  // A new link beside the old one, renamed over it: the entry never names a missing link.
  std::string temp = (applications_dir_ / ("." + std::string(kLauncherName) + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) ThrowErrno("Cannot create a file beside", launcher_file_);
  ::close(fd);
  ::unlink(temp.c_str());
  if (::symlink(executable_path_->c_str(), temp.c_str()) != 0) ThrowErrno("Cannot link", temp);
  if (::rename(temp.c_str(), launcher_file_.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    ThrowErrno("Cannot replace", launcher_file_);
  }
}

RegistrationStatus DesktopEntryWriter::GetStatus() {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(entry_file_, ec);
  if (status.type() == fs::file_type::not_found) return RegistrationStatus::NotRegistered;
  if (ec || !executable_path_) return RegistrationStatus::OtherPath;
  return RegisteredProgram() == executable_path_ ? RegistrationStatus::Registered
                                                 : RegistrationStatus::OtherPath;
}

bool DesktopEntryWriter::UpdateMovedRegistration() {
  if (GetStatus() != RegistrationStatus::OtherPath) return false;
  const std::optional<std::string> registered = RegisteredProgram();
  // A copy that is still there goes on working; an entry that cannot be read is the user's.
  if (!registered || application::ProgramIsThere(*registered)) return false;
  if (!WriteRegistration()) return false;
  logger_->LogInformation("The desktop's entry started {old}, which is gone; it now starts {new}",
                          *registered, *executable_path_);
  return true;
}

BrowserRegistration::Registered DesktopEntryWriter::Register() {
  if (!WriteRegistration()) return Registered::kFailed;

  switch (open_settings_()) {
    case SettingsStart::kStarted:
      return Registered::kSettingsOpened;
    case SettingsStart::kNotOffered:
      return Registered::kNoSettings;
    case SettingsStart::kFailed:
      break;
  }
  return Registered::kFailed;
}

bool DesktopEntryWriter::WriteRegistration() {
  return Effect::Try([&] {
    if (!executable_path_) {
      throw std::runtime_error("The path of the running executable is unknown.");
    }
    const fs::path mimeapps_target = WriteTarget(mimeapps_file_);
    std::optional<MimeAppsList> list;
    try {
      list.emplace(ReadMimeApps(mimeapps_target));
    } catch (const KeyFileError& error) {
      logger_->LogError("Could not register in {file}, which was left as it is: {exception}",
                        mimeapps_file_.string(), std::string(error.what()));
      throw;
    }
    const std::string exec_target = ExecTarget();
    // Judged by the entry as it was: a link to the program it named.
    const bool launcher_ours = LauncherIsOurs();
    // An entry of an earlier registration may start a program that is gone (this one moved):
    // the desktop passes over such an entry, and would answer below as if this program were
    // not installed, naming another browser where the user chose this one. Pointed at this
    // executable first, the entry lets the desktop answer as the user set it up.
    std::error_code ec;
    if (fs::symlink_status(entry_file_, ec).type() != fs::file_type::not_found) {
      PlaceLauncher(exec_target);
      StagedFile entry(entry_file_, EntryText(exec_target, RememberedBrowser()), 0644);
      entry.Commit();
    }
    // The program's added association would come before a default that only the system's
    // files or the associations give, and make it the default browser unasked. The browser
    // that opens web links now, asked before the associations are written, is named the
    // user's default instead.
    const AssociationDirs dirs =
        AssociationDirs::FromEnvironment(mimeapps_file_.parent_path(), applications_dir_);
    std::optional<std::string> previous_browser;
    for (std::string_view scheme : {"http", "https"}) {
      auto current = DefaultApplicationNow(dirs, scheme);
      if (current && !previous_browser && IsOtherBrowserId(*current)) previous_browser = current;
      if (current && *current != kDesktopId) {
        list->Prefer(MimeAppsList::kDefaultApplications, "x-scheme-handler/" + std::string(scheme),
                     *current);
      }
    }
    list->Prefer(MimeAppsList::kDefaultApplications, kSchemeHandler, kDesktopId);
    for (std::string_view scheme : kBrowserSchemes) {
      list->Add(MimeAppsList::kAddedAssociations, scheme, kDesktopId);
    }
    // The desktop gives no sure meaning to an association that the file both adds and
    // removes; registering is the user's word that it is wanted.
    list->Remove(kDesktopId, {MimeAppsList::kRemovedAssociations},
                 {kSchemeHandler, kBrowserSchemes[0], kBrowserSchemes[1]});

    // Both files are written aside first, so a folder that refuses either leaves both, and
    // the folders, as they were.
    std::vector<fs::path> made;
    try {
      MakeFolders(applications_dir_, made);
      MakeFolders(mimeapps_target.parent_path(), made);
      StagedFile entry(entry_file_, EntryText(exec_target, BrowserToRemember(previous_browser)),
                       0644);
      StagedFile mimeapps(mimeapps_target, list->Text(), ModeOr(mimeapps_target, 0644));
      PlaceLauncher(exec_target);
      entry.Commit();
      mimeapps.Commit();
    } catch (...) {
      std::error_code ignored;
      for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ignored);
      throw;
    }
    // A link an earlier registration needed, which Exec no longer names.
    if (exec_target != launcher_file_.string() && launcher_ours) fs::remove(launcher_file_, ec);
  });
}

bool DesktopEntryWriter::RemoveAssociations(const std::optional<std::string>& browser) {
  return Effect::Try(
      [&] {
        const fs::path target = WriteTarget(mimeapps_file_);
        std::error_code ec;
        if (!fs::exists(target, ec) && !ec) return;
        MimeAppsList list(ReadWholeFile(target));
        const bool given_back = GiveBackWebLinks(list, browser);
        if (!list.Remove(kDesktopId,
                         {MimeAppsList::kDefaultApplications, MimeAppsList::kAddedAssociations}) &&
            !given_back) {
          return;
        }
        StagedFile staged(target, list.Text(), ModeOr(target, 0644));
        staged.Commit();
      },
      [&](std::exception_ptr error) {
        logger_->LogError("Could not delete reg key {key} value {vaue}: {exception}",
                          mimeapps_file_.string(), std::string(kDesktopId),
                          DescribeException(error));
      });
}

bool DesktopEntryWriter::RemoveLauncher() {
  return Effect::Try([&] { fs::remove(launcher_file_); },
                     [&](std::exception_ptr error) {
                       logger_->LogError("Could not delete reg key {key}: {exception}",
                                         launcher_file_.string(), DescribeException(error));
                     });
}

bool DesktopEntryWriter::UnregisterCore() {
  // Read before anything goes: the entry remembers the browser and names the link's program.
  const std::optional<std::string> previous_browser = RememberedBrowser();
  const bool launcher_ours = LauncherIsOurs();
  // Without the list changed, the entry and its link stay, so that unregistering again gives
  // web links back to the browser the entry remembers.
  if (!RemoveAssociations(previous_browser)) return false;
  const bool launcher_removed = !launcher_ours || RemoveLauncher();
  const bool entry_removed = Effect::Try(
      [&] {
        if (!fs::remove(entry_file_)) {
          throw fs::filesystem_error("Cannot delete", entry_file_,
                                     std::make_error_code(std::errc::no_such_file_or_directory));
        }
      },
      [&](std::exception_ptr error) {
        logger_->LogError("Could not delete reg key {key}: {exception}", entry_file_.string(),
                          DescribeException(error));
      });
  return launcher_removed && entry_removed;
}

std::optional<std::string> DesktopEntryWriter::Remnants() const {
  const fs::path target = WriteTarget(mimeapps_file_);
  std::error_code ec;
  if (!fs::exists(target, ec) && !ec) return std::nullopt;
  bool named = true;
  // A list that cannot be read or parsed may still hold the lines: removing them says why not.
  if (const std::optional<std::string> text = ReadTextFile(target)) {
    try {
      named = MimeAppsList(*text).Remove(
          kDesktopId, {MimeAppsList::kDefaultApplications, MimeAppsList::kAddedAssociations});
    } catch (const KeyFileError&) {
      named = text->find(kDesktopId) != std::string::npos;
    }
  }
  if (!named) return std::nullopt;
  return "its lines in " + mimeapps_file_.string();
}

bool DesktopEntryWriter::RemoveRemnants() {
  const bool associations_removed = RemoveAssociations(std::nullopt);
  const bool launcher_removed = !LauncherIsOurs() || RemoveLauncher();
  return associations_removed && launcher_removed;
}

}  // namespace quillbend::infrastructure
