/*
 * Tests the Linux desktop-entry registry. SplitExec and ExecProgram take an Exec line apart,
 * ParseDesktopEntry reads the [Desktop Entry] group, and XdgApplicationDirs lists the folders to
 * search. DesktopEntryRegistry joins them: it scans the folders in order and exposes each
 * application that handles both http and https as a read-only HKEY_LOCAL_MACHINE tree. That tree
 * has a RegisteredApplications value, Capabilities, URLAssociations and a shell\open\command key.
 * The fixture writes .desktop files into temporary home and system folders and rebuilds the
 * registry for each lookup.
 */
#include "infrastructure/registry/linux/desktop_entry_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Optional;

struct ExecCase {
  const char* exec;
  std::vector<std::string> args;
};

TEST(SplitExecTest, UnquotesAndDropsFieldCodes) {
  // Field codes such as %u, %U, %F, %i, %c and %k are dropped even inside an argument, %% turns
  // into %, quotes and backslash escapes are removed, and runs of spaces separate arguments; an
  // empty line gives no arguments.
  const ExecCase cases[] = {
      {"firefox %u", {"firefox"}},
      {"/usr/bin/google-chrome-stable %U", {"/usr/bin/google-chrome-stable"}},
      {"\"/opt/My Browser/browser\" --new-window %F", {"/opt/My Browser/browser", "--new-window"}},
      {"brave-browser --incognito %u %i %c %k", {"brave-browser", "--incognito"}},
      {"app --percent=100%% --url=%u", {"app", "--percent=100%", "--url="}},
      {"\"/opt/quote\\\"d/\\$bin\"", {"/opt/quote\"d/$bin"}},
      {"  spaced   out  ", {"spaced", "out"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(SplitExec(c.exec), Optional(c.args)) << c.exec;
  }
  // An unterminated quote makes the whole line unparseable rather than giving partial arguments.
  EXPECT_EQ(SplitExec("\"/opt/unterminated %u"), std::nullopt);
}

TEST(ExecProgramTest, IsTheProgramAfterAnyEnvironmentSettings) {
  struct Case {
    const char* exec;
    std::optional<std::string> program;
  };
  // A leading env or /usr/bin/env and the NAME=VALUE settings after it are skipped; with nothing
  // left, only field codes, or a line SplitExec rejects, there is no program.
  const Case cases[] = {
      {"/usr/bin/firefox %u", "/usr/bin/firefox"},
      {"env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/firefox_firefox.desktop "
       "/snap/bin/firefox %u",
       "/snap/bin/firefox"},
      {"/usr/bin/env A=1 B=2 \"/opt/My Browser/run\" %U", "/opt/My Browser/run"},
      {"env A=1", std::nullopt},
      {"%u", std::nullopt},
      {"", std::nullopt},
      {"\"broken %u", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecProgram(c.exec), c.program) << c.exec;
}

TEST(ParseDesktopEntryTest, ReadsTheDesktopEntryGroupOnly) {
  // Comment lines and a CRLF line ending are tolerated, spaces around '=' are trimmed, \s becomes
  // a space, localized keys such as Name[de] are ignored, and the trailing ';' of MimeType yields
  // no empty type.
  const char* text =
      "# a comment\n"
      "[Desktop Entry]\r\n"
      "Type = Application\n"
      "Name=Web\\sBrowser\n"
      "Name[de]=Netzbrowser\n"
      "Exec=\"/opt/web browser/bin\" %u\n"
      "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
      "NoDisplay=true\n"
      "\n"
      "[Desktop Action new-window]\n"
      "Name=New Window\n"
      "Exec=other --new-window\n"
      "Hidden=true\n";
  auto entry = ParseDesktopEntry(text);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->type, "Application");
  EXPECT_EQ(entry->name, "Web Browser");
  EXPECT_EQ(entry->exec, "\"/opt/web browser/bin\" %u");
  EXPECT_THAT(entry->mime_types,
              ElementsAre("text/html", "x-scheme-handler/http", "x-scheme-handler/https"));
  // Hidden=true sits in the action group, so it must not reach the entry, and NoDisplay does not
  // count as hidden.
  EXPECT_FALSE(entry->hidden);

  // Without a [Desktop Entry] group there is no entry at all.
  EXPECT_EQ(ParseDesktopEntry("[Other Group]\nName=x\n"), std::nullopt);
  EXPECT_TRUE(ParseDesktopEntry("[Desktop Entry]\nHidden=true\n")->hidden);
}

// Given application folders laid out as on a desktop, we should present each https handler as a
// registered application with its association and open command.
class DesktopEntryRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = root_.path() / "home" / "applications";
    system_ = root_.path() / "usr" / "applications";
    fs::create_directories(home_);
    fs::create_directories(system_);
  }

  static void Write(const fs::path& path, const std::string& name, const std::string& exec,
                    const std::string& mime, const std::string& extra = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                        << "\nMimeType=" << mime << "\n"
                        << extra;
  }

  // Builds a fresh registry on every call, searching home_ before system_; the missing folder
  // checks that a nonexistent directory does not stop the scan.
  std::unique_ptr<IRegistryKey> Machine() {
    return DesktopEntryRegistry({home_, system_, root_.path() / "missing"})
        .OpenBaseKey(RegistryHive::LocalMachine);
  }

  // Gives nullopt whether the key or the value is absent, so a test can compare one optional for
  // both cases.
  std::optional<std::string> Text(const std::string& path, const std::string& value = "") {
    auto key = Machine()->OpenSubKey(path);
    if (!key) return std::nullopt;
    auto v = key->GetValue(value);
    if (!v) return std::nullopt;
    return v->text;
  }

  fakes::TempDir root_;
  fs::path home_, system_;
};

