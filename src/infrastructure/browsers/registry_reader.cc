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
  if (TryGetCommand(&Hive(RegistryHive::ClassesRoot), prog_id, command, style_)) return command;
  auto machine_classes = Hive(RegistryHive::LocalMachine).OpenSubKey("SOFTWARE\\Classes");
  if (TryGetCommand(machine_classes.get(), prog_id, command, style_)) return command;
  return std::nullopt;
}

IRegistryKey& RegistryReader::Hive(RegistryHive hive) {
  auto& key = hives_[static_cast<int>(hive)];
  if (!key) key = registry_->OpenBaseKey(hive);
  return *key;
}

bool RegistryReader::TryGetCommand(IRegistryKey* root, const std::string& prog_id,
                                   std::optional<std::string>& command, CommandStyle style) {
  command.reset();
  if (root == nullptr) return false;
  auto prog_key = root->OpenSubKey(prog_id);
  if (!prog_key) return false;
  auto command_key = prog_key->OpenSubKey("shell\\open\\command");
  if (!command_key) return false;
  auto value = command_key->GetValue("");
  if (!value) return false;
  command = CleanCommand(value->ToText(), style);
  return true;
}

std::string RegistryReader::CleanCommand(std::string_view registered, CommandStyle style) {
  constexpr std::string_view kExe = ".exe";
  // Only where a program name ends: ".exe" followed by the end, a quote or a blank.
  auto ends_program = [&](size_t at) {
    const size_t after = at + kExe.size();
    return after <= registered.size() &&
           RegistryNamesEqual(registered.substr(at, kExe.size()), kExe) &&
           (after == registered.size() || registered[after] == '"' || registered[after] == ' ' ||
            registered[after] == '\t');
  };
  std::string unquoted;
  unquoted.reserve(registered.size());
  size_t cut = std::string::npos;
  for (size_t at = 0; at < registered.size(); ++at) {
    if (registered[at] == '"') continue;
    if (style == CommandStyle::kWindows && cut == std::string::npos && ends_program(at)) {
      // One at the very start leaves the text whole.
      cut = unquoted.empty() ? registered.size() : unquoted.size() + kExe.size();
    }
    unquoted += registered[at];
  }
  if (cut < unquoted.size()) unquoted.resize(cut);
  return unquoted;
}

}  // namespace quillbend::infrastructure
