// The small role interfaces through which the application reaches the operating system and
// the browsers.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "application/contracts/i_time.h"  // ITime, the clock role
#include "domain/browser.h"

namespace quillbend::application {

// A browser start as ILaunchesBrowsers::Start answers it.
struct BrowserStart {
  // False when the browser could not be started.
  bool Started = false;
  // Blocks until the started browser is no longer watched (it exited, or it ran on through its
  // watch) and answers false when it failed within the watch, which `on_early_failure` has then
  // reported. It may be called again, from any thread, and answers the same. Null when nothing
  // is watched.
  std::function<bool()> AwaitWatch;
};

class ILaunchesBrowsers {
 public:
  virtual ~ILaunchesBrowsers() = default;
  // Starts `browser` with `url` and the profile's arguments; true on success. `profile` may be
  // null.
  virtual bool Launch(const domain::Browser& browser, const std::string& url,
                      const domain::Profile* profile) = 0;

  // Starts the browser like Launch but answers as soon as it runs. When the started browser
  // then fails after all (it exits with a non-zero code while it is still being watched),
  // `on_early_failure` is called, possibly from another thread. By default the answer of
  // Launch, with nothing watched afterwards.
  virtual BrowserStart Start(const domain::Browser& browser, const std::string& url,
                             const domain::Profile* profile,
                             std::function<void()> on_early_failure) {
    (void)on_early_failure;
    return BrowserStart{Launch(browser, url, profile), nullptr};
  }

  // Blocks until no browser started by Start is being watched any more.
  virtual void WaitForStarts() {}
};

class IFindsBrowsers {
 public:
  virtual ~IFindsBrowsers() = default;
  // Installed browsers by Id, in discovery order.
  virtual std::vector<std::pair<std::string, domain::BrowserPtr>> FindBrowsers() = 0;
  virtual std::vector<domain::ProfilePtr> GetProfiles(domain::BrowserType type) = 0;
  // The profiles of one found browser. A browser installed in a sandboxed package keeps its
  // files in that package's own folders rather than where its type alone says; by default the
  // profiles of its type.
  virtual std::vector<domain::ProfilePtr> GetProfilesOf(const domain::Browser& browser) {
    return GetProfiles(browser.Type());
  }
  // The Id that FindBrowsers gives the browser the desktop opens web links with now (never
  // this program); nothing when that cannot be told. It may load the desktop's own libraries.
  virtual std::optional<std::string> DefaultBrowserId() { return std::nullopt; }
};

class ISetsDefaultBrowser {
 public:
  virtual ~ISetsDefaultBrowser() = default;
  virtual bool MakeDefaultAsync() = 0;
  virtual bool ToggleDefaultAsync() = 0;
  virtual bool IsDefaultAsync() = 0;
  // Points a registration whose program is gone (a moved program) at this one, quietly.
  virtual bool UpdateMovedRegistration() = 0;
};

class INotifies {
 public:
  virtual ~INotifies() = default;
  // Shows a notice; returns once it has been handed over. A notice that cannot be shown is not
  // an error.
  virtual void NotifyAsync(const std::string& title, const std::string& message) = 0;
};

class IDesktopService {
 public:
  virtual ~IDesktopService() = default;
  // The foreground window's title, possibly empty.
  virtual std::string GetActiveApp() = 0;
};

class ILaunchesUrls {
 public:
  virtual ~ILaunchesUrls() = default;
  virtual void LaunchAsync(const std::vector<std::string>& args) = 0;
  // Blocks until the browsers started by LaunchAsync are no longer watched for an early
  // failure, which is then already reported. For a process about to end.
  virtual void WaitForLaunches() {}
  virtual domain::LaunchMatch GetMatchAsync(const std::string& url, const std::string& app) = 0;
  // The match a launch of `arg` would use, for a window whose title is empty: `arg` made ready
  // as LaunchAsync makes each argument ready (cleaned, then rewritten by the enabled filters)
  // and matched; no match for the empty text or for a link that a launch would refuse to hand
  // to a browser. Announced as LaunchMatchEvent::Created only when `announce` is true.
  virtual domain::LaunchMatch MatchAsLaunched(const std::string& arg, bool announce) = 0;
};

class ISyncsSystem {
 public:
  virtual ~ISyncsSystem() = default;
  // Starts the whole sync on the thread pool and returns at once.
  virtual void Run() = 0;
  // The whole sync of Run on the calling thread; returns when it is done and throws its first
  // failure. For a caller that must not end before the sync has.
  virtual void RunAndWait() = 0;
  virtual void SyncWithSystem() = 0;
};

}  // namespace quillbend::application
