#include "infrastructure/browsers/browser_service.h"

#include <utility>
#include <vector>

#include "domain/unicode.h"
#include "infrastructure/system/command_line.h"

namespace quillbend::infrastructure {
namespace {

// Some browsers trim their arguments before they look for switches.
bool StartsLikeSwitch(const std::string& url) {
  return domain::unicode::Trim(url).starts_with('-');
}

}  // namespace

BrowserService::BrowserService() : BrowserService(Collaborators{}) {}

BrowserService::BrowserService(Collaborators collaborators)
    : collaborators_(std::move(collaborators)) {}

std::string BrowserService::UrlArgument(const std::string& url) {
  std::string encoded;
  encoded.reserve(url.size());
  for (char c : url) {
    if (c == '"') {
      encoded += "%22";
    } else {
      encoded += c;
    }
  }
  return QuoteArgument(encoded);
}

bool BrowserService::Launch(const domain::Browser& browser, const std::string& url,
                            const domain::Profile* profile) {
  if (StartsLikeSwitch(url)) {
    if (collaborators_.Logger) {
      collaborators_.Logger->LogWarning(
          "Not opening {url} in {browserName}: a link must not begin with '-'", url,
          browser.CosmeticName());
    }
    return false;
  }
  std::vector<std::string> arguments =
      domain::Browser::GetProfileArgs(browser, profile, /*new_window=*/false);
  arguments.push_back(UrlArgument(url));
  return Proc::RunAsync(browser.Command(), arguments, collaborators_.LaunchGracePeriod);
}

}  // namespace quillbend::infrastructure
