// The system sync on a Linux desktop as the window's start runs it, then clicked links: two
// stub browsers installed as desktop entries are found, stored with their types, profiles and
// manifests, given the catch-all rule and the sample filters; the program then routes links
// with them. Each window runs on a display of the test's own and is closed once its start-up
// sync has ended.
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "build_config.h"
#include "e2e/linux/e2e_fixture.h"
#include "e2e/linux/window_session.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;
using domain::BrowserType;

constexpr char kManifest[] = "com.harrowmint.quillbend.extension.json";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Given a desktop that lists only the test's own applications and opens URIs with a stub
// opener, we should see what one start of the window stores and what links do afterwards.
class SystemSyncE2eTest : public WindowE2eTest {
 protected:
  SystemSyncE2eTest() {
    // A GNOME desktop whose default-apps settings are a stub that notes each start.
    const fs::path bin = root_.path() / "bin";
    fs::create_directories(bin);
    WriteFile(bin / "gnome-control-center",
              "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + SettingsStarts().string() + "'\nexit 0\n");
    ::chmod((bin / "gnome-control-center").c_str(), 0755);
    env_["PATH"] = bin.string() + ":" + env_["PATH"];
    env_["XDG_CURRENT_DESKTOP"] = "GNOME";
  }

  // The arguments of each start of the desktop's default-apps settings, one line each.
  fs::path SettingsStarts() const { return root_.path() / "settings-started"; }
  fs::path Applications() const { return root_.path() / "data" / "applications"; }
  fs::path MimeApps() const { return root_.path() / "config" / "mimeapps.list"; }

  // The program started as the desktop starts the window, closed once its sync has ended.
  RunResult StartWindow(const std::vector<std::string>& args = {"--ui"}) { return RunWindow(args); }

  // Places the built program and the window program beside it in `folder` (linked where the
  // file system allows) and makes the window starts run that copy; its path.
  fs::path PlaceProgram(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path built = QuillbendProgram();
    for (const fs::path& name : {built.filename(), fs::path(build::kWindowProgramFileName)}) {
      std::error_code error;
      fs::create_hard_link(built.parent_path() / name, folder / name, error);
      if (error) fs::copy_file(built.parent_path() / name, folder / name);
    }
    program_path_ = (folder / built.filename()).string();
    return program_path_;
  }

  // The program the desktop entry starts, followed through the link beside it.
  std::string RegisteredProgram() const {
    const auto entry =
        infrastructure::ParseDesktopEntry(ReadFile(Applications() / "quillbend.desktop"));
    if (!entry) return "";
    const std::string program = infrastructure::ExecProgram(entry->exec).value_or("");
    if (program == (Applications() / "quillbend").string()) {
      return fs::read_symlink(Applications() / "quillbend").string();
    }
    return program;
  }

  // What the desktop's tools name for `type`: gio's default, then xdg-mime's, on a desktop
  // xdg-utils do not know.
  std::vector<std::string> Defaults(const std::string& type) const {
    std::map<std::string, std::string> generic = env_;
    generic.erase("XDG_CURRENT_DESKTOP");
    const std::string gio = RunProgram("/usr/bin/gio", {"mime", type}, generic).out;
    return {Lines(gio).empty() ? "" : Lines(gio)[0].substr(Lines(gio)[0].rfind(' ') + 1),
            RunProgram("/usr/bin/xdg-mime", {"query", "default", type}, generic).out};
  }
};

// Window starts from a copy of the program in a folder named as the parameter.
class RegisteredFolderE2eTest : public SystemSyncE2eTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_F(SystemSyncE2eTest, WindowStartStoresTheMachineThenLinksAreRoutedAndUnwrapped) {
  const fs::path chromium = InstallStub("a-chromium.desktop", "chromium");
  const fs::path firefox = InstallStub("b-firefox.desktop", "firefox");
  WriteFile(root_.path() / "config" / "chromium" / "Local State",
            R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})");

