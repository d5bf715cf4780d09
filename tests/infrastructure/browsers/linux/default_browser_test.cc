// Registering must leave the browser that opens web links as it was, whatever gives the default:
// the answers of the desktop's own tools (gio, as GLib answers, and xdg-mime) are compared
// before and after, in one table of desktop configurations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"
#include "infrastructure/browsers/linux/desktop_tools_fixture.h"
#include "infrastructure/browsers/linux/glib_defaults.h"
#include "infrastructure/browsers/linux/mime_defaults.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using fakes::ScopedEnv;
using fakes::TempDir;
using fakes::WriteFile;
using ::testing::Contains;
using ::testing::Not;

constexpr char kOwnId[] = "quillbend.desktop";
constexpr char kHttps[] = "x-scheme-handler/https";
const char* const kSchemes[] = {"http", "https"};

std::string Browser(const std::string& name, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name +
         "\nExec=/bin/true %u\n"
         "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n" +
         extra;
}

std::string Defaults(const std::string& id) {
  return "[Default Applications]\nx-scheme-handler/http=" + id + "\nx-scheme-handler/https=" + id +
         "\n";
}

struct Configuration {
  const char* name;
  // Below the test's folder: config (XDG_CONFIG_HOME), etc-xdg (XDG_CONFIG_DIRS), data
  // (XDG_DATA_HOME) and system (XDG_DATA_DIRS).
  std::map<std::string, std::string> files;
  const char* desktop = nullptr;  // XDG_CURRENT_DESKTOP
  // Installed in system/applications, whose cache update-desktop-database then writes.
  std::vector<std::string> browsers = {"a-firefox", "z-chromium"};
};

const Configuration kConfigurations[] = {
    {"SystemDefaultsList",
     {{"system/applications/defaults.list", Defaults("z-chromium.desktop;")}}},
    {"UsersCopyWithoutMimeTypeMasksTheSystemEntry",
     {{"data/applications/a-firefox.desktop",
       "[Desktop Entry]\nType=Application\nName=Firefox\nExec=/bin/true %u\nNoDisplay=false\n"}}},
    {"TryExecProgramNotInstalled",
     {{"system/applications/a-firefox.desktop",
       Browser("Firefox", "TryExec=quillbend-test-no-such-browser\n")}}},
    {"AddedAssociationOfABrowserWhoseProgramIsGone",
     {{"data/applications/oldbrowser.desktop",
       "[Desktop Entry]\nType=Application\nName=Old\nExec=/opt/oldbrowser/oldbrowser %u\n"
       "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n"},
      {"config/mimeapps.list",
       "[Added Associations]\nx-scheme-handler/http=oldbrowser.desktop;\n"
       "x-scheme-handler/https=oldbrowser.desktop;\n"}},
     nullptr,
     {"firefox-esr"}},
    {"CrLfListWithBlanksRoundTheEqualsSign",
     {{"config/mimeapps.list",
       "[Default Applications]\r\nx-scheme-handler/https = gone.desktop;\r\n"}}},
    {"SystemCache", {}},
    {"AdministratorsList", {{"etc-xdg/mimeapps.list", Defaults("z-chromium.desktop;")}}},
    {"DistributionsList", {{"system/applications/mimeapps.list", Defaults("z-chromium.desktop;")}}},
    {"DesktopsOwnList",
     {{"config/gnome-mimeapps.list", Defaults("z-chromium.desktop;")},
      {"config/mimeapps.list", Defaults("a-firefox.desktop;")}},
     "ubuntu:GNOME"},
    {"UsersOwnDefault", {{"config/mimeapps.list", Defaults("z-chromium.desktop;")}}},
    {"UsersAddedAssociation",
     {{"config/mimeapps.list",
       "[Added Associations]\nx-scheme-handler/http=z-chromium.desktop;\n"
       "x-scheme-handler/https=z-chromium.desktop;\n"}}},
};

