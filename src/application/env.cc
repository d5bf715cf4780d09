#include "application/env.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "build_config.h"
#include "domain/ascii.h"
#include "domain/utf8_path.h"

namespace quillbend::application {
namespace {

std::mutex g_override_mutex;
std::optional<Env::KnownFolders> g_override;

}  // namespace

void Env::OverrideKnownFolders(std::optional<KnownFolders> folders) {
  std::lock_guard lock(g_override_mutex);
  g_override = std::move(folders);
}

std::optional<Env::KnownFolders> Env::OverriddenKnownFolders() {
  std::lock_guard lock(g_override_mutex);
  return g_override;
}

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
  std::string dir = domain::PathUtf8(domain::Utf8Path(LocalAppData()) / "Quillbend");
  std::replace(dir.begin(), dir.end(), '\\', '/');
  return dir;
}

std::string Env::VersionOf(std::string_view informational_version) {
  if (informational_version.empty()) return "Unknown Version";
  return std::string(informational_version.substr(0, informational_version.find('+')));
}

std::string Env::Version() { return VersionOf(build::kInformationalVersion); }

}  // namespace quillbend::application
