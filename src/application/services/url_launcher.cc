#include "application/services/url_launcher.h"

#include <algorithm>
#include <cstdint>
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

// A rule's place in matching order as one integer that sorts ascending: its priority,
// descending, in the high half; its position in the repository's list in the low half.
std::uint64_t OrderKey(int priority, std::size_t position) {
  const std::uint32_t descending = static_cast<std::uint32_t>(priority) ^ 0x7FFFFFFFu;
  return static_cast<std::uint64_t>(descending) << 32 | static_cast<std::uint32_t>(position);
}
std::size_t PositionOf(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

UrlLauncher::UrlLauncher(std::shared_ptr<IRepo> repo, std::shared_ptr<INotifies> notifier,
                         std::shared_ptr<ILaunchesBrowsers> browser_launcher,
                         std::shared_ptr<IDesktopService> desktop,
                         std::shared_ptr<IEventService> events, std::shared_ptr<ILogger> logger,
                         RegexCache& rule_cache)
    : repo_(std::move(repo)),
      notifier_(std::move(notifier)),
      browser_launcher_(std::move(browser_launcher)),
      desktop_(std::move(desktop)),
      events_(std::move(events)),
      logger_(std::move(logger)),
      rule_cache_(rule_cache),
      no_match_{domain::Rule::New(), domain::Browser::Unknown(), domain::Profile::None()} {}

UrlLauncher::~UrlLauncher() { subscription_.Dispose(); }

void UrlLauncher::Init() {
  subscription_ = events_->Subscribe<domain::events::LaunchRequestEvent::FromBrowser>(
      [this](const domain::events::LaunchRequestEvent::FromBrowser& request) {
        logger_->LogInformation("Received request from browser for URL: {url}", request.Url);
        LaunchAsync({request.Url});
      });
}

std::string UrlLauncher::Clean(std::string_view arg) {
  std::string url = ReplaceIgnoringCase(arg, "quillbend://", "");
  url = ReplaceIgnoringCase(url, "https//", "https://");
  return ReplaceIgnoringCase(url, "http//", "http://");
}

void UrlLauncher::LaunchAsync(const std::vector<std::string>& args) {
  logger_->LogInformation(EscapeBraces("LaunchAsync(" + Join(args, ", ") + ")"));
  if (args.empty()) return;

  repo_->Initialized().get();
  const std::string app = desktop_->GetActiveApp();
  std::vector<FilterPtr> filters = repo_->GetFilters();
  std::erase_if(filters, [](const FilterPtr& f) { return !f || !f->IsEnabled(); });
  const std::string line_break = Env::Platform() == PlatformKind::Linux ? "\r" : "\n";

  for (const std::string& arg : args) {
    // Broken UTF-8 becomes U+FFFD, as in the extension's messages, so both roads route alike.
    auto [filtered, url] = ApplyFilters(filters, Clean(domain::unicode::ReplaceIllFormed(arg)));
    if (filtered) logger_->LogInformation("Filtered URL: {url} -> {filteredUrl}", arg, url);

    LaunchMatch match = GetMatchAsync(url, app);
    if (match == no_match_) {
      logger_->LogWarning("No match for URL: {url}", url);
      continue;
    }
    const domain::Browser& browser = *match.Browser;
    logger_->LogInformation("Opening {browserName} with URL: {url} from app '{app}'",
                            browser.CosmeticName(), url, app);

    if (browser_launcher_->Launch(browser, std::string(domain::unicode::Trim(url)),
                                  match.Profile.get())) {
      notifier_->NotifyAsync(
          " Opening " + browser.CosmeticName(),
          (filtered ? "Filtered " : "") + std::string("URL: ") + url + line_break + "App: " + app);
      continue;
    }
    logger_->LogError(
        "Could not open {browserName}. Ensure its command '{browserCommand}' exists and is "
        "executable. ",
        browser.CosmeticName(), browser.Command());
    notifier_->NotifyAsync(" Could not open " + browser.CosmeticName(),
                           "Ensure that '" + browser.Command() + "' exists and is executable.");
    return;
  }
}

std::pair<bool, std::string> UrlLauncher::ApplyFilters(const std::vector<FilterPtr>& filters,
                                                       const std::string& url) {
  for (const FilterPtr& filter : filters) {
    try {
      auto [changed, rewritten] = domain::Filter::TryApply(*filter, url);
      if (changed) return {true, std::move(rewritten)};
    } catch (const domain::RegexError& error) {
      logger_->LogError(
          "Skipping filter '{filterName}': its pattern '{pattern}' is not a valid regular "
          "expression: {error}",
          filter->Name(), filter->Pattern(), std::string(error.what()));
    }
  }
  return {false, url};
}

LaunchMatch UrlLauncher::GetMatchAsync(const std::string& url, const std::string& app) {
  LaunchMatch match = GetMatchCoreAsync(url, app);
  events_->PublishAsync(domain::events::LaunchMatchEvent::Created(match));
  return match;
}

bool UrlLauncher::Matches(const domain::Rule& rule, const std::string& url, const std::string& app,
                          std::string& expression) {
  domain::PatternType::ToRegex(rule.GetPatternType(), rule.Pattern(), expression);
  try {
    return rule_cache_.Get(expression)->Search(rule.Type() == domain::RuleType::App ? app : url);
  } catch (const domain::RegexError& error) {
    logger_->LogError(
        "Skipping rule {ruleId}: its pattern '{pattern}' is not a valid regular expression: "
        "{error}",
        std::to_string(rule.Id()), rule.Pattern(), std::string(error.what()));
    return false;
  }
}

LaunchMatch UrlLauncher::GetMatchCoreAsync(const std::string& url, const std::string& app) {
  if (domain::unicode::IsBlank(url)) return no_match_;

  std::vector<RulePtr> rules = repo_->GetRules();
  const std::vector<BrowserPtr> browsers = repo_->GetBrowsers();
  const std::vector<ProfilePtr> profiles = repo_->GetProfiles();

  rule_cache_.EnsureCapacity(rules.size());
  // Descending priority, equal priorities in the order the repository gave (a stable
  // order), by sorting plain integer keys instead of moving the rules.
  std::vector<std::uint64_t> order;
  order.reserve(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) order.push_back(OrderKey(rules[i]->Priority(), i));
  std::sort(order.begin(), order.end());
  std::string expression;
  auto first_match = std::find_if(order.begin(), order.end(), [&](std::uint64_t key) {
    return Matches(*rules[PositionOf(key)], url, app, expression);
  });
  if (first_match == order.end() || browsers.empty()) return no_match_;
  const RulePtr& rule = rules[PositionOf(*first_match)];

  const std::string wanted_browser = rule->BrowserId().value_or("");
  BrowserPtr browser = browsers.front();
  for (const BrowserPtr& b : browsers) {
    if (b->Id() == wanted_browser) {
      browser = b;
      break;
    }
  }

  const std::string wanted_profile = rule->ProfileId().value_or("");
  auto profile = std::find_if(profiles.begin(), profiles.end(),
                              [&](const ProfilePtr& p) { return p->Id() == wanted_profile; });
  if (profile != profiles.end()) return LaunchMatch{rule, browser, *profile};

  // Only a profile of the chosen browser may stand in: another browser's profile would
  // start this one with arguments it does not know.
  const std::string browser_id = browser->Id();
  profile = std::find_if(profiles.begin(), profiles.end(),
                         [&](const ProfilePtr& p) { return p->BrowserId() == browser_id; });
  ProfilePtr fallback = profile == profiles.end() ? nullptr : *profile;
  logger_->LogWarning("Profile '{expectedId}' not found, falling back to {fallbackId}",
                      rule->ProfileId().value_or("null"),
                      fallback ? fallback->Name() : std::string("no profile"));
  return LaunchMatch{rule, browser, fallback};
}

}  // namespace quillbend::application
