#include "infrastructure/browsers/registry_key_extensions.h"

namespace quillbend::infrastructure {

std::vector<ProtocolHandler> RegistryKeyExtensions::GetProtocolHandlers(IRegistryKey& root,
                                                                        std::string_view scheme) {
  std::vector<ProtocolHandler> handlers;
  auto applications = root.OpenSubKey("SOFTWARE\\RegisteredApplications");
  if (!applications) return handlers;
  for (const auto& name : applications->GetValueNames()) {
    std::optional<std::string> association;
    if (TryGetAssociation(root, *applications, name, scheme, association) && association) {
      handlers.push_back({name, *association});
    }
  }
  return handlers;
}

bool RegistryKeyExtensions::TryGetAssociation(IRegistryKey& root, IRegistryKey& applications,
                                              const std::string& name, std::string_view scheme,
                                              std::optional<std::string>& association) {
  association.reset();
  auto path = applications.GetValue(name);
  if (!path) return false;
  auto capabilities = root.OpenSubKey(path->ToText());
  if (!capabilities) return false;
  auto associations = capabilities->OpenSubKey("URLAssociations");
  if (!associations) return false;
  auto prog_id = associations->GetValue(scheme);
  if (!prog_id || !prog_id->IsText()) return false;
  association = prog_id->text;
  return true;
}

}  // namespace quillbend::infrastructure
