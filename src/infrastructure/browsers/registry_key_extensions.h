// Reading the registered applications of one hive: which ProgId each names for a URL scheme.
// Missing keys and values mean "no handler"; errors of the registry itself reach the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/browsers/protocol_handler.h"
#include "infrastructure/registry/i_registry.h"

namespace quillbend::infrastructure {

class RegistryKeyExtensions {
 public:
  // The handlers of `scheme` under `root`, in the order the registry lists the application
  // names; empty when `root` has no "SOFTWARE\RegisteredApplications" key.
  static std::vector<ProtocolHandler> GetProtocolHandlers(IRegistryKey& root,
                                                          std::string_view scheme);

  // True, with the ProgId in `association`, when the application `name` of `applications`
  // points at a capabilities key under `root` whose "URLAssociations" names a text value for
  // `scheme`. Otherwise false with `association` reset.
  static bool TryGetAssociation(IRegistryKey& root, IRegistryKey& applications,
                                const std::string& name, std::string_view scheme,
                                std::optional<std::string>& association);
};

}  // namespace quillbend::infrastructure