  const RunResult window = StartWindow({});
  EXPECT_NE(window.err.find("The system sync is done"), std::string::npos) << window.err;
  EXPECT_EQ(window.out, "");
  EXPECT_EQ(LogText().find("[ERR]"), std::string::npos) << LogText();

  std::vector<std::pair<std::string, BrowserType>> stored;
  for (const auto& b : Repo()->GetBrowsers()) stored.emplace_back(b->Command(), b->Type());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], std::make_pair((chromium / "stub-browser").string(), BrowserType::Chromium));
  EXPECT_EQ(stored[1], std::make_pair((firefox / "stub-browser").string(), BrowserType::Firefox));
  const std::string chromium_id = Repo()->GetBrowsers()[0]->Id();

  const auto profiles = Repo()->GetProfiles();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]->Id(), chromium_id + "-Default");
  EXPECT_EQ(profiles[0]->CosmeticName(), "Person 1");

  // Each family's manifest names the program as it runs and lets in only the companion.
  const std::string program = fs::canonical(QuillbendProgram()).string();
  const std::string chromium_manifest =
      ReadFile(root_.path() / "config/chromium/NativeMessagingHosts" / kManifest);
  const std::string firefox_manifest =
      ReadFile(Home() / ".mozilla/native-messaging-hosts" / kManifest);
  for (const std::string* manifest : {&chromium_manifest, &firefox_manifest}) {
    EXPECT_NE(manifest->find("\"path\": \"" + program + "\""), std::string::npos) << *manifest;
  }
  EXPECT_NE(chromium_manifest.find("\"allowed_origins\""), std::string::npos) << chromium_manifest;
  EXPECT_NE(firefox_manifest.find("\"allowed_extensions\""), std::string::npos) << firefox_manifest;

  const auto rules = Repo()->GetRules();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->Pattern(), ".*");
  EXPECT_EQ(rules[0]->GetPatternType(), domain::PatternType::Regex());
  EXPECT_EQ(rules[0]->BrowserId(), chromium_id);
  const auto filters = Repo()->GetFilters();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0]->Name(), "Microsoft Teams");
  EXPECT_EQ(filters[1]->Name(), "Outlook");

  // The first start registered the program and opened the default-apps settings.
  EXPECT_EQ(ReadFile(SettingsStarts()), "default-apps\n");
  EXPECT_TRUE(fs::exists(Applications() / "quillbend.desktop"));
  EXPECT_TRUE(Repo()->GetConfig("LastAskedToBeDefaultBrowser").has_value());

  const std::string wrapped =
      "https://statics.teams.cdn.office.net/evergreen-assets/safelinks/1/atp-safelinks.html"
      "?url=https%3A%2F%2Fexample.com%2Fdoc%3Fid%3D7&locale=en-gb";
  const RunResult links = Run({"https://example.org/", wrapped});

  EXPECT_EQ(links.status, 0) << links.err;
  EXPECT_EQ(Lines(ReadFile(chromium / "launches")),
            (std::vector<std::string>{"--profile-directory=Default|https://example.org/",
                                      "--profile-directory=Default|https://example.com/doc?id=7"}));
  EXPECT_FALSE(fs::exists(firefox / "launches"));
}

