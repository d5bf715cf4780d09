#include "application/services/url_launcher.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "application/env.h"
#include "domain/ascii.h"
#include "domain/events/events.h"
#include "domain/regex.h"
#include "domain/unicode.h"

namespace quillbend::application {
namespace {

using domain::BrowserPtr;
using domain::FilterPtr;
using domain::LaunchMatch;
using domain::ProfilePtr;
using domain::RulePtr;

// `text` with every occurrence of `from` (ASCII, ignoring case) replaced by `to`, left to
// right; replaced text is not searched again.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (domain::ascii::StartsWithIgnoringCase(text.substr(i), from)) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// A text used as a whole message template renders as itself.
std::string EscapeBraces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
  return out;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Writes a line only the first time it comes after the last Forget. Any thread.
class UrlLauncher::OncePerChange : public ILogger {
 public:
  explicit OncePerChange(std::shared_ptr<ILogger> inner) : inner_(std::move(inner)) {}

  bool IsEnabled(LogLevel level) const override { return inner_->IsEnabled(level); }
  void Write(LogLevel level, std::string_view message_template,
             const std::vector<std::string>& args) override {
    if (IsNew(level, message_template, args)) inner_->Write(level, message_template, args);
  }
  void WriteWithError(LogLevel level, std::string_view message_template,
                      const std::vector<std::string>& args,
                      const std::exception_ptr& error) override {
    if (IsNew(level, message_template, args)) {
      inner_->WriteWithError(level, message_template, args, error);
    }
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    written_.clear();
  }

 private:
  bool IsNew(LogLevel level, std::string_view message_template,
             const std::vector<std::string>& args) {
    std::string key(1, static_cast<char>(level));
    key += message_template;
    for (const std::string& arg : args) {
      key += '\0';
      key += arg;
    }
    std::lock_guard lock(mutex_);
    return written_.insert(std::move(key)).second;
  }

