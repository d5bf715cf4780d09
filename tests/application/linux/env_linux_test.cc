// The Linux known folders: the XDG base folders.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "application/env.h"
#include "fakes/scoped_env.h"

namespace quillbend::application {
namespace {

TEST(EnvTest, KnownFoldersFollowXdgVariablesWithHomeDefaults) {
  struct Case {
    std::optional<std::string> xdg_data, xdg_config;
    const char* local;
    const char* roaming;
  };
  const Case cases[] = {
      {"/data/d", "/data/c", "/data/d", "/data/c"},
      {std::nullopt, std::nullopt, "/home/u/.local/share", "/home/u/.config"},
      {"", "", "/home/u/.local/share", "/home/u/.config"},
      {"relative/d", "relative/c", "/home/u/.local/share", "/home/u/.config"},
  };
  for (const Case& c : cases) {
    fakes::ScopedEnv env;
    env.Set("HOME", "/home/u");
    env.Set("XDG_DATA_HOME", c.xdg_data);
    env.Set("XDG_CONFIG_HOME", c.xdg_config);
    EXPECT_EQ(Env::LocalAppData(), c.local) << c.xdg_data.value_or("(unset)");
    EXPECT_EQ(Env::RoamingAppData(), c.roaming) << c.xdg_config.value_or("(unset)");
  }
}

TEST(EnvTest, AppDataDirIsQuillbendBelowLocalData) {
  fakes::ScopedEnv env;
  env.Set("XDG_DATA_HOME", "/tmp/qb-data");
  EXPECT_EQ(Env::AppDataDir(), "/tmp/qb-data/Quillbend");
  EXPECT_EQ(Env::Platform(), PlatformKind::Linux);
}

}  // namespace
}  // namespace quillbend::application