// Given a fresh desktop, the first window start should register the program with it so that
// the desktop's own tools hand quillbend:// links to the program, which routes them, wherever
// the program lies.
TEST_P(RegisteredFolderE2eTest, FirstWindowStartRegistersWithTheDesktopAndItsLinksComeBack) {
  const fs::path chromium = InstallStub("a-chromium.desktop", "chromium");
  const fs::path program = PlaceProgram(root_.path() / GetParam());

  StartWindow();

  EXPECT_EQ(ReadFile(SettingsStarts()), "default-apps\n");
  const auto entry =
      infrastructure::ParseDesktopEntry(ReadFile(Applications() / "quillbend.desktop"));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "Quillbend");
  EXPECT_EQ(RegisteredProgram(), program.string());
  EXPECT_EQ(entry->mime_types,
            (std::vector<std::string>{"x-scheme-handler/http", "x-scheme-handler/https",
                                      "x-scheme-handler/quillbend"}));
  EXPECT_EQ(ReadFile(MimeApps()),
            "[Default Applications]\n"
            "x-scheme-handler/quillbend=quillbend.desktop;\n"
            "\n"
            "[Added Associations]\n"
            "x-scheme-handler/http=quillbend.desktop;\n"
            "x-scheme-handler/https=quillbend.desktop;\n");
  // Registering is not choosing: the program itself is no browser the sync stores.
  ASSERT_EQ(Repo()->GetBrowsers().size(), 1u);
  EXPECT_EQ(Repo()->GetBrowsers()[0]->Command(), (chromium / "stub-browser").string());

  // xdg-utils on a desktop it does not know (it then reads the files itself), and on GNOME
  // (it hands the link to GLib's gio).
  std::map<std::string, std::string> generic = env_;
  generic.erase("XDG_CURRENT_DESKTOP");
  const RunResult query =
      RunProgram("/usr/bin/xdg-mime", {"query", "default", "x-scheme-handler/quillbend"}, generic);
  EXPECT_EQ(query.out, "quillbend.desktop\n") << query.err;

  const RunResult opened =
      RunProgram("/usr/bin/xdg-open", {"quillbend://https//example.org/generic"}, generic);
  EXPECT_EQ(opened.status, 0) << opened.err;
  const RunResult gnome =
      RunProgram("/usr/bin/xdg-open", {"quillbend://https//example.org/gnome"}, env_);
  EXPECT_EQ(gnome.status, 0) << gnome.err;
  // gio starts the program and does not wait for it.
  for (int i = 0; i < 500 && Lines(ReadFile(chromium / "launches")).size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Lines(ReadFile(chromium / "launches")),
            (std::vector<std::string>{"https://example.org/generic", "https://example.org/gnome"}));
  // xdg-utils' way of choosing the default browser, which starts nothing.
  const RunResult chosen = RunProgram("/usr/bin/xdg-settings",
                                      {"set", "default-web-browser", "quillbend.desktop"}, generic);
  EXPECT_EQ(chosen.status, 0) << chosen.err;
}

INSTANTIATE_TEST_SUITE_P(Folders, RegisteredFolderE2eTest,
                         ::testing::Values("programs", "Projekte Jörg/quill bend ä"),
                         [](const auto& test_case) {
                           return test_case.index == 0 ? "Plain" : "Blanks";
                         });

