#include "infrastructure/browsers/linux/mime_defaults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "infrastructure/browsers/linux/mime_apps_list.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"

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

// Whether desktop ids are installed, each looked up once.
class Installed {
 public:
  explicit Installed(const std::vector<fs::path>& dirs) : dirs_(dirs) {}

  bool operator()(const std::string& id) {
    auto [known, added] = known_.try_emplace(id, false);
    if (added) known->second = Look(id);
    return known->second;
  }

 private:
  bool Look(const std::string& id) {
    if (files_.size() != dirs_.size()) {
      for (const fs::path& dir : dirs_) files_.push_back(DesktopFiles(dir));
    }
    for (const auto& files : files_) {
      auto it = std::lower_bound(
          files.begin(), files.end(), id,
          [](const auto& file, const std::string& key) { return file.first < key; });
      if (it == files.end() || it->first != id) continue;
      auto text = ReadTextFile(it->second);
      if (!text) continue;
      return ParseDesktopEntry(*text).has_value();
    }
    return false;
  }

  const std::vector<fs::path>& dirs_;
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
                                                       std::string_view mime_type,
                                                       std::string_view passed_over) {
  Installed installed(dirs.Applications);
  std::vector<fs::path> folders = dirs.Config;
  folders.insert(folders.end(), dirs.Applications.begin(), dirs.Applications.end());

  for (const fs::path& folder : folders) {
    std::vector<std::string> names;
    for (const std::string& desktop : dirs.Desktops) names.push_back(desktop + "-mimeapps.list");
    names.emplace_back("mimeapps.list");
    for (const std::string& name : names) {
      const fs::path file = folder / name;
      auto list = ReadList(file);
      if (!list) continue;
      for (std::string& id : list->Get(MimeAppsList::kDefaultApplications, mime_type)) {
        if (installed(id)) return FoundApplication{std::move(id), file, /*Default=*/true};
      }
    }
  }

  std::set<std::string, std::less<>> removed;
  auto first_associated = [&](const MimeAppsList& list, std::string_view group,
                              const fs::path& file) -> std::optional<FoundApplication> {
    for (std::string& id : list.Get(group, mime_type)) {
      if (id != passed_over && !removed.contains(id) && installed(id)) {
        return FoundApplication{std::move(id), file, /*Default=*/false};
      }
    }
    return std::nullopt;
  };
  for (size_t i = 0; i < folders.size(); ++i) {
    const fs::path file = folders[i] / "mimeapps.list";
    if (auto list = ReadList(file)) {
      if (auto found = first_associated(*list, MimeAppsList::kAddedAssociations, file)) {
        return found;
      }
      for (std::string& id : list->Get(MimeAppsList::kRemovedAssociations, mime_type)) {
        removed.insert(std::move(id));
      }
    }
    if (i < dirs.Config.size()) continue;
    const fs::path cache = folders[i] / "mimeinfo.cache";
    if (auto list = ReadList(cache)) {
      if (auto found = first_associated(*list, kMimeCache, cache)) return found;
    }
  }
  return std::nullopt;
}

bool IsInstalledApplication(const std::vector<fs::path>& applications, std::string_view id) {
  return Installed(applications)(std::string(id));
}

}  // namespace quillbend::infrastructure
