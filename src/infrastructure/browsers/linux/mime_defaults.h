// Which application a Linux desktop opens a MIME type (or a URL scheme, as
// "x-scheme-handler/<scheme>") with, read from the freedesktop association files in the order
// their rules give (GLib's order):
//   1. the first installed desktop id under [Default Applications] of the mimeapps.list files,
//      most important first ($XDG_CONFIG_HOME, each of $XDG_CONFIG_DIRS, the user's and then
//      each of $XDG_DATA_DIRS' applications folders; in each folder the files of the current
//      desktops, "<desktop>-mimeapps.list", before mimeapps.list);
//   2. without one, the first installed application associated with the type, folder by folder:
//      the [Added Associations] of its mimeapps.list, then (in an applications folder) the
//      applications its mimeinfo.cache lists, less those under [Removed Associations] of this
//      folder's or a more important folder's mimeapps.list.
// An id is installed when the first desktop file of that id in the applications folders is a
// readable desktop entry; as for the desktop's tools, Hidden does not matter here. Association
// files that are missing or no key files count as empty.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbend::infrastructure {

struct AssociationDirs {
  // The folders holding mimeapps.list, most important first.
  std::vector<std::filesystem::path> Config;
  // The applications folders, most important first.
  std::vector<std::filesystem::path> Applications;
  // The names of the current desktop, lower case.
  std::vector<std::string> Desktops;

  // The user's two folders, then $XDG_CONFIG_DIRS (by default /etc/xdg) and the applications
  // folders of $XDG_DATA_DIRS; the desktops of XDG_CURRENT_DESKTOP.
  static AssociationDirs FromEnvironment(std::filesystem::path user_config,
                                         std::filesystem::path user_applications);
};

struct FoundApplication {
  std::string Id;
  std::filesystem::path File;  // the mimeapps.list or mimeinfo.cache that names it
  bool Default = false;        // named under [Default Applications], not only associated
  bool operator==(const FoundApplication&) const = default;
};

// The default application of `mime_type`, or nothing when no installed application handles it.
// `passed_over` counts only where a [Default Applications] line names it, not through its
// associations.
std::optional<FoundApplication> FindDefaultApplication(const AssociationDirs& dirs,
                                                       std::string_view mime_type,
                                                       std::string_view passed_over = {});

// Whether `id` is installed in `applications` (most important first), as above.
bool IsInstalledApplication(const std::vector<std::filesystem::path>& applications,
                            std::string_view id);

}  // namespace quillbend::infrastructure