// Given a user who made the program the default browser, installed it elsewhere and deleted the
// old copy, the next window start should point the manifests and the desktop entry at the new
// copy and keep the program the default and the browser to give links back to.
TEST_F(SystemSyncE2eTest, AMovedProgramStaysTheDefaultAndItsManifestsFollowIt) {
  // The desktop's browser for web links, which gets the catch-all rule.
  const fs::path firefox = InstallStub("firefox.desktop", "firefox");
  InstallStub("chromium.desktop", "chromium");
  WriteFile(MimeApps(),
            "[Default Applications]\n"
            "text/html=firefox.desktop;\n"
            "x-scheme-handler/http=firefox.desktop;\n"
            "x-scheme-handler/https=firefox.desktop;\n");
  const fs::path opt = Home() / ".local" / "opt";
  ASSERT_EQ(RunProgram(QuillbendProgram(), {"--install", (opt / "qb1").string()}, env_).status, 0);
  program_path_ = (opt / "qb1" / "quillbend").string();
  StartWindow();
  std::map<std::string, std::string> generic = env_;
  generic.erase("XDG_CURRENT_DESKTOP");
  const RunResult chosen = RunProgram("/usr/bin/xdg-settings",
                                      {"set", "default-web-browser", "quillbend.desktop"}, generic);
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  const fs::path manifests[] = {root_.path() / "config/chromium/NativeMessagingHosts" / kManifest,
                                Home() / ".mozilla/native-messaging-hosts" / kManifest};
  for (const fs::path& manifest : manifests) {
    ASSERT_NE(ReadFile(manifest).find("\"path\": \"" + program_path_ + "\""), std::string::npos);
  }

  const fs::path moved = opt / "qb2" / "quillbend";
  ASSERT_EQ(RunProgram(program_path_, {"--install", moved.parent_path().string()}, env_).status, 0);
  fs::remove_all(opt / "qb1");
  program_path_ = moved.string();
  StartWindow();

  for (const fs::path& manifest : manifests) {
    EXPECT_NE(ReadFile(manifest).find("\"path\": \"" + moved.string() + "\""), std::string::npos)
        << manifest << "\n"
        << ReadFile(manifest);
  }
  EXPECT_EQ(RegisteredProgram(), moved.string());
  for (const char* type : {"text/html", "x-scheme-handler/http", "x-scheme-handler/https"}) {
    EXPECT_EQ(Defaults(type),
              (std::vector<std::string>{"quillbend.desktop", "quillbend.desktop\n"}))
        << type;
  }
  EXPECT_EQ(RunProgram("/usr/bin/xdg-settings", {"get", "default-web-browser"}, generic).out,
            "quillbend.desktop\n");
  EXPECT_NE(ReadFile(Applications() / "quillbend.desktop")
                .find("\nX-Quillbend-Previous-Browser=firefox.desktop\n"),
            std::string::npos)
      << ReadFile(Applications() / "quillbend.desktop");
  EXPECT_EQ(ReadFile(SettingsStarts()), "default-apps\n") << "the settings opened only once";

  // A web link the desktop opens reaches the program, which routes it.
  const RunResult opened = RunProgram("/usr/bin/xdg-open", {"https://example.org/moved"}, generic);
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(firefox / "launches") != ""; }));
  EXPECT_EQ(Lines(ReadFile(firefox / "launches")),
            std::vector<std::string>{"https://example.org/moved"});
}

// Given two copies of the program, window starts of the second should leave the manifests the
// first wrote while that copy is there, and take them over once it is deleted.
TEST_F(SystemSyncE2eTest, ASecondCopyTakesOverTheManifestsOnlyOnceTheFirstIsGone) {
  InstallStub("chromium.desktop", "chromium");
  InstallStub("firefox.desktop", "firefox");
  const fs::path manifests[] = {root_.path() / "config/chromium/NativeMessagingHosts" / kManifest,
                                Home() / ".mozilla/native-messaging-hosts" / kManifest};
  const fs::path a = PlaceProgram(root_.path() / "a");
  StartWindow();
  std::vector<std::string> written;
  for (const fs::path& manifest : manifests) {
    written.push_back(ReadFile(manifest));
    ASSERT_NE(written.back().find("\"path\": \"" + a.string() + "\""), std::string::npos)
        << written.back();
  }

  const fs::path b = PlaceProgram(root_.path() / "b");
  StartWindow();
  for (std::size_t i = 0; i < std::size(manifests); ++i) {
    EXPECT_EQ(ReadFile(manifests[i]), written[i]) << "a/ is there: " << manifests[i];
  }

  fs::remove_all(a.parent_path());
  StartWindow();
  for (const fs::path& manifest : manifests) {
    EXPECT_NE(ReadFile(manifest).find("\"path\": \"" + b.string() + "\""), std::string::npos)
        << "a/ is gone: " << manifest << "\n"
        << ReadFile(manifest);
  }
}

