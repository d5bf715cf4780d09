// The Windows facts of Env: the known folders and the platform kind.
// windows.h comes first.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <string>

#include "application/env.h"
#include "domain/windows/wide.h"

namespace quillbend::application {
namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) {
    folder = domain::Narrow(path);
  }
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::string Env::HomeDir() {
  if (auto folders = OverriddenKnownFolders()) return folders->Home;
  return KnownFolder(FOLDERID_Profile);
}

std::string Env::LocalAppData() {
  if (auto folders = OverriddenKnownFolders()) return folders->LocalAppData;
  return KnownFolder(FOLDERID_LocalAppData);
}

std::string Env::RoamingAppData() {
  if (auto folders = OverriddenKnownFolders()) return folders->RoamingAppData;
  return KnownFolder(FOLDERID_RoamingAppData);
}

PlatformKind Env::Platform() { return PlatformKind::Windows; }

}  // namespace quillbend::application
