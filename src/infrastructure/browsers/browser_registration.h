// The program's registration with the desktop as a web browser and as the handler of
// "quillbend://": what the browser service forwards the default-browser role to. Windows keeps
// it in the registry (RegistryWriter); a Linux desktop in a desktop entry and mimeapps.list
// (DesktopEntryWriter). This base holds what both share: the register, unregister and toggle
// steps with their notices. No operation throws; each runs on the caller's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"

namespace quillbend::infrastructure {

class IRegistry;

enum class RegistrationStatus : int {
  // The registration starts exactly this executable.
  Registered = 0,
  // There is no registration.
  NotRegistered = 1,
  // A registration exists but starts another path, or cannot be read (the program moved).
  OtherPath = 2,
};

class BrowserRegistration {
 public:
  // How a registration ended.
  enum class Registered {
    kFailed,
    // Written, and the desktop's default-apps settings were started.
    kSettingsOpened,
    // Written; the desktop offers no default-apps settings that can be started.
    kNoSettings,
  };

  BrowserRegistration(const BrowserRegistration&) = delete;
  BrowserRegistration& operator=(const BrowserRegistration&) = delete;
  virtual ~BrowserRegistration() = default;

  virtual RegistrationStatus GetStatus() = 0;
  // The running executable that registration names; nothing when it is unknown.
  virtual const std::optional<std::string>& ExecutablePath() const = 0;
  // Removes the registration without a notice, logging each step that fails; true when all
  // succeeded.
  virtual bool UnregisterCore() = 0;
  // Where the registration is kept, for the user to read: its files or registry keys.
  virtual std::string Location() const = 0;
  // While there is no registration (NotRegistered): what an earlier one left that the desktop
  // still reads, for the user to read (its record was deleted by hand, say); nothing when
  // nothing is left.
  virtual std::optional<std::string> Remnants() const { return std::nullopt; }
  // Removes those remnants, logging each step that fails; true when all succeeded.
  virtual bool RemoveRemnants() { return true; }
  // A file kept beside the record that unregistering removes too, while it is there: on Linux
  // the link that names the program for the desktop.
  virtual std::optional<std::string> LauncherLink() const { return std::nullopt; }

  // Registers and opens the default-apps settings, then shows "Registered" (with the way to
  // choose the default browser when no settings could be opened) or "Register Failed".
  bool RegisterAsync();
  // Removes the registration and shows "Unregistered" or "Unregister Failed".
  bool UnregisterAsync();
  // Registers when not registered, unregisters when registered here, and re-registers for this
  // executable after a move ("Updated location."); each with its notice. Always true.
  bool RegisterOrUnregisterAsync();
  // When the registration starts a program that is no longer there (this one was moved),
  // registers this executable in its place without a notice or the settings, keeping what the
  // user chose. True when it did; a platform that does not follow moves answers false.
  virtual bool UpdateMovedRegistration() { return false; }

  // The id under which the desktop knows the browser that opens web links now, the one a
  // registration remembers (on Linux a desktop id); nothing when this platform does not tell.
  virtual std::optional<std::string> WebBrowserNow() const { return std::nullopt; }

 protected:
  explicit BrowserRegistration(std::shared_ptr<application::INotifies> notifier)
      : notifier_(std::move(notifier)) {}

  // Writes the registration and opens the default-apps settings, without a notice.
  virtual Registered Register() = 0;
  // Before re-registering for a moved executable: removes the old registration.
  virtual void ForgetOldPath() { UnregisterCore(); }

  std::shared_ptr<application::INotifies> notifier_;
};

// The registration of this platform for `executable_path`, logging as
// kPlatformRegistrationCategory. `registry` is where the platform keeps it when it uses the
// registry; a desktop that keeps it elsewhere ignores it.
std::shared_ptr<BrowserRegistration> CreatePlatformRegistration(
    std::shared_ptr<IRegistry> registry, std::shared_ptr<application::INotifies> notifier,
    std::shared_ptr<application::ILogger> logger, std::optional<std::string> executable_path);

// The logger category of the platform's registration (its class's full name).
extern const char* const kPlatformRegistrationCategory;

}  // namespace quillbend::infrastructure
