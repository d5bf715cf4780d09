// The Windows known folders, from the system and from the test seam.
#include <gtest/gtest.h>
// windows.h comes first.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <filesystem>
#include <string>

#include "application/env.h"
#include "domain/utf8_path.h"
#include "domain/windows/wide.h"

namespace quillbend::application {
namespace {

std::string SystemFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = domain::Narrow(path);
  CoTaskMemFree(path);
  return folder;
}

TEST(EnvWindowsTest, KnownFoldersAreTheSystemsUntilOverridden) {
  ASSERT_FALSE(SystemFolder(FOLDERID_LocalAppData).empty());
  EXPECT_EQ(Env::LocalAppData(), SystemFolder(FOLDERID_LocalAppData));
  EXPECT_EQ(Env::RoamingAppData(), SystemFolder(FOLDERID_RoamingAppData));
  EXPECT_EQ(Env::HomeDir(), SystemFolder(FOLDERID_Profile));
  EXPECT_TRUE(std::filesystem::is_directory(domain::Utf8Path(Env::LocalAppData())));
  EXPECT_EQ(Env::Platform(), PlatformKind::Windows);

  Env::OverrideKnownFolders(Env::KnownFolders{"C:\\T\\Café\\Local", "C:\\T\\Roaming", "C:\\T"});
  EXPECT_EQ(Env::LocalAppData(), "C:\\T\\Café\\Local");
  EXPECT_EQ(Env::RoamingAppData(), "C:\\T\\Roaming");
  EXPECT_EQ(Env::HomeDir(), "C:\\T");
  // The data folder keeps the non-ASCII name and uses '/' throughout.
  EXPECT_EQ(Env::AppDataDir(), "C:/T/Café/Local/Quillbend");
  Env::OverrideKnownFolders(std::nullopt);
  EXPECT_EQ(Env::LocalAppData(), SystemFolder(FOLDERID_LocalAppData));
}

}  // namespace
}  // namespace quillbend::application
