// Whether the window can open on the session's display, from the environment it starts with.
#include "ui/display.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/scoped_env.h"
#include "fakes/unused_display.h"

namespace quillbend::ui {
namespace {

TEST(MissingDisplayTest, NamesWhatIsMissingUnlessQtDrawsElsewhere) {
  const std::string unused = fakes::UnusedDisplay();
  ASSERT_FALSE(unused.empty());
  struct Case {
    const char* name;
    std::optional<std::string> platform, display, wayland;
    // Empty: the window can open; otherwise the texts the reason holds.
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"offscreen needs no display", "offscreen", std::nullopt, std::nullopt, {}},
      {"minimal needs no display", "minimal", std::nullopt, std::nullopt, {}},
      {"no display at all",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"needs a display", "DISPLAY is not set", "WAYLAND_DISPLAY is not set"}},
      {"empty texts are no display",
       "",
       "",
       "",
       {"needs a display", "DISPLAY is not set", "WAYLAND_DISPLAY is not set"}},
      {"a Wayland session lets Qt choose", std::nullopt, std::nullopt, "wayland-0", {}},
      {"X asked for under Wayland without XWayland",
       "xcb",
       std::nullopt,
       "wayland-0",
       {"DISPLAY is not set", "WAYLAND_DISPLAY is wayland-0"}},
      {"a display nobody serves",
       std::nullopt,
       unused,
       std::nullopt,
       {"no X server answers at DISPLAY=" + unused, "WAYLAND_DISPLAY is not set"}},
      {"a display nobody serves, X named",
       "xcb",
       unused,
       std::nullopt,
       {"no X server answers at DISPLAY=" + unused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedEnv env;
    env.Set("QT_QPA_PLATFORM", c.platform);
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    const std::string missing = MissingDisplay();
    if (c.says.empty()) {
      EXPECT_EQ(missing, "");
    } else {
      for (const std::string& text : c.says)
        EXPECT_NE(missing.find(text), std::string::npos) << missing;
    }
  }
}

}  // namespace
}  // namespace quillbend::ui
