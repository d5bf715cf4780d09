#include "application/env.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace quillbend::application
