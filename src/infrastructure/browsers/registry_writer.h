// Registers the program with the system as a web browser and as the handler of "quillbend://",
// removes that registration, and tells whether it points at the running executable. Everything
// lives under HKEY_CURRENT_USER. Becoming the default browser is the user's own step on the
// system's default-apps page, which registration opens.
//
// The registry is the only state, apart from the "SOFTWARE\RegisteredApplications" key that is
// opened once at construction: when it does not exist then, this writer never writes or
// deletes its value there. Calls run on the caller's thread; no lock (two overlapping
// registrations write the same values).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "infrastructure/browsers/browser_registration.h"
#include "infrastructure/registry/i_registry.h"

namespace quillbend::infrastructure {

class RegistryWriter : public BrowserRegistration {
 public:
  static constexpr std::string_view kAppName = "Quillbend";
  static constexpr std::string_view kProgId = "QuillbendURL";
  static constexpr std::string_view kAppKey = "SOFTWARE\\Quillbend";
  static constexpr std::string_view kRegisteredApplicationsKey = "SOFTWARE\\RegisteredApplications";
  static constexpr std::string_view kProgIdKey = "SOFTWARE\\Classes\\QuillbendURL";
  static constexpr std::string_view kSchemeKey = "SOFTWARE\\Classes\\Quillbend";
  static constexpr std::string_view kSettingsUri =
      "ms-settings:defaultapps?registeredAppUser=Quillbend";

  // Starts a URI through the shell; true on success.
  using UriOpener = std::function<bool(const std::string& uri)>;
  // Proc::RunAsync with the URI as the program and no arguments.
  static bool OpenThroughShell(const std::string& uri);

  // `executable_path` is the running executable's full path, or nothing when it cannot be
  // determined (then registering fails and the status is never Registered).
  RegistryWriter(std::shared_ptr<IRegistry> registry,
                 std::shared_ptr<application::INotifies> notifier,
                 std::shared_ptr<application::ILogger> logger,
                 std::optional<std::string> executable_path,
                 UriOpener open_uri = &RegistryWriter::OpenThroughShell);

  // Registered: the ProgId's open command is exactly the registered command of this
  // executable. NotRegistered: "SOFTWARE\Quillbend" is missing. OtherPath: otherwise.
  RegistrationStatus GetStatus() override;

  // Registers and opens the default-apps page, without a notice; true when both succeeded.
  // A registry error is swallowed, not logged.
  bool RegisterCoreAsync();

  // Writes the whole layout; throws on the first failing step, keeping what was written.
  void RegisterAll();
  // Runs the four removal steps, each logged when it fails; true when all succeeded.
  bool UnregisterCore() override;
  // The program's keys under HKEY_CURRENT_USER.
  std::string Location() const override;
  // The ProgId and URL-scheme keys and the "RegisteredApplications" value still there.
  std::optional<std::string> Remnants() const override;
  // Deletes those that are there, each logged when it fails; true when all succeeded.
  bool RemoveRemnants() override;
  // The ProgId's open command as registered, when it is a text.
  std::optional<std::string> GetRegisteredCommand();

  // "\"<executable>\" \"%1\"", or nothing without an executable path.
  std::optional<std::string> RegisteredCommand() const;
  const std::optional<std::string>& ExecutablePath() const override { return executable_path_; }

 protected:
  Registered Register() override;

 private:
  std::unique_ptr<IRegistryKey> CurrentUser() const;
  // The removal steps; with `missing_fails`, a missing value or class key is an error.
  bool RemoveAll(bool missing_fails);

  std::shared_ptr<IRegistry> registry_;
  std::shared_ptr<application::ILogger> logger_;
  std::optional<std::string> executable_path_;
  UriOpener open_uri_;
  std::unique_ptr<IRegistryKey> registered_applications_;  // null when it did not exist
};

}  // namespace quillbend::infrastructure
