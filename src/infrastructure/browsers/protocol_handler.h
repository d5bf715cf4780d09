// One registered application that handles a URL scheme, as the registry lists it.
#pragma once

#include <string>

namespace quillbend::infrastructure {

struct ProtocolHandler {
  // The value name under "SOFTWARE\RegisteredApplications".
  std::string AppName;
  // The ProgId that the application's "URLAssociations" key names for the scheme.
  std::string AssociationId;

  bool operator==(const ProtocolHandler&) const = default;
  // "ProtocolHandler { AppName = ..., AssociationId = ... }"
  std::string ToString() const {
    return "ProtocolHandler { AppName = " + AppName + ", AssociationId = " + AssociationId + " }";
  }
};

}  // namespace quillbend::infrastructure
