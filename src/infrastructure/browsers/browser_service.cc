#include "infrastructure/browsers/browser_service.h"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "domain/browser_name_mapper.h"
#include "infrastructure/browsers/browser_profiles.h"
#include "infrastructure/browsers/registry_reader.h"
#include "infrastructure/browsers/registry_writer.h"
#include "infrastructure/registry/registry_tree.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/executable_path.h"

namespace quillbend::infrastructure {
namespace {

bool IsArgumentListTooLong(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    return e.code() == std::errc::argument_list_too_long;
  } catch (...) {
    return false;
  }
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

std::optional<std::vector<std::string>> BrowserService::LaunchArguments(
    const domain::Browser& browser, const std::string& url, const domain::Profile* profile) {
  if (domain::Browser::CouldTakeAsSwitch(url)) {
    if (collaborators_.Logger) {
      collaborators_.Logger->LogWarning(
          "Not opening {url} in {browserName}: a link must not begin with '-'", url,
          browser.CosmeticName());
    }
    return std::nullopt;
  }
  std::vector<std::string> arguments =
      domain::Browser::GetProfileArgs(browser, profile, /*new_window=*/false);
  arguments.push_back(UrlArgument(url));
  return arguments;
}

bool BrowserService::Launch(const domain::Browser& browser, const std::string& url,
                            const domain::Profile* profile) {
  std::optional<std::vector<std::string>> arguments = LaunchArguments(browser, url, profile);
  if (!arguments) return false;
  std::exception_ptr start_error;
  if (Proc::RunAsync(browser.Command(), *arguments, collaborators_.LaunchGracePeriod,
                     &start_error)) {
    return true;
  }
  if (start_error && IsArgumentListTooLong(start_error) && collaborators_.Logger) {
    // The caller's notice can only suggest a missing program; the log says what happened.
    collaborators_.Logger->LogError(
        "Could not open {browserName}: the link of {length} bytes is too long for the system's "
        "command line",
        browser.CosmeticName(), std::to_string(url.size()));
  }
  return false;
}

application::BrowserStart BrowserService::Start(const domain::Browser& browser,
                                                const std::string& url,
                                                const domain::Profile* profile,
                                                std::function<void()> on_early_failure) {
  std::optional<std::vector<std::string>> arguments = LaunchArguments(browser, url, profile);
  if (!arguments) return {};
  Proc::Started started = Proc::Start(
      browser.Command(), *arguments, collaborators_.LaunchGracePeriod, std::move(on_early_failure));
  return {started.Ok, std::move(started.AwaitWatch)};
}

void BrowserService::WaitForStarts() { Proc::WaitForWatches(); }

std::vector<std::pair<std::string, domain::BrowserPtr>> BrowserService::FindBrowsers() {
  // Made here, not at construction, so that a service built only to launch does no more.
  std::shared_ptr<IRegistry> registry = collaborators_.Registry;
  if (!registry) registry = CreatePlatformRegistry();
  const std::optional<std::string> own_executable =
      collaborators_.Writer ? collaborators_.Writer->ExecutablePath() : ExecutablePath();

  RegistryReader reader(registry, collaborators_.Commands);
  std::vector<std::pair<std::string, domain::BrowserPtr>> found;
  for (const auto& handler : reader.GetProtocolHandlers("https")) {
    auto command = reader.FindCommand(handler.AssociationId);
    if (!command) continue;
    if (IsOwnRegistration(handler, *command, own_executable)) continue;
    const domain::BrowserType type = domain::BrowserNameMapper::Map(*command);
    if (type == domain::BrowserType::Unknown) continue;
    auto browser = std::make_shared<domain::Browser>(
        domain::BrowserNameMapper::GetDisplayName(type), type, *command);
    std::string id = browser->Id();
    bool repeated = false;
    for (const auto& entry : found) repeated = repeated || entry.first == id;
    if (!repeated) found.emplace_back(std::move(id), std::move(browser));
  }
  return found;
}

bool BrowserService::IsOwnRegistration(const ProtocolHandler& handler, const std::string& command,
                                       const std::optional<std::string>& own_executable) const {
  // Routing a link to ourselves would start us again with the same link, without end.
  if (RegistryNamesEqual(handler.AssociationId, RegistryWriter::kProgId) ||
      RegistryNamesEqual(handler.AppName, RegistryWriter::kAppName)) {
    return true;
  }
  if (!own_executable || own_executable->empty()) return false;
  return command == *own_executable ||
         command == RegistryReader::CleanCommand("\"" + *own_executable + "\" \"%1\"",
                                                 collaborators_.Commands);
}

std::vector<domain::ProfilePtr> BrowserService::GetProfiles(domain::BrowserType type) {
  return BrowserProfiles::Get(type);
}

std::vector<domain::ProfilePtr> BrowserService::GetProfilesOf(const domain::Browser& browser) {
  return BrowserProfiles::Get(browser);
}

std::optional<std::string> BrowserService::DefaultBrowserId() {
  if (!collaborators_.Writer) return std::nullopt;
  const std::optional<std::string> application = collaborators_.Writer->WebBrowserNow();
  if (!application) return std::nullopt;
  std::shared_ptr<IRegistry> registry = collaborators_.Registry;
  if (!registry) registry = CreatePlatformRegistry();
  const std::optional<std::string> command =
      RegistryReader(registry, collaborators_.Commands).FindCommand(*application);
  if (!command) return std::nullopt;
  return domain::Browser("", domain::BrowserType::Unknown, *command).Id();
}

bool BrowserService::MakeDefaultAsync() {
  return collaborators_.Writer && collaborators_.Writer->RegisterAsync();
}

bool BrowserService::ToggleDefaultAsync() {
  return collaborators_.Writer && collaborators_.Writer->RegisterOrUnregisterAsync();
}

bool BrowserService::IsDefaultAsync() {
  return collaborators_.Writer &&
         collaborators_.Writer->GetStatus() == RegistrationStatus::Registered;
}

bool BrowserService::UpdateMovedRegistration() {
  return collaborators_.Writer && collaborators_.Writer->UpdateMovedRegistration();
}

}  // namespace quillbend::infrastructure