// Given a desktop whose browser for web links is installed for everyone and chosen by the
// desktop's cache of entries, the first window start should register the program and leave
// that browser the one the desktop's tools open web links with.
TEST_F(SystemSyncE2eTest, FirstWindowStartLeavesTheDefaultBrowserAsItWas) {
  const fs::path chromium = InstallStub("chromium.desktop", "chromium");
  // xdg-utils read an Exec's program only unquoted.
  const fs::path system = root_.path() / "system" / "applications";
  WriteFile(system / "chromium.desktop", "[Desktop Entry]\nType=Application\nName=Chromium\nExec=" +
                                             (chromium / "stub-browser").string() +
                                             " %u\nMimeType=x-scheme-handler/https;\n");
  fs::remove(Applications() / "chromium.desktop");
  env_["XDG_DATA_DIRS"] = system.parent_path().string();
  std::map<std::string, std::string> generic = env_;
  generic.erase("XDG_CURRENT_DESKTOP");
  ASSERT_EQ(RunProgram("/usr/bin/update-desktop-database", {system.string()}, generic).status, 0);

  StartWindow();

  EXPECT_EQ(ReadFile(MimeApps()),
            "[Default Applications]\n"
            "x-scheme-handler/https=chromium.desktop;\n"
            "x-scheme-handler/quillbend=quillbend.desktop;\n"
            "\n"
            "[Added Associations]\n"
            "x-scheme-handler/http=quillbend.desktop;\n"
            "x-scheme-handler/https=quillbend.desktop;\n");
  const RunResult xdg_mime =
      RunProgram("/usr/bin/xdg-mime", {"query", "default", "x-scheme-handler/https"}, generic);
  EXPECT_EQ(xdg_mime.out, "chromium.desktop\n") << xdg_mime.err;
  const RunResult gio = RunProgram("/usr/bin/gio", {"mime", "x-scheme-handler/https"}, generic);
  ASSERT_FALSE(gio.out.empty()) << gio.err;
  EXPECT_EQ(Lines(gio.out)[0],
            "Default application for “x-scheme-handler/https”: chromium.desktop");
  EXPECT_NE(gio.out.find("\tquillbend.desktop\n"), std::string::npos) << "offered as a browser";
}

// Given a desktop where GLib passes over the first browser (its TryExec program is not
// installed) and opens web links with the other, the first window start should leave GLib's
// answer as it was and make xdg-mime, which named the dead one, give the same answer.
TEST_F(SystemSyncE2eTest, FirstWindowStartKeepsTheBrowserGlibChoseOverADeadEntry) {
  const fs::path chromium = InstallStub("z-chromium.desktop", "chromium");
  fs::remove(Applications() / "z-chromium.desktop");
  const fs::path system = root_.path() / "system" / "applications";
  const std::string mime = "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  WriteFile(system / "a-firefox.desktop",
            "[Desktop Entry]\nType=Application\nName=Firefox\nExec=/bin/true %u\n"
            "TryExec=quillbend-test-no-such-browser\n" +
                mime);
  WriteFile(system / "z-chromium.desktop",
            "[Desktop Entry]\nType=Application\nName=Chromium\nExec=" +
                (chromium / "stub-browser").string() + " %u\n" + mime);
  env_["XDG_DATA_DIRS"] = system.parent_path().string();
  std::map<std::string, std::string> generic = env_;
  generic.erase("XDG_CURRENT_DESKTOP");
  ASSERT_EQ(RunProgram("/usr/bin/update-desktop-database", {system.string()}, generic).status, 0);
  // gio's and xdg-mime's default, for http and then https.
  const auto defaults = [&] {
    std::vector<std::string> answers;
    for (const std::string type : {"x-scheme-handler/http", "x-scheme-handler/https"}) {
      const RunResult gio = RunProgram("/usr/bin/gio", {"mime", type}, generic);
      answers.push_back(Lines(gio.out).empty() ? gio.err : Lines(gio.out)[0]);
      answers.push_back(RunProgram("/usr/bin/xdg-mime", {"query", "default", type}, generic).out);
    }
    return answers;
  };
  const std::vector<std::string> before = defaults();
  ASSERT_EQ(before, (std::vector<std::string>{
                        "Default application for “x-scheme-handler/http”: z-chromium.desktop",
                        "a-firefox.desktop\n",
                        "Default application for “x-scheme-handler/https”: z-chromium.desktop",
                        "a-firefox.desktop\n"}));

  StartWindow();

  ASSERT_TRUE(fs::exists(Applications() / "quillbend.desktop"));
  EXPECT_EQ(defaults(), (std::vector<std::string>{before[0], "z-chromium.desktop\n", before[2],
                                                  "z-chromium.desktop\n"}));
}