constexpr const char* kHttps = "x-scheme-handler/http;x-scheme-handler/https;";

TEST_F(DesktopEntryRegistryTest, PresentsAnHttpsHandlerAsARegisteredApplication) {
  Write(system_ / "firefox.desktop", "Firefox Web Browser", "/usr/lib/firefox/firefox %u", kHttps);

  auto apps = Machine()->OpenSubKey("SOFTWARE\\RegisteredApplications");
  ASSERT_NE(apps, nullptr);
  EXPECT_THAT(apps->GetValueNames(), ElementsAre("firefox.desktop"));
  const std::string caps = "SOFTWARE\\Clients\\StartMenuInternet\\firefox.desktop\\Capabilities";
  EXPECT_EQ(apps->GetValue("firefox.desktop"), RegistryValue::String(caps));
  EXPECT_EQ(Text(caps, "ApplicationName"), "Firefox Web Browser");
  EXPECT_EQ(Text(caps + "\\URLAssociations", "https"), "firefox.desktop");
  EXPECT_EQ(Text(caps + "\\URLAssociations", "http"), "firefox.desktop");
  // The open command keeps only the quoted program, dropping its arguments and the %u field code.
  EXPECT_EQ(Text("SOFTWARE\\Classes\\firefox.desktop\\shell\\open\\command"),
            "\"/usr/lib/firefox/firefox\"");
}

// home_ is searched first, so its chromium.desktop wins; a Hidden entry in home_ removes
// brave.desktop even though system_ has a visible one; vendor/vivaldi.desktop becomes the ID
// vendor-vivaldi.desktop, and NoDisplay does not exclude it.
TEST_F(DesktopEntryRegistryTest, TheFirstEntryOfADesktopIdWinsAndHiddenOnesHideIt) {
  Write(home_ / "chromium.desktop", "My Chromium", "/home/me/chromium %U", kHttps);
  Write(system_ / "chromium.desktop", "Chromium", "/usr/bin/chromium %U", kHttps);
  Write(home_ / "brave.desktop", "Brave", "brave %u", kHttps, "Hidden=true\n");
  Write(system_ / "brave.desktop", "Brave", "/usr/bin/brave %u", kHttps);
  Write(system_ / "vendor" / "vivaldi.desktop", "Vivaldi", "vivaldi %U", kHttps,
        "NoDisplay=true\n");

  auto apps = Machine()->OpenSubKey("SOFTWARE\\RegisteredApplications");
  ASSERT_NE(apps, nullptr);
  EXPECT_THAT(apps->GetValueNames(), ElementsAre("chromium.desktop", "vendor-vivaldi.desktop"));
  EXPECT_EQ(Text("SOFTWARE\\Classes\\chromium.desktop\\shell\\open\\command"),
            "\"/home/me/chromium\"");
  EXPECT_EQ(Text("SOFTWARE\\Classes\\vendor-vivaldi.desktop\\shell\\open\\command"), "\"vivaldi\"");
  EXPECT_EQ(Machine()->OpenSubKey("SOFTWARE\\Classes\\brave.desktop"), nullptr);
}

