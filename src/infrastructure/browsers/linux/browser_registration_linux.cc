// A Linux desktop keeps the registration in a desktop entry and mimeapps.list.
#include "infrastructure/browsers/browser_registration.h"
#include "infrastructure/browsers/linux/desktop_entry_writer.h"

namespace quillbend::infrastructure {

const char* const kPlatformRegistrationCategory =
    "Quillbend.Infrastructure.Services.Linux.DesktopEntryWriter";

std::shared_ptr<BrowserRegistration> CreatePlatformRegistration(
    std::shared_ptr<IRegistry> /*registry*/, std::shared_ptr<application::INotifies> notifier,
    std::shared_ptr<application::ILogger> logger, std::optional<std::string> executable_path) {
  return std::make_shared<DesktopEntryWriter>(std::move(notifier), std::move(logger),
                                              std::move(executable_path));
}

}  // namespace quillbend::infrastructure
