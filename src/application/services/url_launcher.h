// The road every link takes: clean the URL, rewrite it with the first enabled filter that
// changes it, match it against the rules to a browser and profile, start the browser and
// show a notice.
//
// Every call reads rules, browsers, profiles and filters afresh: from the repository, or, when
// the launcher was given a rule-set source, as that source has them prepared (a snapshot of the
// repository that is never out of date). The only state shared between calls (and threads) is
// the process-wide cache of compiled expressions, which is kept large enough for the whole rule
// set. A filter or rule whose pattern
// does not compile is logged and skipped, so one bad entry never stops routing; one whose
// pattern (or replace text) is blank is left out (see RuleSet). Calls are synchronous and may
// come from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "application/services/regex_cache.h"
#include "application/services/rule_set.h"

namespace quillbend::application {

class UrlLauncher : public ILaunchesUrls {
 public:
  UrlLauncher(std::shared_ptr<IRepo> repo, std::shared_ptr<INotifies> notifier,
              std::shared_ptr<ILaunchesBrowsers> browser_launcher,
              std::shared_ptr<IDesktopService> desktop, std::shared_ptr<IEventService> events,
              std::shared_ptr<ILogger> logger, RegexCache& rule_cache = RegexCache::Shared(),
              std::shared_ptr<IRuleSetSource> rule_source = nullptr);
  ~UrlLauncher() override;
  UrlLauncher(const UrlLauncher&) = delete;
  UrlLauncher& operator=(const UrlLauncher&) = delete;

  // Routes the URLs that browsers hand over (LaunchRequestEvent::FromBrowser) through
  // LaunchAsync; its errors reach the publisher. Also follows the filter, rule, app and profile
  // events, after which MatchAsLaunched logs again what it logged before. Call once, right
  // after construction; the subscriptions end with the launcher.
  void Init();

  // Handles every argument in order, stopping at the first failed launch (logged and
  // noticed, not an error). A link that a browser could take for a switch
  // (Browser::CouldTakeAsSwitch) is refused: logged and noticed as such, and it stops the call
  // as a failed launch does. Errors of the repository, the desktop or the notifier end the
  // call and reach the caller.
  //
  // A browser counts as launched as soon as it runs: its notice is shown then. The next
  // argument is handled once that browser is no longer watched: it exited (a browser already
  // running took the link over) or ran on through its watch. One that exited with a non-zero
  // code by then is logged and noticed as a failed launch, and the call ends. The last
  // browser's watch is not waited for here: its failure is reported when it comes (see
  // WaitForLaunches). Every launch of this launcher, also from another call, begins only once
  // the browser it started before is no longer watched.
  void LaunchAsync(const std::vector<std::string>& args) override;
  void WaitForLaunches() override;

  // The match for `url` (`app` is the foreground window's title), also announced as
  // LaunchMatchEvent::Created. When nothing matches, the answer is NoMatch() itself.
  domain::LaunchMatch GetMatchAsync(const std::string& url, const std::string& app) override;

  // What a launch of `arg` would match (see ILaunchesUrls); logs no rewrite. The empty text
  // and a link that a launch refuses are NoMatch(); the empty text is not filtered. It is
  // called again at every change of the window's test box, so what it logs (a broken filter or
  // rule, a rule's missing profile) is logged once until the filters, rules, apps or profiles
  // change; a launch logs it every time.
  domain::LaunchMatch MatchAsLaunched(const std::string& arg, bool announce) override;

  const domain::LaunchMatch& NoMatch() const { return no_match_; }

  // "quillbend://" removed everywhere, then "https//" and "http//" given back their colon,
  // each ignoring case, then every NUL written as "%00" (EscapeNul).
  static std::string Clean(std::string_view arg);
  // `url` with every NUL written as "%00". A command line cannot carry a NUL: the browser
  // would be given the URL cut short at it, not the one the rules matched.
  static std::string EscapeNul(std::string_view url);

 private:
  static void ReportFailedLaunch(ILogger& logger, INotifies& notifier,
                                 const std::string& browser_name,
                                 const std::string& browser_command);
  // The repository's filters as a set of their own; the rules are then read for each match.
  std::shared_ptr<const RuleSet> StoredFilters();
  // `arg` as it is matched and opened: broken UTF-8 replaced, cleaned, then rewritten by the
  // first enabled filter of `rules` that changes it; and whether one did. Broken filters are
  // logged to `logger`.
  std::pair<bool, std::string> Prepare(const std::string& arg, const RuleSet& rules,
                                       ILogger& logger);
  // A broken rule and a rule's missing profile are logged to `logger`.
  domain::LaunchMatch GetMatchCoreAsync(const std::string& url, const std::string& app,
                                        const RuleSet* rules, ILogger& logger);
  domain::LaunchMatch MatchIn(const RuleSet& rules, const std::string& url, const std::string& app,
                              ILogger& logger);

  std::shared_ptr<IRepo> repo_;
  std::shared_ptr<INotifies> notifier_;
  std::shared_ptr<ILaunchesBrowsers> browser_launcher_;
  std::shared_ptr<IDesktopService> desktop_;
  std::shared_ptr<IEventService> events_;
  std::shared_ptr<ILogger> logger_;
  RegexCache& rule_cache_;
  std::shared_ptr<IRuleSetSource> rule_source_;
  const domain::LaunchMatch no_match_;
  // MatchAsLaunched's logger: each line once until what is matched against changes.
  class OncePerChange;
  std::shared_ptr<OncePerChange> preview_logger_;
  // Held from waiting for the watch of the browser started before through the next start.
  std::mutex launch_order_;
  std::function<bool()> last_watch_;  // of the browser started last; guarded by launch_order_
  Subscriber subscription_;
  std::vector<Subscriber> change_subscriptions_;
};

}  // namespace quillbend::application
