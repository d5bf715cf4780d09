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

class RegistryReader {
 public:
  explicit RegistryReader(std::shared_ptr<IRegistry> registry) : registry_(std::move(registry)) {}

  // The handlers of `scheme` under HKEY_LOCAL_MACHINE followed by those under
  // HKEY_CURRENT_USER.
  std::vector<ProtocolHandler> GetProtocolHandlers(std::string_view scheme);

  // The cleaned open command of `prog_id` from the first class root that has one.
  std::optional<std::string> FindCommand(const std::string& prog_id);

  // True, with the cleaned command in `command`, when `root` (may be null) has the ProgId's
  // "shell\open\command" default value. Cleaning removes every '"' and cuts the text right
  // after the first ".exe" in any letter case, unless that is at its very start.
  static bool TryGetCommand(IRegistryKey* root, const std::string& prog_id,
                            std::optional<std::string>& command);

  // The cleaning step alone: "\"C:\\App\\X.EXE\" --flag \"%1\"" gives "C:\\App\\X.EXE".
  static std::string CleanCommand(std::string_view registered);

 private:
  IRegistryKey& Hive(RegistryHive hive);

  std::shared_ptr<IRegistry> registry_;
  std::unique_ptr<IRegistryKey> hives_[3];  // by RegistryHive
};

}  // namespace quillbend::infrastructure
