#include "infrastructure/browsers/chrome_profile.h"

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "application/effect.h"
#include "infrastructure/browsers/profile_file.h"
#include "infrastructure/data/infrastructure_json_context.h"
#include "sini/text_file.h"
#include "domain/utf8_path.h"

namespace quillbend::infrastructure {

using Profiles = std::vector<domain::ProfilePtr>;

Profiles ChromeProfile::Read(const std::string& user_data_folder) {
  return application::Effect::Try<Profiles>(
      std::function<Profiles()>([&user_data_folder] { return ReadOrThrow(user_data_folder); }),
      Profiles{});
}

Profiles ChromeProfile::ReadOrThrow(const std::string& user_data_folder) {
  const std::string file = domain::PathUtf8(domain::Utf8Path(user_data_folder) / "Local State");
  if (!ProfileFileExists(file)) return {};

  const auto state = InfrastructureJsonContext::ReadChromeLocalState(
      InfrastructureJsonContext::Parse(sini::ReadAllText(file)));
  Profiles profiles;
  if (!state) return profiles;
  if (!state->Profile || !state->Profile->InfoCache) {
    throw std::runtime_error("\"Local State\" lists no profile info cache");
  }
  for (const auto& [key, details] : *state->Profile->InfoCache) {
    if (!details) throw std::runtime_error("\"Local State\" holds a null profile entry");
    const std::string& shown = details->Name && !details->Name->empty() ? *details->Name : key;
    profiles.push_back(std::make_shared<domain::Profile>(key, shown, ""));
  }
  return profiles;
}

}  // namespace quillbend::infrastructure
