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
#include "infrastructure/browsers/linux/default_apps_settings.h"
#include "infrastructure/browsers/linux/mime_apps_list.h"
#include "infrastructure/browsers/linux/mime_defaults.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/linux/find_executable.h"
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
    const std::optional<std::string>& previous_browser) const {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quillbend\n"
      "Comment=Cross-platform URL launcher\n"
      "Exec=" +
      ExecValue(*executable_path_) + "\n";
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

RegistrationStatus DesktopEntryWriter::GetStatus() {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(entry_file_, ec);
  if (status.type() == fs::file_type::not_found) return RegistrationStatus::NotRegistered;
  if (ec || !executable_path_) return RegistrationStatus::OtherPath;
  std::optional<std::string> program;
  Effect::Try([&] {
    if (auto entry = ParseDesktopEntry(ReadWholeFile(entry_file_))) {
      program = ExecProgram(entry->exec);
    }
  });
  return program == executable_path_ ? RegistrationStatus::Registered
                                     : RegistrationStatus::OtherPath;
}

BrowserRegistration::Registered DesktopEntryWriter::Register() {
  const bool written = Effect::Try([&] {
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
    // The program's added association (and its line in the desktop's cache of entries) would
    // come before a default that only the system's files or the associations give, and make it
    // the default browser unasked. The browser that opens web links now, asked before anything
    // is written, is named the user's default instead.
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
      StagedFile entry(entry_file_, EntryText(BrowserToRemember(previous_browser)), 0644);
      StagedFile mimeapps(mimeapps_target, list->Text(), ModeOr(mimeapps_target, 0644));
      entry.Commit();
      mimeapps.Commit();
    } catch (...) {
      std::error_code ignored;
      for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ignored);
      throw;
    }
  });
  if (!written) return Registered::kFailed;
  UpdateDesktopDatabase();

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

bool DesktopEntryWriter::UnregisterCore() {
  const std::optional<std::string> previous_browser = RememberedBrowser();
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
  const bool associations_removed = Effect::Try(
      [&] {
        const fs::path target = WriteTarget(mimeapps_file_);
        std::error_code ec;
        if (!fs::exists(target, ec) && !ec) return;
        MimeAppsList list(ReadWholeFile(target));
        const bool given_back = GiveBackWebLinks(list, previous_browser);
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
  UpdateDesktopDatabase();
  return entry_removed && associations_removed;
}

void DesktopEntryWriter::UpdateDesktopDatabase() const {
  auto program = FindExecutable("update-desktop-database");
  if (!program) return;
  std::error_code ec;
  if (!fs::is_directory(applications_dir_, ec)) return;
  // Its cache only speeds the desktop up; a failure changes nothing that was written.
  Proc::Run(*program, {"-q", QuoteArgument(applications_dir_.string())}, /*capture=*/true,
            /*shell_execute=*/false);
}

}  // namespace quillbend::infrastructure
