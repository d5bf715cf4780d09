#include "infrastructure/registry/i_registry.h"

#include <utility>

namespace quillbend::infrastructure {

std::string_view HiveName(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryHive::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryHive::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
  }
  return "";
}

RegistryValue RegistryValue::String(std::string text) {
  return {RegistryValueKind::String, std::move(text), 0};
}
RegistryValue RegistryValue::ExpandString(std::string text) {
  return {RegistryValueKind::ExpandString, std::move(text), 0};
}
RegistryValue RegistryValue::DWord(std::uint32_t number) {
  return {RegistryValueKind::DWord, "", number};
}
std::string RegistryValue::ToText() const {
  return kind == RegistryValueKind::DWord ? std::to_string(number) : text;
}

}  // namespace quillbend::infrastructure
