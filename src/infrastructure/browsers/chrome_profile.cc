#include "infrastructure/browsers/chrome_profile.h"

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "application/effect.h"
#include "infrastructure/data/infrastructure_json_context.h"
#include "sini/text_file.h"

namespace quillbend::infrastructure {

std::vector<domain::ProfilePtr> ChromeProfile::Read(const std::string& user_data_folder) {
  namespace fs = std::filesystem;
  const std::string file = (fs::path(user_data_folder) / "Local State").string();
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (!fs::exists(status) || fs::is_directory(status)) return {};

  using Profiles = std::vector<domain::ProfilePtr>;
  return application::Effect::Try<Profiles>(
      std::function<Profiles()>([&file] {
        const auto state = InfrastructureJsonContext::ReadChromeLocalState(
            InfrastructureJsonContext::Parse(sini::ReadAllText(file)));
        Profiles profiles;
        if (!state) return profiles;
        if (!state->Profile || !state->Profile->InfoCache) {
          throw std::runtime_error("\"Local State\" lists no profile info cache");
        }
        for (const auto& [key, details] : *state->Profile->InfoCache) {
          if (!details) throw std::runtime_error("\"Local State\" holds a null profile entry");
          const std::string& shown =
              details->Name && !details->Name->empty() ? *details->Name : key;
          profiles.push_back(std::make_shared<domain::Profile>(key, shown, ""));
        }
        return profiles;
      }),
      Profiles{});
}

}  // namespace quillbend::infrastructure
