// Windows keeps the registration in the registry.
#include "infrastructure/browsers/browser_registration.h"
#include "infrastructure/browsers/registry_writer.h"

namespace quillbend::infrastructure {

const char* const kPlatformRegistrationCategory =
    "Quillbend.Infrastructure.Services.Windows.RegistryWriter";

std::shared_ptr<BrowserRegistration> CreatePlatformRegistration(
    std::shared_ptr<IRegistry> registry, std::shared_ptr<application::INotifies> notifier,
    std::shared_ptr<application::ILogger> logger, std::optional<std::string> executable_path) {
  return std::make_shared<RegistryWriter>(std::move(registry), std::move(notifier),
                                          std::move(logger), std::move(executable_path));
}

}  // namespace quillbend::infrastructure