// Given a desktop whose only browser is a Flatpak installed for everyone (Flatpak's exports
// are all of XDG_DATA_DIRS), the window's start should store it with the launcher Flatpak
// exports for it and the profiles in its sandbox's folder, and links should reach it.
TEST_F(SystemSyncE2eTest, AFlatpakOnlyDesktopStoresItsBrowserAndLinksReachIt) {
  const fs::path exports = root_.path() / "flatpak" / "exports";
  const fs::path launcher = exports / "bin" / "org.mozilla.firefox";
  WriteFile(launcher, "#!/bin/sh\nIFS='|'\nprintf '%s\\n' \"$*\" >> '" +
                          (root_.path() / "flatpak-launches").string() + "'\nexit 0\n");
  ::chmod(launcher.c_str(), 0755);
  WriteFile(exports / "share/applications/org.mozilla.firefox.desktop",
            "[Desktop Entry]\nType=Application\nName=Firefox\n"
            "Exec=/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=firefox "
            "--file-forwarding org.mozilla.firefox @@u %u @@\n"
            "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
            "X-Flatpak=org.mozilla.firefox\n");
  env_["XDG_DATA_DIRS"] = (exports / "share").string();
  WriteFile(Home() / ".var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini",
            "[Profile0]\nName=work\nIsRelative=1\nPath=abc.work\n");

  StartWindow();

  const auto browsers = Repo()->GetBrowsers();
  ASSERT_EQ(browsers.size(), 1u);
  EXPECT_EQ(browsers[0]->Command(), launcher.string());
  EXPECT_EQ(browsers[0]->Type(), BrowserType::Firefox);
  const auto profiles = Repo()->GetProfiles();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]->Id(), browsers[0]->Id() + "-work");
  const auto rules = Repo()->GetRules();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->BrowserId(), browsers[0]->Id());

  const RunResult link = Run({"https://example.org/a?b=c d"});
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(Lines(ReadFile(root_.path() / "flatpak-launches")),
            std::vector<std::string>{"-P|work|https://example.org/a?b=c d"});
}

TEST_F(SystemSyncE2eTest, SecondWindowStartChangesNothingAndDoesNotAskAgain) {
  InstallStub("a-chromium.desktop", "chromium");
  InstallStub("b-firefox.desktop", "firefox");
  StartWindow();
  const auto db = [this] {
    std::vector<std::string> rows;
    for (const auto& b : Repo()->GetBrowsers()) rows.push_back("browser " + b->Id());
    for (const auto& p : Repo()->GetProfiles()) rows.push_back("profile " + p->Id());
    for (const auto& r : Repo()->GetRules()) {
      rows.push_back("rule " + std::to_string(r->Id()) + " " + r->Pattern());
    }
    for (const auto& f : Repo()->GetFilters()) {
      rows.push_back("filter " + std::to_string(f->Id()) + " " + f->Name());
    }
    return rows;
  };
  const std::vector<std::string> first = db();
  ASSERT_EQ(first.size(), 5u);

  StartWindow();

  EXPECT_EQ(db(), first);
  EXPECT_EQ(ReadFile(SettingsStarts()), "default-apps\n")
      << "the default-browser question is asked once";
}

