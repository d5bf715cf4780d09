// Whether the window can open on the session's display, from the environment it starts with.
#include "ui/display.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"
#include "fakes/unused_display.h"
#include "host/linux/session_daemons.h"

namespace quillbend::ui {
namespace {

namespace fs = std::filesystem;

// A Wayland socket at `path`: one a compositor listens on, or one a compositor that ended left
// behind (bound, nobody listening).
class WaylandSocket {
 public:
  WaylandSocket(const fs::path& path, bool listening) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
             (!listening || ::listen(fd_, 4) == 0);
  }
  ~WaylandSocket() { ::close(fd_); }
  WaylandSocket(const WaylandSocket&) = delete;
  WaylandSocket& operator=(const WaylandSocket&) = delete;
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_;
};

TEST(MissingDisplayTest, NamesWhatIsMissingUnlessQtDrawsElsewhere) {
  const std::string unused = fakes::UnusedDisplay();
  ASSERT_FALSE(unused.empty());
  if (!fakes::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  fakes::XvfbDisplay xvfb("320x240x24");
  ASSERT_TRUE(xvfb.Started());
  const std::string live_x = xvfb.Name();

  // The runtime folder holds a compositor's socket (wayland-0) and a dead one (wayland-9);
  // Qt's plugin folder holds its Wayland platform plugin or not.
  fakes::TempDir root;
  const fs::path runtime = root.path() / "run";
  const fs::path with_plugin = root.path() / "with" / "platforms";
  const fs::path without_plugin = root.path() / "without" / "platforms";
  fs::create_directories(runtime);
  fs::create_directories(with_plugin);
  fs::create_directories(without_plugin);
  fakes::WriteFile(with_plugin / "libqwayland-generic.so", "");
  fakes::WriteFile(with_plugin / "libqxcb.so", "");
  fakes::WriteFile(without_plugin / "libqxcb.so", "");
  WaylandSocket live(runtime / "wayland-0", true), dead(runtime / "wayland-9", false);
  ASSERT_TRUE(live.Bound() && dead.Bound());
  const std::string live_path = (runtime / "wayland-0").string();
  const std::string dead_path = (runtime / "wayland-9").string();

  struct Case {
    const char* name;
    std::optional<std::string> platform, session_type, display, wayland;
    bool plugin = true;
    bool runtime_dir = true;
    // Empty: the window can open; otherwise the texts the reason holds.
    std::vector<std::string> says = {};
  };
  const std::string no_plugin =
      "Qt's Wayland platform plugin is not installed (no libqwayland-generic.so in " +
      without_plugin.string() + ")";
  const Case cases[] = {
      {"offscreen needs no display", "offscreen", {}, {}, {}},
      {"minimal needs no display", "minimal", {}, {}, {}},
      {"no display at all",
       {},
       {},
       {},
       {},
       true,
       true,
       {"needs a display", "DISPLAY is not set", "WAYLAND_DISPLAY is not set"}},
      {"an X server that answers", {}, {}, live_x, {}},
      {"a display nobody serves",
       {},
       {},
       unused,
       {},
       true,
       true,
       {"no X server answers at DISPLAY=" + unused, "WAYLAND_DISPLAY is not set"}},
      {"a display nobody serves, X named",
       "xcb",
       {},
       unused,
       {},
       true,
       true,
       {"no X server answers at DISPLAY=" + unused}},
      {"empty texts: Qt still tries Wayland",
       "",
       "",
       "",
       "",
       true,
       true,
       {"the Wayland display WAYLAND_DISPLAY= cannot be used: WAYLAND_DISPLAY is empty",
        "DISPLAY is not set"}},
      {"a Wayland compositor that answers", {}, {}, {}, "wayland-0"},
      {"a Wayland compositor at an absolute path", {}, {}, {}, live_path},
      {"a Wayland session without WAYLAND_DISPLAY has wayland-0", {}, "wayland", {}, {}},
      {"Wayland without Qt's plugin, no X",
       {},
       {},
       {},
       "wayland-0",
       false,
       true,
       {"The window needs a display, and the Wayland display WAYLAND_DISPLAY=wayland-0 cannot "
        "be used: " +
        no_plugin + ", and DISPLAY is not set"}},
      {"Wayland without Qt's plugin, X nobody serves",
       {},
       {},
       unused,
       "wayland-0",
       false,
       true,
       {no_plugin, "no X server answers at DISPLAY=" + unused}},
      {"Wayland without Qt's plugin falls back to X", {}, {}, live_x, "wayland-0", false},
      {"a dead Wayland display, no X",
       {},
       {},
       {},
       "wayland-9",
       true,
       true,
       {"the Wayland display WAYLAND_DISPLAY=wayland-9 cannot be used: nothing answers at " +
            dead_path,
        "DISPLAY is not set"}},
      {"a Wayland display with no socket, X nobody serves",
       {},
       {},
       unused,
       "wayland-5",
       true,
       true,
       {"nothing answers at " + (runtime / "wayland-5").string(),
        "no X server answers at DISPLAY=" + unused}},
      {"a dead Wayland display falls back to X", {}, {}, live_x, "wayland-9"},
      {"a Wayland session whose wayland-0 is gone",
       {},
       "wayland",
       {},
       {},
       true,
       false,
       {"wayland-0 (WAYLAND_DISPLAY is not set) cannot be used: XDG_RUNTIME_DIR",
        "DISPLAY is not set"}},
      {"Wayland named alone: no X to fall back to",
       "wayland",
       {},
       live_x,
       "wayland-9",
       true,
       true,
       {"nothing answers at " + dead_path}},
      {"Wayland named before offscreen", "wayland;offscreen", {}, {}, "wayland-9"},
      {"X asked for under Wayland without XWayland",
       "xcb",
       {},
       {},
       "wayland-0",
       true,
       true,
       {"DISPLAY is not set", "WAYLAND_DISPLAY is wayland-0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::ScopedEnv env;
    env.Set("QT_QPA_PLATFORM", c.platform);
    env.Set("XDG_SESSION_TYPE", c.session_type);
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", c.wayland);
    env.Set("WAYLAND_SOCKET", nullptr);
    env.Set("XDG_RUNTIME_DIR",
            c.runtime_dir ? std::optional<std::string>(runtime.string()) : std::nullopt);
    const std::string missing = MissingDisplay({c.plugin ? with_plugin : without_plugin});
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
