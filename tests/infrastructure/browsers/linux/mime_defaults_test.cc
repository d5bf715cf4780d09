#include "infrastructure/browsers/linux/mime_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/proc.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using fakes::ScopedEnv;
using fakes::TempDir;
using fakes::WriteFile;

constexpr char kHttps[] = "x-scheme-handler/https";

std::string Entry(const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/true %u\n"
         "MimeType=x-scheme-handler/https;\n" +
         extra;
}

std::string Group(const std::string& group, const std::string& ids) {
  return "[" + group + "]\nx-scheme-handler/https=" + ids + "\n";
}

// Given three browsers installed for everyone (the desktop's cache lists them a, b, c) and the
// association files of each case, we should find the default GLib's gio finds.
TEST(MimeDefaultsTest, TheDefaultIsFoundInTheDesktopsOrder) {
  const std::string cache = "system/applications/mimeinfo.cache";
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // below the test's folder
    std::string found;                         // empty: none
    std::string from;
    const char* desktops = nullptr;
  };
  const Case cases[] = {
      {"the cache's first", {}, "a.desktop", cache},
      {"a system list's default before the cache",
       {{"system/applications/mimeapps.list", Group("Default Applications", "c.desktop;")}},
       "c.desktop",
       "system/applications/mimeapps.list"},
      {"the administrator's list before the distribution's",
       {{"etc/mimeapps.list", Group("Default Applications", "b.desktop;")},
        {"system/applications/mimeapps.list", Group("Default Applications", "c.desktop;")}},
       "b.desktop",
       "etc/mimeapps.list"},
      {"the desktop's own list before the user's",
       {{"config/gnome-mimeapps.list", Group("Default Applications", "c.desktop;")},
        {"config/mimeapps.list", Group("Default Applications", "b.desktop;")}},
       "c.desktop",
       "config/gnome-mimeapps.list",
       "ubuntu:GNOME"},
      {"an id not installed is passed",
       {{"config/mimeapps.list", Group("Default Applications", "gone.desktop;b.desktop;")}},
       "b.desktop",
       "config/mimeapps.list"},
      {"a hidden entry, which the desktop's tools still start",
       {{"data/applications/c.desktop", Entry("Hidden=true\n")},
        {"etc/mimeapps.list", Group("Default Applications", "c.desktop;b.desktop;")}},
       "c.desktop",
       "etc/mimeapps.list"},
      {"the user's added association before the cache",
       {{"config/mimeapps.list", Group("Added Associations", "c.desktop;")}},
       "c.desktop",
       "config/mimeapps.list"},
      {"an association the user removed",
       {{"config/mimeapps.list", Group("Removed Associations", "a.desktop;")}},
       "b.desktop",
       cache},
      {"a removal, which leaves its own folder's cache",
       {{"system/applications/mimeapps.list", Group("Removed Associations", "a.desktop;")}},
       "a.desktop",
       cache},
      {"nothing installed", {{cache, Group("MIME Cache", "gone.desktop;")}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", (root.path() / "config").string());
    env.Set("XDG_CONFIG_DIRS", (root.path() / "etc").string());
    env.Set("XDG_DATA_HOME", (root.path() / "data").string());
    env.Set("XDG_DATA_DIRS", (root.path() / "system").string());
    env.Set("XDG_CURRENT_DESKTOP", c.desktops);
    env.UntranslatedMessages();
    const fs::path system = root.path() / "system" / "applications";
    for (const char* id : {"a.desktop", "b.desktop", "c.desktop"}) WriteFile(system / id, Entry());
    ASSERT_TRUE(Proc::Run("/usr/bin/update-desktop-database", {QuoteArgument(system.string())},
                          /*capture=*/true, /*shell_execute=*/false)
                    .Success);
    fs::create_directories(root.path() / "data" / "applications");
    for (const auto& [file, text] : c.files) WriteFile(root.path() / file, text);

    const auto found =
        FindDefaultApplication(AssociationDirs::FromEnvironment(
                                   root.path() / "config", root.path() / "data" / "applications"),
                               kHttps);

    if (c.found.empty()) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->Id, c.found);
      EXPECT_EQ(found->File, root.path() / c.from);
    }
    const Proc::Result gio = Proc::Run("/usr/bin/gio", {"mime", kHttps}, /*capture=*/true,
                                       /*shell_execute=*/false);
    ASSERT_FALSE(gio.OutputLines.empty());
    EXPECT_EQ(gio.OutputLines.front(),
              c.found.empty() ? "No default applications for “x-scheme-handler/https”"
                              : "Default application for “x-scheme-handler/https”: " + c.found);
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