TEST_F(SystemSyncE2eTest, FirefoxNeverStartedStillGetsTheCatchAllRule) {
  const fs::path firefox = InstallStub("firefox.desktop", "firefox");

  StartWindow();

  const auto rules = Repo()->GetRules();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->BrowserId(), Repo()->GetBrowsers()[0]->Id());
  EXPECT_EQ(Repo()->GetProfiles().size(), 0u);

  RunResult run = Run({"https://example.org/x"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(ReadFile(firefox / "launches")),
            std::vector<std::string>{"https://example.org/x"});
}

TEST_F(SystemSyncE2eTest, AManifestThatCannotBeWrittenIsLoggedAndTriedAgainNextTime) {
  const fs::path firefox = InstallStub("firefox.desktop", "firefox");
  // The manifest folder cannot be made: a file stands where it would go.
  WriteFile(Home() / ".mozilla", "");

  StartWindow();

  std::string log = LogText();
  EXPECT_NE(log.find("[ERR] Could not install native message handler"), std::string::npos) << log;
  EXPECT_EQ(log.find("Quillbend stopped on an error"), std::string::npos) << log;
  EXPECT_EQ(Repo()->GetBrowsers().size(), 1u);
  EXPECT_EQ(Repo()->GetRules().size(), 1u) << "links still have a browser to go to";
  EXPECT_EQ(Repo()->GetFilters().size(), 2u);

  fs::remove(Home() / ".mozilla");
  StartWindow();
  EXPECT_TRUE(fs::exists(Home() / ".mozilla/native-messaging-hosts" / kManifest));

  RunResult link = Run({"https://example.org/x"});
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(Lines(ReadFile(firefox / "launches")),
            std::vector<std::string>{"https://example.org/x"});
}

TEST_F(SystemSyncE2eTest, FailedSyncIsLoggedAndTheWindowRunsOnWithoutTheRest) {
  InstallStub("firefox.desktop", "firefox");
  {
    // A store that refuses every browser.
    SQLite::Database db((AppData() / "app.db").string(), SQLite::OPEN_READWRITE);
    db.exec(R"(CREATE TRIGGER "RefuseBrowsers" BEFORE INSERT ON "Browser" )"
            R"(BEGIN SELECT RAISE(ABORT, 'no browsers here'); END;)");
  }

  // The window stays open after the failure and ends well when closed.
  StartWindow();

  const std::string log = LogText();
  EXPECT_NE(log.find("[ERR] The system sync failed"), std::string::npos) << log;
  EXPECT_NE(log.find("no browsers here"), std::string::npos) << log;
  EXPECT_EQ(log.find("Quillbend stopped on an error"), std::string::npos) << log;
  EXPECT_TRUE(Repo()->GetBrowsers().empty());
  EXPECT_TRUE(Repo()->GetRules().empty()) << "nothing after the failed step";
  EXPECT_TRUE(Repo()->GetFilters().empty());
}

// Every window start is its own process: several first starts at once register once and seed
// one catch-all rule and two filters between them.
TEST_F(SystemSyncE2eTest, SimultaneousFirstStartsDoTheFirstRunWorkOnce) {
  InstallStub("a-chromium.desktop", "chromium");
  InstallStub("b-firefox.desktop", "firefox");
  WriteFile(root_.path() / "config" / "chromium" / "Local State",
            R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{}}}})");
  constexpr int kStarts = 12;
  for (const RunResult& result : RunWindows({"--ui"}, kStarts)) {
    EXPECT_EQ(result.status, 0) << result.err;
  }

  EXPECT_EQ(LogText().find("[ERR]"), std::string::npos) << LogText();
  EXPECT_EQ(ReadFile(SettingsStarts()), "default-apps\n") << "registered once";
  EXPECT_EQ(Repo()->GetBrowsers().size(), 2u);
  EXPECT_EQ(Repo()->GetProfiles().size(), 2u);
  EXPECT_EQ(Repo()->GetRules().size(), 1u);
  EXPECT_EQ(Repo()->GetFilters().size(), 2u);
}

}  // namespace
}  // namespace quillbend::fakes
