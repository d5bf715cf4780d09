// The browser service: starts a browser with a link (ILaunchesBrowsers), finds the installed
// browsers and their profiles (IFindsBrowsers), and forwards the default-browser role to the
// platform's registration (ISetsDefaultBrowser). No mutable state; one instance may be used from
// several threads at once.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "infrastructure/browsers/browser_registration.h"
#include "infrastructure/browsers/protocol_handler.h"
#include "infrastructure/browsers/registry_reader.h"
#include "infrastructure/registry/i_registry.h"
#include "infrastructure/system/proc.h"

namespace quillbend::infrastructure {

class BrowserService : public application::ILaunchesBrowsers,
                       public application::IFindsBrowsers,
                       public application::ISetsDefaultBrowser {
 public:
  // Every member has a default, so callers name only what they set.
  struct Collaborators {
    // May be null: nothing is logged.
    std::shared_ptr<application::ILogger> Logger = nullptr;
    // How long a started browser is watched (see Proc::kStartGracePeriod).
    std::chrono::milliseconds LaunchGracePeriod = Proc::kStartGracePeriod;
    // Where installed browsers are found. Null: the platform's registry.
    std::shared_ptr<IRegistry> Registry = nullptr;
    // The default-browser role. Null: its operations answer false and change nothing.
    std::shared_ptr<BrowserRegistration> Writer = nullptr;
    // How the registered open commands read from Registry become browser commands.
    CommandStyle Commands = PlatformCommandStyle();
  };

  BrowserService();
  explicit BrowserService(Collaborators collaborators);

  // Starts the browser's Command with its profile arguments and the URL as one quoted
  // argument (a '"' in it percent-encoded). A URL that begins with '-' could be read as a
  // switch by the browser and is not launched (false). False as well when the start fails or
  // the browser exits non-zero within the grace period.
  bool Launch(const domain::Browser& browser, const std::string& url,
              const domain::Profile* profile) override;

  // Launch's start, answered once the browser runs; an exit with a non-zero code within the
  // grace period calls `on_early_failure` from the thread that watches the browser.
  application::BrowserStart Start(const domain::Browser& browser, const std::string& url,
                                  const domain::Profile* profile,
                                  std::function<void()> on_early_failure) override;
  void WaitForStarts() override;

  // The URL as the browser's last argument: '"' replaced by "%22", then quoted so that the
  // Windows command-line split gives it back as exactly one argument.
  static std::string UrlArgument(const std::string& url);

  // The browsers that handle https links, by Id, in the order found: the registered
  // applications of HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER, each with the open command of
  // the ProgId it names for https, typed by that command. Applications without a command or of
  // unknown type are left out, and so is this program's own registration; of several with the
  // same Id the first stays. Errors of the registry reach the caller.
  std::vector<std::pair<std::string, domain::BrowserPtr>> FindBrowsers() override;
  // The profiles in the type's own files for the current user (BrowserProfiles::Get): none
  // when the browser has written no file yet; throws when a file is there but cannot be read
  // or interpreted.
  std::vector<domain::ProfilePtr> GetProfiles(domain::BrowserType type) override;
  // The same for one browser, read where its package keeps them (BrowserProfiles::Get).
  std::vector<domain::ProfilePtr> GetProfilesOf(const domain::Browser& browser) override;
  // The Id of the registered application the registration names as the web browser now
  // (BrowserRegistration::WebBrowserNow), from its open command as FindBrowsers reads it;
  // nothing without a registration, an answer or a command.
  std::optional<std::string> DefaultBrowserId() override;

  bool MakeDefaultAsync() override;
  bool ToggleDefaultAsync() override;
  // True when this executable is the registered one.
  bool IsDefaultAsync() override;
  bool UpdateMovedRegistration() override;

 private:
  bool IsOwnRegistration(const ProtocolHandler& handler, const std::string& command,
                         const std::optional<std::string>& own_executable) const;

  // The arguments of a launch, or nothing (logged) when the URL must not be launched.
  std::optional<std::vector<std::string>> LaunchArguments(const domain::Browser& browser,
                                                          const std::string& url,
                                                          const domain::Profile* profile);

  Collaborators collaborators_;
};

}  // namespace quillbend::infrastructure
