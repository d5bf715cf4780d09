/*
 * Check that `LinkProgramFor` maps the window program's file name to the program file beside it
 * and leaves every other path as given.
 */
#include "infrastructure/system/executable_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "build_config.h"
#include "domain/utf8_path.h"

namespace quillbend::infrastructure {
namespace {

// Only the window program's exact file name is replaced. A name with "-old" added and a folder
// named like the window program are left alone.
TEST(ExecutablePathTest, WindowProgramNamesTheProgramBesideIt) {
  const std::filesystem::path folder = std::filesystem::path("opt") / "q";
  const std::string window = build::kWindowProgramFileName;
  const std::string program = build::kProgramFileName;
  const std::pair<std::filesystem::path, std::filesystem::path> cases[] = {
      {folder / window, folder / program},
      {folder / program, folder / program},
      {folder / (window + "-old"), folder / (window + "-old")},
      {std::filesystem::path("opt") / window / program,
       std::filesystem::path("opt") / window / program},
  };
  for (const auto& [running, expected] : cases) {
    EXPECT_EQ(domain::Utf8Path(LinkProgramFor(domain::PathUtf8(running))), expected)
        << domain::PathUtf8(running);
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
