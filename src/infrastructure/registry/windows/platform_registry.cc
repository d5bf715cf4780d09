#include "infrastructure/registry/i_registry.h"
#include "infrastructure/registry/windows/win32_registry.h"

namespace quillbend::infrastructure {

// The Win32 registry mends nothing by itself: it has nothing to tell the logger.
std::unique_ptr<IRegistry> CreatePlatformRegistry(std::shared_ptr<application::ILogger>) {
  return std::make_unique<Win32Registry>();
}

}  // namespace quillbend::infrastructure
