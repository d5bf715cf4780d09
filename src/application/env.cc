#include "application/env.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "build_config.h"
#include "domain/ascii.h"

namespace quillbend::application {

bool Env::ParseDebugSwitch(const char* raw) {
  if (raw == nullptr) return false;
  return domain::ascii::EqualsIgnoringCase(domain::ascii::Trim(raw), "true");
}

bool Env::IsDebug() {
  // Read once: later changes to the environment are not seen.
  static const bool is_debug = ParseDebugSwitch(std::getenv("QUILLBEND_DEBUG"));
  return is_debug;
}

std::string Env::AppDataDir() {
  std::string dir = (std::filesystem::path(LocalAppData()) / "Quillbend").string();
  std::replace(dir.begin(), dir.end(), '\\', '/');
  return dir;
}

std::string Env::VersionOf(std::string_view informational_version) {
  if (informational_version.empty()) return "Unknown Version";
  return std::string(informational_version.substr(0, informational_version.find('+')));
}

std::string Env::Version() { return VersionOf(build::kInformationalVersion); }

}  // namespace quillbend::application