// Each of these entries fails a requirement: http without https, only mailto, Type=Link (also with
// an empty Exec) written after Type=Application, an unterminated quote, an empty Exec, and a file
// not ending in .desktop; only second.desktop qualifies.
TEST_F(DesktopEntryRegistryTest, LeavesOutWhatIsNoHttpsApplication) {
  Write(system_ / "http-only.desktop", "Old Viewer", "viewer %u", "x-scheme-handler/http;");
  Write(system_ / "mail.desktop", "Mail", "mail %u", "x-scheme-handler/mailto;");
  Write(system_ / "link.desktop", "Link", "", kHttps, "Type=Link\n");
  Write(system_ / "broken.desktop", "Broken", "\"/opt/broken %u", kHttps);
  Write(system_ / "noexec.desktop", "No Exec", "", kHttps);
  Write(system_ / "readme.txt", "Text", "text %u", kHttps);
  Write(system_ / "second.desktop", "Old Viewer 2", "viewer2 %u", kHttps);
  // The program's own entry, even one that starts another copy from a browser-like folder.
  Write(home_ / "quillbend.desktop", "Quillbend", "/opt/chrome-tools/quillbend %u", kHttps);

  auto apps = Machine()->OpenSubKey("SOFTWARE\\RegisteredApplications");
  ASSERT_NE(apps, nullptr);
  EXPECT_THAT(apps->GetValueNames(), ElementsAre("second.desktop"));
  EXPECT_EQ(Text("SOFTWARE\\Classes\\second.desktop\\shell\\open\\command"), "\"viewer2\"");
}

// Entries are keyed by desktop ID, not by Name, so two "Browser" entries both appear, in the order
// their folders are searched.
TEST_F(DesktopEntryRegistryTest, EntriesWithTheSameNameAreEachRegistered) {
  Write(home_ / "org.example.Browser.desktop", "Browser", "/usr/bin/flatpak run org.example %u",
        kHttps);
  Write(system_ / "browser.desktop", "Browser", "/usr/bin/browser %u", kHttps);

  auto apps = Machine()->OpenSubKey("SOFTWARE\\RegisteredApplications");
  ASSERT_NE(apps, nullptr);
  EXPECT_THAT(apps->GetValueNames(), ElementsAre("org.example.Browser.desktop", "browser.desktop"));
  // For a flatpak launcher only /usr/bin/flatpak survives as the command; the run arguments are
  // not kept.
  EXPECT_EQ(Text("SOFTWARE\\Classes\\org.example.Browser.desktop\\shell\\open\\command"),
            "\"/usr/bin/flatpak\"");
  EXPECT_EQ(Text("SOFTWARE\\Classes\\browser.desktop\\shell\\open\\command"),
            "\"/usr/bin/browser\"");
}

// With no qualifying entry the RegisteredApplications key itself does not exist, and the machine
// key reports that it is not writable.
TEST_F(DesktopEntryRegistryTest, NoEntriesMeansNoRegisteredApplications) {
  EXPECT_EQ(Machine()->OpenSubKey("SOFTWARE\\RegisteredApplications"), nullptr);
  EXPECT_FALSE(Machine()->IsWritable());
}

// The folders are read when a key is opened rather than once at construction, so a file written
// later shows up in the same registry object.
TEST_F(DesktopEntryRegistryTest, SeesEntriesInstalledAfterItWasCreated) {
  DesktopEntryRegistry registry({home_, system_});
  EXPECT_EQ(registry.OpenBaseKey(RegistryHive::LocalMachine)
                ->OpenSubKey("SOFTWARE\\RegisteredApplications"),
            nullptr);
  Write(home_ / "new.desktop", "New Browser", "new-browser %u", kHttps);
  EXPECT_NE(registry.OpenBaseKey(RegistryHive::LocalMachine)
                ->OpenSubKey("SOFTWARE\\RegisteredApplications"),
            nullptr);
}

TEST(XdgApplicationDirsTest, FollowsTheDataHomeThenEachDataDir) {
  struct Case {
    const char* home;
    const char* data_home;
    const char* data_dirs;
    std::vector<fs::path> expected;
  };
  // XDG_DATA_HOME defaults to $HOME/.local/share and XDG_DATA_DIRS to /usr/local/share:/usr/share;
  // an empty value counts as unset, empty entries between colons are skipped, and relative paths
  // are dropped without falling back to the default.
  const Case cases[] = {
      {"/h", "/data", "/a:/b/", {"/data/applications", "/a/applications", "/b/applications"}},
      {"/h",
       nullptr,
       nullptr,
       {"/h/.local/share/applications", "/usr/local/share/applications",
        "/usr/share/applications"}},
      {"/h", "", "::/only", {"/h/.local/share/applications", "/only/applications"}},
      {"/h", "relative", "also/relative:/ok", {"/ok/applications"}},
  };
  for (const auto& c : cases) {
    fakes::ScopedEnv env;
    env.Set("HOME", c.home);
    env.Set("XDG_DATA_HOME", c.data_home);
    env.Set("XDG_DATA_DIRS", c.data_dirs);
    auto dirs = XdgApplicationDirs();
    std::vector<fs::path> normal;
    // Both sides are lexically normalized, so trailing slashes such as /b/ and the way paths are
    // joined do not affect the comparison.
    for (const auto& d : dirs) normal.push_back(d.lexically_normal());
    std::vector<fs::path> expected;
    for (const auto& d : c.expected) expected.push_back(d.lexically_normal());
    EXPECT_EQ(normal, expected) << (c.data_home ? c.data_home : "(unset)");
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
