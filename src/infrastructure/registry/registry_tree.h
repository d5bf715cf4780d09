// The data of a registry tree, shared by the backends that keep keys in memory or in a file:
// names that compare ignoring case, values and sub-keys kept in their order. Not thread-safe;
// the stores guard it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "infrastructure/registry/i_registry.h"

namespace quillbend::infrastructure {

// Letters compare ignoring case (one-to-one case mapping of ASCII, Latin, Greek, Cyrillic and
// more); bytes that are not UTF-8 must be equal.
bool RegistryNamesEqual(std::string_view a, std::string_view b);

// The names of a key path: split at '\', empty names dropped ("A\\B\" gives A, B).
std::vector<std::string> SplitKeyPath(std::string_view path);
std::string JoinKeyPath(const std::vector<std::string>& names);

// "%NAME%" references replaced by the environment's values; unknown names and a lone '%' stay.
std::string ExpandEnvironmentReferences(std::string_view text);

struct RegistryNode {
  std::string name;
  std::vector<std::pair<std::string, RegistryValue>> values;
  std::vector<RegistryNode> children;

  const RegistryNode* FindChild(std::string_view child_name) const;
  RegistryNode* FindChild(std::string_view child_name);
  RegistryNode& GetOrAddChild(std::string_view child_name);
  bool RemoveChild(std::string_view child_name);

  const RegistryValue* FindValue(std::string_view value_name) const;
  void SetValue(std::string_view value_name, const RegistryValue& value);
  bool RemoveValue(std::string_view value_name);

  // The node at `path` below this one, or null.
  const RegistryNode* Find(const std::vector<std::string>& path) const;
  RegistryNode* Find(const std::vector<std::string>& path);
  RegistryNode& Create(const std::vector<std::string>& path);

  bool operator==(const RegistryNode&) const = default;
};

// A root whose children are the two stored hives.
RegistryNode NewRegistryRoot();

}  // namespace quillbend::infrastructure
