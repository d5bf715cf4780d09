#include "infrastructure/browsers/linux/mime_defaults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "infrastructure/browsers/linux/glib_defaults.h"
#include "infrastructure/browsers/linux/mime_apps_list.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"
#include "infrastructure/system/linux/find_executable.h"

namespace quillbend::infrastructure {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMimeCache = "MIME Cache";

std::optional<MimeAppsList> ReadList(const fs::path& path) {
  auto text = ReadTextFile(path);
  if (!text) return std::nullopt;
  try {
    return MimeAppsList(*text);
  } catch (const KeyFileError&) {
    return std::nullopt;
  }
}

std::vector<std::string> Split(std::string_view list, char separator) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(separator, start), list.size());
    if (end > start) items.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Whether an entry counts as installed: an application whose programs are there.
bool Starts(const DesktopEntry& entry) {
  if (entry.type != "Application") return false;
  if (!entry.try_exec.empty() && !FindExecutable(entry.try_exec)) return false;
  if (entry.exec.empty()) return true;
  auto arguments = SplitExec(entry.exec);
  return arguments && !arguments->empty() && FindExecutable(arguments->front());
}

// The desktop files of the applications folders, and which ids are installed, each looked up
// once.
class Installed {
 public:
  explicit Installed(const std::vector<fs::path>& dirs) {
    for (const fs::path& dir : dirs) files_.push_back(DesktopFiles(dir));
  }

  bool operator()(const std::string& id) {
    auto [known, added] = known_.try_emplace(id, false);
    if (added) known->second = Look(id);
    return known->second;
  }

  // Whether an applications folder before the one at `index` holds a desktop file of `id`.
  bool Masked(size_t index, std::string_view id) const {
    for (size_t i = 0; i < index && i < files_.size(); ++i) {
      if (File(i, id) != nullptr) return true;
    }
    return false;
  }

 private:
  const fs::path* File(size_t index, std::string_view id) const {
    const auto& files = files_[index];
    auto it =
        std::lower_bound(files.begin(), files.end(), id,
                         [](const auto& file, std::string_view key) { return file.first < key; });
    return it == files.end() || it->first != id ? nullptr : &it->second;
  }

  bool Look(const std::string& id) const {
    for (size_t i = 0; i < files_.size(); ++i) {
      const fs::path* file = File(i, id);
      if (file == nullptr) continue;
      auto text = ReadTextFile(*file);
      if (!text) continue;
      if (auto entry = ParseDesktopEntry(*text); entry && Starts(*entry)) return true;
    }
    return false;
  }

  std::vector<std::vector<std::pair<std::string, fs::path>>> files_;
  std::map<std::string, bool, std::less<>> known_;
};

}  // namespace

AssociationDirs AssociationDirs::FromEnvironment(fs::path user_config, fs::path user_applications) {
  AssociationDirs dirs;
  dirs.Config.push_back(std::move(user_config));
  const char* config_dirs = std::getenv("XDG_CONFIG_DIRS");
  for (const std::string& dir :
       Split(config_dirs != nullptr && *config_dirs != '\0' ? config_dirs : "/etc/xdg", ':')) {
    if (fs::path(dir).is_absolute()) dirs.Config.emplace_back(dir);
  }
  dirs.Applications.push_back(std::move(user_applications));
  for (fs::path& dir : XdgSystemApplicationDirs()) dirs.Applications.push_back(std::move(dir));
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  for (std::string desktop : Split(desktops != nullptr ? desktops : "", ':')) {
    std::transform(desktop.begin(), desktop.end(), desktop.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    dirs.Desktops.push_back(std::move(desktop));
  }
  return dirs;
}

std::optional<FoundApplication> FindDefaultApplication(const AssociationDirs& dirs,
                                                       std::string_view mime_type) {
  Installed installed(dirs.Applications);
  std::vector<fs::path> folders = dirs.Config;
  folders.insert(folders.end(), dirs.Applications.begin(), dirs.Applications.end());
  const size_t config_count = dirs.Config.size();

  for (size_t i = 0; i < folders.size(); ++i) {
    std::vector<std::string> names;
    for (const std::string& desktop : dirs.Desktops) names.push_back(desktop + "-mimeapps.list");
    names.emplace_back("mimeapps.list");
    if (i >= config_count) names.emplace_back("defaults.list");
    for (const std::string& name : names) {
      const fs::path file = folders[i] / name;
      auto list = ReadList(file);
      if (!list) continue;
      for (std::string& id : list->Get(MimeAppsList::kDefaultApplications, mime_type)) {
        if (installed(id)) return FoundApplication{std::move(id), file, /*Default=*/true};
      }
    }
  }

  std::set<std::string, std::less<>> removed;
  for (size_t i = 0; i < folders.size(); ++i) {
    // An applications folder's associations of an id that a more important applications folder
    // holds a desktop file of count for nothing (the user's own copy masks the system's).
    auto masked = [&](std::string_view id) {
      return i >= config_count && installed.Masked(i - config_count, id);
    };
    auto first_associated = [&](const MimeAppsList& list, std::string_view group,
                                const fs::path& file) -> std::optional<FoundApplication> {
      for (std::string& id : list.Get(group, mime_type)) {
        if (!removed.contains(id) && !masked(id) && installed(id)) {
          return FoundApplication{std::move(id), file, /*Default=*/false};
        }
      }
      return std::nullopt;
    };
    const fs::path file = folders[i] / "mimeapps.list";
    auto list = ReadList(file);
    if (list) {
      if (auto found = first_associated(*list, MimeAppsList::kAddedAssociations, file)) {
        return found;
      }
    }
    if (i >= config_count) {
      const fs::path cache = folders[i] / "mimeinfo.cache";
      if (auto cached = ReadList(cache)) {
        if (auto found = first_associated(*cached, kMimeCache, cache)) return found;
      }
    }
    // A folder's removals count for the less important folders, not for its own associations.
    if (list) {
      for (std::string& id : list->Get(MimeAppsList::kRemovedAssociations, mime_type)) {
        if (!masked(id)) removed.insert(std::move(id));
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> DefaultApplicationNow(const AssociationDirs& dirs,
                                                 std::string_view scheme, DefaultLookup lookup) {
  const std::string mime_type = "x-scheme-handler/" + std::string(scheme);
  // Right after a change GLib may still answer from the files as they were: the own lookup,
  // which follows the same rules, answers until GLib has caught up.
  if (lookup == DefaultLookup::kDesktop && GlibReads(dirs) && GlibCaughtUp(dirs)) {
    return GlibDefaultApplication(mime_type);
  }
  auto found = FindDefaultApplication(dirs, mime_type);
  if (!found) return std::nullopt;
  return std::move(found->Id);
}

bool IsInstalledApplication(const std::vector<fs::path>& applications, std::string_view id) {
  return Installed(applications)(std::string(id));
}

}  // namespace quillbend::infrastructure
