// Reads the installed URL handlers and their open commands from the registry: the registered
// applications of HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER, and each ProgId's open command
// from HKEY_CLASSES_ROOT, then HKEY_LOCAL_MACHINE\SOFTWARE\Classes. A reader opens each hive
// once, at its first use, and keeps that handle (a backend may build its view of a hive when it
// is opened), so make a new reader for each discovery. One thread at a time. Errors of the
// registry reach the caller.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/browsers/protocol_handler.h"
#include "infrastructure/registry/i_registry.h"

namespace quillbend::infrastructure {

// How a registered open command becomes a browser's Command.
enum class CommandStyle {
  // A Windows command line: every '"' removed, then cut right after the program's ".exe".
  kWindows,
  // The quoted program of a desktop entry's Exec line: a whole path, only unquoted.
  kDesktopEntry,
};

// The style of the commands this platform registers.
CommandStyle PlatformCommandStyle();

class RegistryReader {
 public:
  explicit RegistryReader(std::shared_ptr<IRegistry> registry,
                          CommandStyle style = PlatformCommandStyle())
      : registry_(std::move(registry)), style_(style) {}

  // The handlers of `scheme` under HKEY_LOCAL_MACHINE followed by those under
  // HKEY_CURRENT_USER.
  std::vector<ProtocolHandler> GetProtocolHandlers(std::string_view scheme);

  // The cleaned open command of `prog_id` from the first class root that has one.
  std::optional<std::string> FindCommand(const std::string& prog_id);

  // True, with the command cleaned in `style` in `command`, when `root` (may be null) has the
  // ProgId's "shell\open\command" default value.
  static bool TryGetCommand(IRegistryKey* root, const std::string& prog_id,
                            std::optional<std::string>& command, CommandStyle style);

  // The cleaning step alone. Both styles remove every '"'. The Windows style then cuts the
  // text right after the first ".exe" (any letter case) that ends the program name, that is
  // that is followed by the end, a '"', a blank or a tab, unless nothing comes before it:
  // "\"C:\\App\\X.EXE\" --flag \"%1\"" gives "C:\\App\\X.EXE", while a folder such as
  // "C:\\jo.Exeter\\" is never cut.
  static std::string CleanCommand(std::string_view registered, CommandStyle style);

  CommandStyle Style() const { return style_; }

 private:
  IRegistryKey& Hive(RegistryHive hive);

  std::shared_ptr<IRegistry> registry_;
  CommandStyle style_;
  std::unique_ptr<IRegistryKey> hives_[3];  // by RegistryHive
};

}  // namespace quillbend::infrastructure
