// Which application a Linux desktop opens a MIME type (or a URL scheme, as
// "x-scheme-handler/<scheme>") with.
//
// DefaultApplicationNow asks GLib itself where libgio is installed, which is what the desktop's
// GLib programs (gio, the file managers, the browsers) open links with. FindDefaultApplication is
// the program's own reading of the freedesktop association files, for machines without libgio
// and for the moment after the files changed, before GLib has heard of it, in GLib's order:
//   1. the first installed desktop id under [Default Applications] of the association files,
//      most important folder first ($XDG_CONFIG_HOME, each of $XDG_CONFIG_DIRS, the user's and
//      then each of $XDG_DATA_DIRS' applications folders); in each folder the files of the
//      current desktops, "<desktop>-mimeapps.list", then mimeapps.list, then (in an
//      applications folder) defaults.list;
//   2. without one, the first installed application associated with the type, folder by folder:
//      the [Added Associations] of its mimeapps.list, then (in an applications folder) the
//      applications its mimeinfo.cache lists, less those under [Removed Associations] of a more
//      important folder's mimeapps.list. An applications folder says nothing of an id that a
//      more important applications folder holds a desktop file of (the user's own copy of an
//      entry masks the system's associations of it).
// An id is installed when a desktop file of that id, the first that qualifies in the order of
// the applications folders, is an application whose TryExec and Exec programs are found (on
// PATH, or at their path); as for GLib, Hidden does not matter here. Association files that are
// missing or no key files count as empty.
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
std::optional<FoundApplication> FindDefaultApplication(const AssociationDirs& dirs,
                                                       std::string_view mime_type);

enum class DefaultLookup {
  // GLib's answer where libgio is installed, reads the folders of `dirs` and has caught up
  // with their last change (GlibDefaultApplication); FindDefaultApplication otherwise.
  kDesktop,
  // FindDefaultApplication only, as on a machine without libgio.
  kOwn,
};

// The desktop id of the application that opens links of `scheme` ("https") now, or nothing when
// no installed application handles them.
std::optional<std::string> DefaultApplicationNow(const AssociationDirs& dirs,
                                                 std::string_view scheme,
                                                 DefaultLookup lookup = DefaultLookup::kDesktop);

// Whether `id` is installed in `applications` (most important first), as above.
bool IsInstalledApplication(const std::vector<std::filesystem::path>& applications,
                            std::string_view id);

}  // namespace quillbend::infrastructure
