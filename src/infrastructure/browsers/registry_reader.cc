#include "infrastructure/browsers/registry_reader.h"

#include "infrastructure/browsers/registry_key_extensions.h"
#include "infrastructure/registry/registry_tree.h"

namespace quillbend::infrastructure {

std::vector<ProtocolHandler> RegistryReader::GetProtocolHandlers(std::string_view scheme) {
  std::vector<ProtocolHandler> handlers;
  for (RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
    auto found = RegistryKeyExtensions::GetProtocolHandlers(Hive(hive), scheme);
    handlers.insert(handlers.end(), found.begin(), found.end());
  }
  return handlers;
}

std::optional<std::string> RegistryReader::FindCommand(const std::string& prog_id) {
  std::optional<std::string> command;
  if (TryGetCommand(&Hive(RegistryHive::ClassesRoot), prog_id, command)) return command;
  auto machine_classes = Hive(RegistryHive::LocalMachine).OpenSubKey("SOFTWARE\\Classes");
  if (TryGetCommand(machine_classes.get(), prog_id, command)) return command;
  return std::nullopt;
}

IRegistryKey& RegistryReader::Hive(RegistryHive hive) {
  auto& key = hives_[static_cast<int>(hive)];
  if (!key) key = registry_->OpenBaseKey(hive);
  return *key;
}

bool RegistryReader::TryGetCommand(IRegistryKey* root, const std::string& prog_id,
                                   std::optional<std::string>& command) {
  command.reset();
  if (root == nullptr) return false;
  auto prog_key = root->OpenSubKey(prog_id);
  if (!prog_key) return false;
  auto command_key = prog_key->OpenSubKey("shell\\open\\command");
  if (!command_key) return false;
  auto value = command_key->GetValue("");
  if (!value) return false;
  command = CleanCommand(value->ToText());
  return true;
}

std::string RegistryReader::CleanCommand(std::string_view registered) {
  std::string unquoted;
  for (char c : registered) {
    if (c != '"') unquoted += c;
  }
  // The first ".exe" in any letter case; one at the very start leaves the text whole.
  constexpr std::string_view kExe = ".exe";
  for (size_t at = 0; at + kExe.size() <= unquoted.size(); ++at) {
    if (RegistryNamesEqual(std::string_view(unquoted).substr(at, kExe.size()), kExe)) {
      return at == 0 ? unquoted : unquoted.substr(0, at + kExe.size());
    }
  }
  return unquoted;
}

}  // namespace quillbend::infrastructure
