// The Linux facts of Env: the XDG base folders and the platform kind.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "application/env.h"

namespace quillbend::application {
namespace {

// An XDG variable counts only when it holds an absolute path; otherwise the default applies.
std::string XdgDir(const char* variable, const char* default_below_home) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return value;
  }
  std::string home = Env::HomeDir();
  if (home.empty() || home.back() != '/') home += '/';
  return home + default_below_home;
}

}  // namespace

std::string Env::HomeDir() {
  if (auto folders = OverriddenKnownFolders()) return folders->Home;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

std::string Env::LocalAppData() {
  if (auto folders = OverriddenKnownFolders()) return folders->LocalAppData;
  return XdgDir("XDG_DATA_HOME", ".local/share");
}

std::string Env::RoamingAppData() {
  if (auto folders = OverriddenKnownFolders()) return folders->RoamingAppData;
  return XdgDir("XDG_CONFIG_HOME", ".config");
}

PlatformKind Env::Platform() { return PlatformKind::Linux; }

}  // namespace quillbend::application