// Each configuration on a desktop of its own (see DesktopToolsFixture).
class DefaultBrowserTableTest : public ::testing::TestWithParam<Configuration>,
                                protected DesktopToolsFixture {
 protected:
  void SetUp() override {
    for (const char* tool : {"gio", "xdg-mime", "update-desktop-database"}) {
      if (!fs::exists(fs::path("/usr/bin") / tool)) GTEST_SKIP() << tool << " is not installed";
    }
    env_.Set("XDG_CURRENT_DESKTOP", GetParam().desktop);
    for (const std::string& name : GetParam().browsers) {
      WriteFile(SystemApps() / (name + ".desktop"), Browser(name));
    }
    for (const auto& [file, text] : GetParam().files) WriteFile(root_.path() / file, text);
    fs::create_directories(root_.path() / "data" / "applications");
    ASSERT_TRUE(Tool("update-desktop-database", {SystemApps().string()}).Success);
  }

  AssociationDirs Dirs() const {
    return AssociationDirs::FromEnvironment(root_.path() / "config",
                                            root_.path() / "data" / "applications");
  }

  // gio's default for the type; empty when it has none.
  static std::string GioDefault(const std::string& type) {
    const Proc::Result result = Tool("gio", {"mime", type});
    if (result.OutputLines.empty() || result.OutputLines.front().starts_with("No default")) {
      return "";
    }
    const std::string& line = result.OutputLines.front();
    return line.substr(line.rfind(' ') + 1);
  }
  static std::string XdgMimeDefault(const std::string& type) {
    const Proc::Result result = Tool("xdg-mime", {"query", "default", type});
    return result.OutputLines.empty() ? "" : result.OutputLines.front();
  }
  static std::string Gio(const std::string& scheme) {
    return GioDefault("x-scheme-handler/" + scheme);
  }
  static std::string XdgMime(const std::string& scheme) {
    return XdgMimeDefault("x-scheme-handler/" + scheme);
  }

  struct Answers {
    std::map<std::string, std::string> gio;
    std::map<std::string, std::string> xdg_mime;
    bool operator==(const Answers&) const = default;
    friend void PrintTo(const Answers& answers, std::ostream* out) {
      *out << "gio " << ::testing::PrintToString(answers.gio) << ", xdg-mime "
           << ::testing::PrintToString(answers.xdg_mime);
    }
  };
  static Answers Ask() {
    Answers answers;
    for (const char* scheme : kSchemes) {
      answers.gio[scheme] = Gio(scheme);
      answers.xdg_mime[scheme] = XdgMime(scheme);
    }
    return answers;
  }
};

void PrintTo(const Configuration& configuration, std::ostream* out) { *out << configuration.name; }

// Given a configuration, registering should keep the browser gio opens http and https links
// with, make xdg-mime name the same one, and still offer the program as a browser; unregistering
// should change none of it.
TEST_P(DefaultBrowserTableTest, RegisteringKeepsTheBrowserThatOpensWebLinks) {
  const Answers before = Ask();
  for (const char* scheme : kSchemes) {
    ASSERT_NE(before.gio.at(scheme), "") << scheme;
    ASSERT_NE(before.gio.at(scheme), kOwnId) << scheme;
  }
  auto writer = Writer();

  ASSERT_TRUE(writer->RegisterAsync());

  const Answers registered = Ask();
  EXPECT_EQ(registered.gio, before.gio);
  EXPECT_EQ(registered.xdg_mime, before.gio) << "xdg-mime names what gio names";
  EXPECT_THAT(registered.xdg_mime, Not(Contains(::testing::Pair(::testing::_, kOwnId))));
  EXPECT_EQ(XdgMime("quillbend"), kOwnId);
  EXPECT_THAT(Tool("gio", {"mime", "x-scheme-handler/https"}).OutputLines, Contains(kOwnId))
      << "offered among the browsers";

  ASSERT_TRUE(writer->UnregisterAsync());
  EXPECT_EQ(Ask(), registered);
  EXPECT_THAT(logs_.Lines(), ::testing::IsEmpty());
}

// Given a configuration, the program's lookup, with GLib and without it (as where libgio is not
// installed), should name the browser gio names.
TEST_P(DefaultBrowserTableTest, TheLookupNamesTheBrowserGioNames) {
  const AssociationDirs dirs = Dirs();
  std::map<std::string, std::string> gio;
  for (const char* scheme : kSchemes) {
    gio[scheme] = Gio(scheme);
    EXPECT_EQ(DefaultApplicationNow(dirs, scheme, DefaultLookup::kOwn).value_or(""), gio[scheme])
        << scheme;
  }
  // GLib reads the environment once per process: it answers for this configuration when the
  // case runs in a process of its own, as ctest runs it.
  if (!GlibReads(dirs)) {
    GTEST_SKIP() << "GLib's half: libgio is missing, or this process's GLib was set up for an "
                    "earlier case's folders";
  }
  for (const char* scheme : kSchemes) {
    EXPECT_EQ(GlibDefaultApplication("x-scheme-handler/" + std::string(scheme)).value_or(""),
              gio[scheme])
        << scheme << ": GLib's answer";
  }
}

