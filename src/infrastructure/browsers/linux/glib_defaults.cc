#include "infrastructure/browsers/linux/glib_defaults.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "domain/linux/loaded_library.h"

namespace quillbend::infrastructure {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// How long after a change in its folders GLib is given to hear of it: its watch reports within
// milliseconds, later while many files change at once.
constexpr std::chrono::milliseconds kSettle(250);

// The GLib functions used here. Its types stay opaque: an application is a GObject.
struct Gio {
  void* (*default_for_type)(const char* content_type, int must_support_uris) = nullptr;
  const char* (*app_id)(void* app_info) = nullptr;
  void (*unref)(void* object) = nullptr;
  const char* (*user_config_dir)() = nullptr;
  const char* (*user_data_dir)() = nullptr;
  const char* const* (*system_config_dirs)() = nullptr;
  const char* const* (*system_data_dirs)() = nullptr;

  // Null when the library or one of its functions is missing.
  static const Gio* Get() {
    return domain::LoadedApi<Gio>(
        "libgio-2.0.so.0", [](const domain::LoadedLibrary& library, Gio& api) {
          return library.Bind(api.default_for_type, "g_app_info_get_default_for_type") &&
                 library.Bind(api.app_id, "g_app_info_get_id") &&
                 library.Bind(api.unref, "g_object_unref") &&
                 library.Bind(api.user_config_dir, "g_get_user_config_dir") &&
                 library.Bind(api.user_data_dir, "g_get_user_data_dir") &&
                 library.Bind(api.system_config_dirs, "g_get_system_config_dirs") &&
                 library.Bind(api.system_data_dirs, "g_get_system_data_dirs");
        });
  }
};

fs::path Normal(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// The user's folder, then the absolute ones of the system's, each with `below` appended.
std::vector<fs::path> Folders(const char* user, const char* const* system, const char* below) {
  std::vector<fs::path> folders = {Normal(fs::path(user) / below)};
  for (; system != nullptr && *system != nullptr; ++system) {
    if (fs::path(*system).is_absolute()) folders.push_back(Normal(fs::path(*system) / below));
  }
  return folders;
}

bool Same(const std::vector<fs::path>& glib, const std::vector<fs::path>& ours) {
  return std::equal(glib.begin(), glib.end(), ours.begin(), ours.end(),
                    [](const fs::path& a, const fs::path& b) { return a == Normal(b); });
}

// The desktops GLib took from XDG_CURRENT_DESKTOP, which it reads once: the value when this
// program first asked it (nothing else in the process asks GLib about applications).
const std::string& DesktopsGlibRead() {
  static const std::string desktops = [] {
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    return std::string(value != nullptr ? value : "");
  }();
  return desktops;
}

Clock::time_point Modified(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// The last change GLib's watch would report: to a folder of `dirs` or a file directly in it
// (GLib watches each folder, and a missing one through its nearest existing parent).
Clock::time_point LastChange(const AssociationDirs& dirs) {
  Clock::time_point last{};
  std::vector<fs::path> folders = dirs.Config;
  folders.insert(folders.end(), dirs.Applications.begin(), dirs.Applications.end());
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::path watched = folder;
    while (!fs::is_directory(watched, ec) && watched.has_relative_path()) {
      watched = watched.parent_path();
    }
    last = std::max(last, Modified(watched));
    if (watched != folder) continue;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      last = std::max(last, Modified(it->path()));
    }
  }
  return last;
}

}  // namespace

bool GlibReads(const AssociationDirs& dirs) {
  const Gio* gio = Gio::Get();
  if (gio == nullptr) return false;
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  return DesktopsGlibRead() == (desktops != nullptr ? desktops : "") &&
         Same(Folders(gio->user_config_dir(), gio->system_config_dirs(), ""), dirs.Config) &&
         Same(Folders(gio->user_data_dir(), gio->system_data_dirs(), "applications"),
              dirs.Applications);
}

bool GlibCaughtUp(const AssociationDirs& dirs) {
  return LastChange(dirs) + kSettle <= Clock::now();
}

std::optional<std::string> GlibDefaultApplication(std::string_view mime_type) {
  const Gio* gio = Gio::Get();
  if (gio == nullptr) return std::nullopt;
  DesktopsGlibRead();
  void* app = gio->default_for_type(std::string(mime_type).c_str(), /*must_support_uris=*/0);
  if (app == nullptr) return std::nullopt;
  std::optional<std::string> id;
  if (const char* text = gio->app_id(app); text != nullptr) id = text;
  gio->unref(app);
  return id;
}

}  // namespace quillbend::infrastructure
