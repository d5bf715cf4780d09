#include "infrastructure/system/executable_path.h"

#include <gtest/gtest.h>

namespace quillbend::infrastructure {
namespace {

TEST(ExecutablePathTest, WindowProgramNamesTheProgramBesideIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/q/quillbend-window", "/opt/q/quillbend"},
      {"/opt/q/quillbend", "/opt/q/quillbend"},
      {"/opt/q/quillbend-window-old", "/opt/q/quillbend-window-old"},
      {"/opt/quillbend-window/quillbend", "/opt/quillbend-window/quillbend"},
  };
  for (const auto& [running, program] : cases) {
    EXPECT_EQ(LinkProgramFor(running), program) << running;
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
