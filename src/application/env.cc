#include "application/env.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "build_config.h"

namespace quillbend::application {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view TrimBlanks(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool Env::ParseDebugSwitch(const char* raw) {
  if (raw == nullptr) return false;
  return EqualsIgnoringCase(TrimBlanks(raw), "true");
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
