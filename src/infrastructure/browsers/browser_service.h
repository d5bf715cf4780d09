// The browser service: starts a browser with a link (ILaunchesBrowsers). Discovery and the
// default-browser role join this class through further collaborators in Collaborators.
// No mutable state; one instance may be used from several threads at once.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "infrastructure/system/proc.h"

namespace quillbend::infrastructure {

class BrowserService : public application::ILaunchesBrowsers {
 public:
  // Every member has a default, so callers name only what they set.
  struct Collaborators {
    // May be null: nothing is logged.
    std::shared_ptr<application::ILogger> Logger = nullptr;
    // How long a started browser is watched (see Proc::kStartGracePeriod).
    std::chrono::milliseconds LaunchGracePeriod = Proc::kStartGracePeriod;
  };

  BrowserService();
  explicit BrowserService(Collaborators collaborators);

  // Starts the browser's Command with its profile arguments and the URL as one quoted
  // argument (a '"' in it percent-encoded). A URL that begins with '-' could be read as a
  // switch by the browser and is not launched (false). False as well when the start fails or
  // the browser exits non-zero within the grace period.
  bool Launch(const domain::Browser& browser, const std::string& url,
              const domain::Profile* profile) override;

  // The URL as the browser's last argument: '"' replaced by "%22", then quoted so that the
  // Windows command-line split gives it back as exactly one argument.
  static std::string UrlArgument(const std::string& url);

 private:
  Collaborators collaborators_;
};

}  // namespace quillbend::infrastructure