  std::shared_ptr<ILogger> inner_;
  std::mutex mutex_;
  std::set<std::string> written_;
};

UrlLauncher::UrlLauncher(std::shared_ptr<IRepo> repo, std::shared_ptr<INotifies> notifier,
                         std::shared_ptr<ILaunchesBrowsers> browser_launcher,
                         std::shared_ptr<IDesktopService> desktop,
                         std::shared_ptr<IEventService> events, std::shared_ptr<ILogger> logger,
                         RegexCache& rule_cache, std::shared_ptr<IRuleSetSource> rule_source)
    : repo_(std::move(repo)),
      notifier_(std::move(notifier)),
      browser_launcher_(std::move(browser_launcher)),
      desktop_(std::move(desktop)),
      events_(std::move(events)),
      logger_(std::move(logger)),
      rule_cache_(rule_cache),
      rule_source_(std::move(rule_source)),
      no_match_{domain::Rule::New(), domain::Browser::Unknown(), domain::Profile::None()},
      preview_logger_(std::make_shared<OncePerChange>(logger_)) {}

UrlLauncher::~UrlLauncher() {
  subscription_.Dispose();
  for (Subscriber& s : change_subscriptions_) s.Dispose();
}

void UrlLauncher::Init() {
  subscription_ = events_->Subscribe<domain::events::LaunchRequestEvent::FromBrowser>(
      [this](const domain::events::LaunchRequestEvent::FromBrowser& request) {
        logger_->LogInformation("Received request from browser for URL: {url}", request.Url);
        LaunchAsync({request.Url});
      });
  // What a match logs depends on the filters, the rules and the apps and profiles they name.
  namespace events = domain::events;
  auto forget = [logger = preview_logger_] { logger->Forget(); };
  auto& subs = change_subscriptions_;
  subs.push_back(events_->Subscribe<events::FilterEvent::Added>(forget));
  subs.push_back(events_->Subscribe<events::FilterEvent::Updated>(forget));
  subs.push_back(events_->Subscribe<events::FilterEvent::Removed>(forget));
  subs.push_back(events_->Subscribe<events::RuleEvent::Added>(forget));
  subs.push_back(events_->Subscribe<events::RuleEvent::Updated>(forget));
  subs.push_back(events_->Subscribe<events::RuleEvent::Removed>(forget));
  subs.push_back(events_->Subscribe<events::BrowserEvent::Added>(forget));
  subs.push_back(events_->Subscribe<events::BrowserEvent::Updated>(forget));
  subs.push_back(events_->Subscribe<events::BrowserEvent::Removed>(forget));
  subs.push_back(events_->Subscribe<events::ProfileEvent::Added>(forget));
  subs.push_back(events_->Subscribe<events::ProfileEvent::Updated>(forget));
  subs.push_back(events_->Subscribe<events::ProfileEvent::Removed>(forget));
}

std::string UrlLauncher::Clean(std::string_view arg) {
  std::string url = ReplaceIgnoringCase(arg, "quillbend://", "");
  url = ReplaceIgnoringCase(url, "https//", "https://");
  url = ReplaceIgnoringCase(url, "http//", "http://");
  return EscapeNul(url);
}

std::string UrlLauncher::EscapeNul(std::string_view url) {
  return ReplaceIgnoringCase(url, std::string_view("\0", 1), "%00");
}

void UrlLauncher::LaunchAsync(const std::vector<std::string>& args) {
  logger_->LogInformation(EscapeBraces("LaunchAsync(" + Join(args, ", ") + ")"));
  if (args.empty()) return;

  std::shared_ptr<const RuleSet> rules;
  if (rule_source_) {
    rules = rule_source_->Current();
  } else {
    repo_->Initialized().get();
  }
  const std::string app = desktop_->GetActiveApp();
  // The repository's filters are read once for every URL of the call.
  if (!rules) rules = StoredFilters();
  const std::string line_break = Env::Platform() == PlatformKind::Linux ? "\r" : "\n";

  std::function<bool()> previous_watch;  // of this call's last started browser
  for (const std::string& arg : args) {
    // A browser that failed within its watch has been reported; it ends the call as a failed
    // start does.
    if (previous_watch && !std::exchange(previous_watch, nullptr)()) return;
    const auto [filtered, url] = Prepare(arg, *rules, *logger_);
    if (filtered) logger_->LogInformation("Filtered URL: {url} -> {filteredUrl}", arg, url);

    LaunchMatch match = GetMatchCoreAsync(url, app, rule_source_ ? rules.get() : nullptr, *logger_);
    events_->PublishAsync(domain::events::LaunchMatchEvent::Created(match));
    if (match == no_match_) {
      logger_->LogWarning("No match for URL: {url}", url);
      continue;
    }
    const domain::Browser& browser = *match.Browser;
    if (domain::Browser::CouldTakeAsSwitch(url)) {
      // Refused here, not failed: the browser and its command are fine.
      logger_->LogWarning("Not opening {url} in {browserName}: a link must not begin with '-'", url,
                          browser.CosmeticName());
      notifier_->NotifyAsync(" Not opening the link in " + browser.CosmeticName(),
                             "A link must not begin with '-': " + url);
      return;
    }
    logger_->LogInformation("Opening {browserName} with URL: {url} from app '{app}'",
                            browser.CosmeticName(), url, app);

    // The notice goes out as soon as the browser runs; a browser that fails after all (a
    // non-zero exit while it is still watched) is reported then, as a launch that failed.
    auto report_failure = [logger = logger_, notifier = notifier_, name = browser.CosmeticName(),
                           command = browser.Command()] {
      ReportFailedLaunch(*logger, *notifier, name, command);
    };
    BrowserStart start;
    {
      // A browser started while the one before is still coming up may lose its link to it, or
      // open the links out of order.
      std::lock_guard order(launch_order_);
      if (last_watch_) last_watch_();  // a failure there is its own call's to act on
      start = browser_launcher_->Start(browser, std::string(domain::unicode::Trim(url)),
                                       match.Profile.get(), report_failure);
      last_watch_ = start.AwaitWatch;
    }
    previous_watch = start.AwaitWatch;
    if (start.Started) {
      notifier_->NotifyAsync(
          " Opening " + browser.CosmeticName(),
          (filtered ? "Filtered " : "") + std::string("URL: ") + url + line_break + "App: " + app);
      continue;
    }
    report_failure();
    return;
  }
}

std::shared_ptr<const RuleSet> UrlLauncher::StoredFilters() {
  RuleSet::Lists lists;
  lists.filters = repo_->GetFilters();
  return RuleSet::Decode(RuleSet::Encode(lists, RuleSet::Codes::kCheck, rule_cache_));
}

std::pair<bool, std::string> UrlLauncher::Prepare(const std::string& arg, const RuleSet& rules,
                                                  ILogger& logger) {
  // Broken UTF-8 becomes U+FFFD, as in the extension's messages, so both roads route alike.
  auto [filtered, url] =
      rules.ApplyFilters(Clean(domain::unicode::ReplaceIllFormed(arg)), logger, rule_cache_);
  if (filtered) url = EscapeNul(url);  // a filter may bring one back (unescape of "%00")
  return {filtered, std::move(url)};
}

void UrlLauncher::WaitForLaunches() { browser_launcher_->WaitForStarts(); }

void UrlLauncher::ReportFailedLaunch(ILogger& logger, INotifies& notifier,
                                     const std::string& browser_name,
                                     const std::string& browser_command) {
  logger.LogError(
      "Could not open {browserName}. Ensure its command '{browserCommand}' exists and is "
      "executable. ",
      browser_name, browser_command);
  notifier.NotifyAsync(" Could not open " + browser_name,
                       "Ensure that '" + browser_command + "' exists and is executable.");
}

LaunchMatch UrlLauncher::GetMatchAsync(const std::string& url, const std::string& app) {
  LaunchMatch match = GetMatchCoreAsync(url, app, nullptr, *logger_);
  events_->PublishAsync(domain::events::LaunchMatchEvent::Created(match));
  return match;
}

LaunchMatch UrlLauncher::MatchAsLaunched(const std::string& arg, bool announce) {
  LaunchMatch match = no_match_;
  if (!arg.empty()) {
    // The same sources, in the same order, as LaunchAsync.
    std::shared_ptr<const RuleSet> rules;
    if (rule_source_) {
      rules = rule_source_->Current();
    } else {
      repo_->Initialized().get();
    }
    if (!rules) rules = StoredFilters();
    const std::string url = Prepare(arg, *rules, *preview_logger_).second;
    if (!domain::Browser::CouldTakeAsSwitch(url)) {
      match = GetMatchCoreAsync(url, "", rule_source_ ? rules.get() : nullptr, *preview_logger_);
    }
  }
  if (announce) events_->PublishAsync(domain::events::LaunchMatchEvent::Created(match));
  return match;
}

LaunchMatch UrlLauncher::GetMatchCoreAsync(const std::string& url, const std::string& app,
                                           const RuleSet* rules, ILogger& logger) {
  if (domain::unicode::IsBlank(url)) return no_match_;
  if (rules != nullptr) return MatchIn(*rules, url, app, logger);
  if (rule_source_) return MatchIn(*rule_source_->Current(), url, app, logger);
  RuleSet::Lists lists;
  lists.rules = repo_->GetRules();
  lists.browsers = repo_->GetBrowsers();
  lists.profiles = repo_->GetProfiles();
  return MatchIn(*RuleSet::Decode(RuleSet::Encode(lists, RuleSet::Codes::kCheck, rule_cache_)), url,
                 app, logger);
}

LaunchMatch UrlLauncher::MatchIn(const RuleSet& rules, const std::string& url,
                                 const std::string& app, ILogger& logger) {
  std::optional<RuleSet::Found> found = rules.Match(url, app, logger, rule_cache_);
  if (!found || !found->browser) return no_match_;
  // Only a profile of the chosen browser stands in for a missing one: another browser's
  // profile would start this one with arguments it does not know.
  if (!found->profile_found) {
    logger.LogWarning("Profile '{expectedId}' not found, falling back to {fallbackId}",
                      found->rule->ProfileId().value_or("null"),
                      found->profile ? found->profile->Name() : std::string("no profile"));
  }
  return LaunchMatch{found->rule, found->browser, found->profile};
}

}  // namespace quillbend::application
