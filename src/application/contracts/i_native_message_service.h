// The browser-extension host: installs the native-messaging manifests and serves the
// length-prefixed JSON conversation on standard input and output.
#pragma once

#include "domain/browser_type.h"

namespace quillbend::application {

class INativeMessageService {
 public:
  virtual ~INativeMessageService() = default;
  // Writes the manifest (and, on Windows, its registry key) for a browser type's family,
  // leaving one that names another copy of the program that is still there.
  virtual void InstallAsync(domain::BrowserType type) = 0;
  // True when the type's manifest file is in place and names this program or another copy
  // that is still there, or the type has none on this platform.
  virtual bool IsInstalled(domain::BrowserType type) = 0;
  // Serves requests until standard input ends.
  virtual void RunAsync() = 0;
};

}  // namespace quillbend::application
