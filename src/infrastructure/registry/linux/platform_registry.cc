#include "application/env.h"
#include "infrastructure/registry/composite_registry.h"
#include "infrastructure/registry/i_registry.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"
#include "infrastructure/registry/linux/file_registry.h"

namespace quillbend::infrastructure {

std::unique_ptr<IRegistry> CreatePlatformRegistry(std::shared_ptr<application::ILogger> logger) {
  return std::make_unique<CompositeRegistry>(
      std::make_shared<FileRegistry>(application::Env::AppDataDir(), std::move(logger)),
      std::make_shared<DesktopEntryRegistry>());
}

}  // namespace quillbend::infrastructure