INSTANTIATE_TEST_SUITE_P(Configurations, DefaultBrowserTableTest,
                         ::testing::ValuesIn(kConfigurations),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Given applications of the user's own for other types and for web pages, beside the system's,
// registering and unregistering should leave the application the desktop's tools name for each
// of those types as it was.
class OtherTypesTest : public DefaultBrowserTableTest {};

TEST_P(OtherTypesTest, RegisteringLeavesEveryOtherTypeAsItWas) {
  const auto answers = [] {
    std::map<std::string, std::string> named;
    for (const char* type : {"image/png", "text/plain", "text/html", "application/pdf"}) {
      named[std::string("gio ") + type] = GioDefault(type);
      named[std::string("xdg-mime ") + type] = XdgMimeDefault(type);
    }
    return named;
  };
  const auto before = answers();
  ASSERT_EQ(before.at("gio image/png"), "viewer.desktop");
  auto writer = Writer();

  ASSERT_TRUE(writer->RegisterAsync());
  EXPECT_EQ(answers(), before);

  ASSERT_TRUE(writer->UnregisterAsync());
  EXPECT_EQ(answers(), before);
  EXPECT_THAT(logs_.Lines(), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(UsersOwnEntries, OtherTypesTest,
                         ::testing::Values(Configuration{
                             "UsersOwnEntries",
                             {{"system/applications/viewer.desktop",
                               "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %f\n"
                               "MimeType=image/png;text/plain;application/pdf;\n"},
                              {"data/applications/editor.desktop",
                               "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true %f\n"
                               "MimeType=image/png;text/plain;\n"},
                              {"data/applications/my-browser.desktop", Browser("Mine")}}}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Polls `condition` for at most 30 s; its last answer.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Given a long-lived process that asked GLib before, the answer should follow the user's list as
// it is when asked again: right after it changed (when GLib may not have heard of the change
// yet), and GLib's own answer once GLib has.
TEST(GlibDefaultsTest, TheAnswerFollowsTheFilesAsTheyAreWhenAsked) {
  TempDir root;
  ScopedEnv env;
  env.Set("XDG_CONFIG_HOME", (root.path() / "config").string());
  env.Set("XDG_CONFIG_DIRS", (root.path() / "etc-xdg").string());
  env.Set("XDG_DATA_HOME", (root.path() / "data").string());
  env.Set("XDG_DATA_DIRS", (root.path() / "system").string());
  env.Set("XDG_CURRENT_DESKTOP", nullptr);
  const fs::path system = root.path() / "system" / "applications";
  for (const char* name : {"a-firefox", "z-chromium"}) {
    WriteFile(system / (std::string(name) + ".desktop"), Browser(name));
  }
  WriteFile(system / "mimeinfo.cache",
            "[MIME Cache]\nx-scheme-handler/https=a-firefox.desktop;z-chromium.desktop;\n");
  const AssociationDirs dirs = AssociationDirs::FromEnvironment(
      root.path() / "config", root.path() / "data" / "applications");
  if (!GlibReads(dirs)) GTEST_SKIP() << "GLib is missing or was set up for another environment";
  const auto glib_names = [&](const std::string& id) {
    return Eventually([&] { return GlibDefaultApplication(kHttps) == id; });
  };
  ASSERT_TRUE(glib_names("a-firefox.desktop"));

  const fs::path list = root.path() / "config" / "mimeapps.list";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    WriteFile(list, "[Default Applications]\nx-scheme-handler/https=z-chromium.desktop;\n");
    EXPECT_EQ(DefaultApplicationNow(dirs, "https"), "z-chromium.desktop");
    EXPECT_TRUE(glib_names("z-chromium.desktop"));
    fs::remove(list);
    EXPECT_EQ(DefaultApplicationNow(dirs, "https"), "a-firefox.desktop");
    EXPECT_TRUE(glib_names("a-firefox.desktop"));
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
