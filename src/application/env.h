// Facts about the process: the debug switch, the data folder, the version and the platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbend::application {

enum class PlatformKind : int { Unknown = -1, Linux = 0, Mac = 1, Windows = 2 };

class Env {
 public:
  // "QUILLBEND_DEBUG" parsed as a boolean ("true"/"false", any case, blanks around allowed);
  // read once.
  static bool IsDebug();
  // The local application-data folder joined with "Quillbend", every '\' replaced by '/'.
  static std::string AppDataDir();
  // The informational version up to the first '+', or "Unknown Version".
  static std::string Version();
  static PlatformKind Platform();

  // Known folders, unless overridden (below): on Linux $XDG_DATA_HOME (default ~/.local/share)
  // and $XDG_CONFIG_HOME (default ~/.config); on Windows the local and roaming application-data
  // folders.
  static std::string LocalAppData();
  static std::string RoamingAppData();
  // The user's home folder: on Linux $HOME, else the account's home, else "/"; on Windows the
  // user profile folder.
  static std::string HomeDir();

  // Folders that take the place of the known folders (and the home folder) for the whole
  // process until they are overridden again; nothing gives the system's own again. For tests,
  // which must not touch the user's own data folder.
  struct KnownFolders {
    std::string LocalAppData;
    std::string RoamingAppData;
    std::string Home;
  };
  static void OverrideKnownFolders(std::optional<KnownFolders> folders);
  static std::optional<KnownFolders> OverriddenKnownFolders();

  // The two rules above, apart from the process: "true"/"false" in any case with blanks
  // around (null and anything else give false); the text before the first '+', or
  // "Unknown Version" for an empty text.
  static bool ParseDebugSwitch(const char* raw);
  static std::string VersionOf(std::string_view informational_version);
};

}  // namespace quillbend::application
