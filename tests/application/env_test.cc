#include "application/env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fakes/scoped_env.h"

namespace quillbend::application {
namespace {

TEST(EnvTest, DebugSwitchAcceptsOnlyBooleanTrue) {
  struct Case {
    const char* raw;
    bool expected;
  };
  const Case cases[] = {
      {" TRUE ", true}, {"true", true}, {"\ttrue\n", true}, {"True", true},   {"false", false},
      {"1", false},     {"yes", false}, {"", false},        {"tru e", false}, {nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Env::ParseDebugSwitch(c.raw), c.expected) << (c.raw ? c.raw : "(unset)");
  }
}

TEST(EnvTest, VersionIsTextBeforeFirstPlus) {
  struct Case {
    const char* informational;
    const char* expected;
  };
  const Case cases[] = {
      {"1.2.3+abc123", "1.2.3"},
      {"1.2.3", "1.2.3"},
      {"1.2.3-beta+a+b", "1.2.3-beta"},
      {"", "Unknown Version"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Env::VersionOf(c.informational), c.expected) << c.informational;
  }
}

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
