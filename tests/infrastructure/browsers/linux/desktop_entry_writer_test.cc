#include "infrastructure/browsers/linux/desktop_entry_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/registration_notices.h"
#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"
#include "fakes/unused_display.h"
#include "infrastructure/browsers/linux/desktop_tools_fixture.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/proc.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using application::LogLevel;
using fakes::kRegistered;
using fakes::kRegisteredHowTo;
using fakes::kRegisterFailed;
using fakes::kUnregistered;
using fakes::kUnregisterFailed;
using fakes::kUpdated;
using fakes::Notice;
using fakes::ReadFile;
using fakes::ScopedEnv;
using fakes::TempDir;
using fakes::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using Start = DesktopEntryWriter::SettingsStart;

constexpr char kExe[] = "/opt/quillbend/quillbend";

std::string Entry(const std::string& exec) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quillbend\n"
         "Comment=Cross-platform URL launcher\n"
         "Exec=" +
         exec +
         "\n"
         "Terminal=false\n"
         "NoDisplay=false\n"
         "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/quillbend;\n"
         "Categories=Network;WebBrowser;\n";
}

constexpr char kFreshList[] =
    "[Default Applications]\n"
    "x-scheme-handler/quillbend=quillbend.desktop;\n"
    "\n"
    "[Added Associations]\n"
    "x-scheme-handler/http=quillbend.desktop;\n"
    "x-scheme-handler/https=quillbend.desktop;\n";

constexpr char kUsersList[] =
    "# kept by hand\n"
    "[Default Applications]\n"
    "x-scheme-handler/http=firefox.desktop;\n"
    "x-scheme-handler/https=firefox.desktop;\n"
    "\n"
    "[Added Associations]\n"
    "x-scheme-handler/https=firefox.desktop;chromium.desktop;\n"
    "image/png=gimp.desktop;\n";

constexpr char kUsersListRegistered[] =
    "# kept by hand\n"
    "[Default Applications]\n"
    "x-scheme-handler/http=firefox.desktop;\n"
    "x-scheme-handler/https=firefox.desktop;\n"
    "x-scheme-handler/quillbend=quillbend.desktop;\n"
    "\n"
    "[Added Associations]\n"
    "x-scheme-handler/https=firefox.desktop;chromium.desktop;quillbend.desktop;\n"
    "image/png=gimp.desktop;\n"
    "x-scheme-handler/http=quillbend.desktop;\n";

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  return names;
}

// Given temporary XDG folders as a user's desktop, we should write, read back and remove the
// registration with the notices and log lines the user is shown.
class DesktopEntryWriterTest : public ::testing::Test {
 protected:
  DesktopEntryWriterTest() {
    // A blank in a folder name must not split the folder in the commands that are run on it.
    env_.Set("XDG_DATA_HOME", Data().string());
    env_.Set("XDG_CONFIG_HOME", (root_.path() / "config").string());
    env_.Set("XDG_DATA_DIRS", (root_.path() / "system").string());
    env_.Set("XDG_CURRENT_DESKTOP", nullptr);
    fs::create_directories(Bin());
    env_.Set("PATH", Bin().string() + ":/usr/bin:/bin");
  }

  fs::path Bin() const { return root_.path() / "bin"; }
  fs::path Data() const { return root_.path() / "data home"; }
  fs::path Apps() const { return Data() / "applications"; }
  fs::path EntryFile() const { return Apps() / "quillbend.desktop"; }
  fs::path MimeApps() const { return root_.path() / "config" / "mimeapps.list"; }

  std::unique_ptr<DesktopEntryWriter> Writer(std::optional<std::string> exe = kExe) {
    DesktopEntryWriter::Options options;
    options.OpenSettings = [this] {
      ++settings_opened_;
      return settings_;
    };
    return std::make_unique<DesktopEntryWriter>(notifier_, logs_.CreateLogger("DesktopEntryWriter"),
                                                std::move(exe), std::move(options));
  }

  // Each log entry's level, template and text.
  std::vector<std::tuple<LogLevel, std::string, std::string>> Logged() const {
    std::vector<std::tuple<LogLevel, std::string, std::string>> logged;
    for (const auto& e : logs_.Entries()) logged.emplace_back(e.level, e.message_template, e.text);
    return logged;
  }

  // A program in the test's PATH that appends its arguments, one line per start, to `record`
  // and exits with `status`.
  void InstallStub(const std::string& name, const fs::path& record, int status = 0) {
    WriteFile(Bin() / name, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record.string() + "'\nexit " +
                                std::to_string(status) + "\n");
    ::chmod((Bin() / name).c_str(), 0755);
  }

  TempDir root_;
  ScopedEnv env_;
  std::shared_ptr<fakes::FakeNotifier> notifier_ = std::make_shared<fakes::FakeNotifier>();
  fakes::FakeLoggerFactory logs_;
  Start settings_ = Start::kStarted;
  int settings_opened_ = 0;
};

TEST_F(DesktopEntryWriterTest, RegisteringOnAFreshDesktopWritesTheEntryAndTheAssociations) {
  auto writer = Writer();
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::NotRegistered);

  EXPECT_TRUE(writer->RegisterAsync());

  EXPECT_EQ(ReadFile(EntryFile()), Entry("/opt/quillbend/quillbend %u"));
  EXPECT_EQ(ReadFile(MimeApps()), kFreshList);
  EXPECT_EQ(settings_opened_, 1);
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegistered));
  EXPECT_THAT(logs_.Lines(), IsEmpty());
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::Registered);
  // Nothing else was left: no cache of entries (update-desktop-database is installed here),
  // which would rank the user's entries above the system's for every type they list.
  EXPECT_THAT(Names(Apps()), ElementsAre("quillbend.desktop"));
  EXPECT_THAT(Names(MimeApps().parent_path()), ElementsAre("mimeapps.list"));

  // The desktop's own checker finds nothing wrong with the entry.
  const Proc::Result check =
      Proc::Run("desktop-file-validate", {QuoteArgument(EntryFile().string())},
                /*capture=*/true, /*shell_execute=*/false);
  EXPECT_TRUE(check.Success);
  EXPECT_THAT(check.OutputLines, IsEmpty());
  EXPECT_THAT(check.ErrorLines, IsEmpty());
}

TEST_F(DesktopEntryWriterTest, RegisteringKeepsEveryOtherLineOfTheUsersList) {
  // A list kept in a dotfiles folder and linked into place stays linked, with its mode.
  const fs::path kept = root_.path() / "dotfiles" / "mimeapps.list";
  WriteFile(kept, kUsersList);
  ::chmod(kept.c_str(), 0600);
  fs::create_directories(MimeApps().parent_path());
  fs::create_symlink(kept, MimeApps());

  EXPECT_TRUE(Writer()->RegisterAsync());

  EXPECT_TRUE(fs::is_symlink(MimeApps()));
  EXPECT_EQ(ReadFile(kept), kUsersListRegistered);
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_THAT(Names(kept.parent_path()), ElementsAre("mimeapps.list"));
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegistered));
}

TEST_F(DesktopEntryWriterTest, RegisteringTakesBackOnlyItsOwnRemovedAssociations) {
  WriteFile(MimeApps(),
            "[Removed Associations]\n"
            "x-scheme-handler/https=quillbend.desktop;other.desktop;\n"
            "x-scheme-handler/ftp=quillbend.desktop;\n");

  EXPECT_TRUE(Writer()->RegisterAsync());

  EXPECT_EQ(ReadFile(MimeApps()),
            "[Removed Associations]\n"
            "x-scheme-handler/https=other.desktop;\n"
            "x-scheme-handler/ftp=quillbend.desktop;\n"
            "\n" +
                std::string(kFreshList));
}

TEST_F(DesktopEntryWriterTest, TheEntryNamesTheIconWhenOneIsInstalled) {
  struct Case {
    const char* what;
    fs::path icon;  // below the test's folder
    bool named;
  };
  const Case cases[] = {
      {"in the system's icon theme", "system/icons/hicolor/48x48/apps/quillbend.png", true},
      {"in the user's icon theme", "data home/icons/hicolor/scalable/apps/quillbend.svg", true},
      {"among the pixmaps", "system/pixmaps/quillbend.xpm", true},
      {"another program's icon", "system/icons/hicolor/48x48/apps/firefox.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(root_.path() / c.icon, "icon");
    ASSERT_TRUE(Writer()->RegisterAsync());
    std::string expected = Entry("/opt/quillbend/quillbend %u");
    if (c.named) expected.replace(expected.find("Terminal="), 0, "Icon=quillbend\n");
    EXPECT_EQ(ReadFile(EntryFile()), expected);
    fs::remove(root_.path() / c.icon);
  }
}

TEST_F(DesktopEntryWriterTest, TheNoticeSaysHowTheDefaultBrowserIsChosen) {
  struct Case {
    const char* what;
    Start settings;
    bool result;
    Notice notice;
  };
  const Case cases[] = {
      {"settings started", Start::kStarted, true, kRegistered},
      {"no settings the desktop offers", Start::kNotOffered, true, kRegisteredHowTo},
      {"settings failed to start", Start::kFailed, false, kRegisterFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(EntryFile());
    notifier_->notices_.clear();
    settings_ = c.settings;

    EXPECT_EQ(Writer()->RegisterAsync(), c.result);
    EXPECT_THAT(notifier_->notices_, ElementsAre(c.notice));
    // The files are written before the settings are opened, whatever these do.
    EXPECT_EQ(ReadFile(EntryFile()), Entry("/opt/quillbend/quillbend %u"));
    EXPECT_EQ(ReadFile(MimeApps()), kFreshList);
  }
  EXPECT_THAT(logs_.Lines(), IsEmpty());
}

TEST_F(DesktopEntryWriterTest, StatusTellsWhetherTheEntryStartsThisExecutable) {
  ASSERT_TRUE(Writer()->RegisterAsync());
  struct Case {
    const char* what;
    std::optional<std::string> exe;
    RegistrationStatus status;
  };
  const Case cases[] = {
      {"this executable", kExe, RegistrationStatus::Registered},
      {"a moved copy", "/home/me/quillbend", RegistrationStatus::OtherPath},
      {"another letter case", "/opt/Quillbend/quillbend", RegistrationStatus::OtherPath},
      {"an unknown path", std::nullopt, RegistrationStatus::OtherPath},
  };
  for (const Case& c : cases) EXPECT_EQ(Writer(c.exe)->GetStatus(), c.status) << c.what;

  const std::pair<const char*, std::string> unreadable[] = {
      {"no Exec", "[Desktop Entry]\nName=Quillbend\n"},
      {"broken quoting", "[Desktop Entry]\nExec=\"/opt/quillbend/quillbend %u\n"},
      {"no group", "Exec=/opt/quillbend/quillbend %u\n"},
  };
  for (const auto& [what, text] : unreadable) {
    WriteFile(EntryFile(), text);
    EXPECT_EQ(Writer()->GetStatus(), RegistrationStatus::OtherPath) << what;
  }
  fs::remove(EntryFile());
  EXPECT_EQ(Writer()->GetStatus(), RegistrationStatus::NotRegistered);
}

TEST_F(DesktopEntryWriterTest, TheToggleRegistersUnregistersAndFollowsAMove) {
  WriteFile(MimeApps(), kUsersList);
  auto writer = Writer();

  EXPECT_TRUE(writer->RegisterOrUnregisterAsync());
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::Registered);
  EXPECT_EQ(ReadFile(MimeApps()), kUsersListRegistered);

  EXPECT_TRUE(writer->RegisterOrUnregisterAsync());
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::NotRegistered);
  EXPECT_FALSE(fs::exists(EntryFile()));
  EXPECT_EQ(ReadFile(MimeApps()), kUsersList) << "unregistering gives the user's file back";
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegistered, kUnregistered));
  EXPECT_EQ(settings_opened_, 1);

  // Registered by a copy elsewhere, which the user then chose as the default browser: this
  // executable takes the entry over and the user's choice stays.
  ASSERT_TRUE(Writer("/home/me/old/quillbend")->RegisterAsync());
  std::string chosen = ReadFile(MimeApps());
  chosen.replace(chosen.find("x-scheme-handler/https=firefox.desktop;"),
                 std::string("x-scheme-handler/https=firefox.desktop;").size(),
                 "x-scheme-handler/https=quillbend.desktop;");
  WriteFile(MimeApps(), chosen);
  notifier_->notices_.clear();
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::OtherPath);

  EXPECT_TRUE(writer->RegisterOrUnregisterAsync());
  EXPECT_THAT(notifier_->notices_, ElementsAre(kUpdated));
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::Registered);
  EXPECT_EQ(ReadFile(MimeApps()), chosen);
  EXPECT_EQ(settings_opened_, 3);
  EXPECT_THAT(logs_.Lines(), IsEmpty());
}

TEST_F(DesktopEntryWriterTest, AListTheDesktopCannotReadIsNeverWritten) {
  const std::string broken =
      "[Default Applications]\nthis is no entry\ntext/html=firefox.desktop;\n";
  WriteFile(MimeApps(), broken);
  const std::string file = MimeApps().string();

  EXPECT_FALSE(Writer()->RegisterAsync());
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegisterFailed));
  EXPECT_EQ(ReadFile(MimeApps()), broken);
  EXPECT_FALSE(fs::exists(EntryFile()));
  EXPECT_EQ(settings_opened_, 0);
  const auto register_error = std::make_tuple(
      LogLevel::Error, "Could not register in {file}, which was left as it is: {exception}",
      "Could not register in " + file +
          ", which was left as it is: line 2 is not a group, an entry or a comment");
  EXPECT_THAT(Logged(), ElementsAre(register_error));

  // Unregistering leaves the list as it is, and the entry, which remembers the browser to give
  // web links back to, for unregistering again once the list is mended.
  WriteFile(EntryFile(), Entry("/opt/quillbend/quillbend %u"));
  notifier_->notices_.clear();
  EXPECT_FALSE(Writer()->UnregisterAsync());
  EXPECT_THAT(notifier_->notices_, ElementsAre(kUnregisterFailed));
  EXPECT_TRUE(fs::exists(EntryFile()));
  EXPECT_EQ(ReadFile(MimeApps()), broken);
  EXPECT_THAT(Logged(), ElementsAre(register_error,
                                    std::make_tuple(
                                        LogLevel::Error,
                                        "Could not delete reg key {key} value {vaue}: {exception}",
                                        "Could not delete reg key " + file +
                                            " value quillbend.desktop: line 2 is not a group, an "
                                            "entry or a comment")));
}

TEST_F(DesktopEntryWriterTest, AnEntryDeletedByHandFailsUnregisteringButTheListIsCleaned) {
  WriteFile(MimeApps(), kUsersList);
  auto writer = Writer();
  ASSERT_TRUE(writer->RegisterAsync());
  fs::remove(EntryFile());
  notifier_->notices_.clear();

  EXPECT_FALSE(writer->UnregisterAsync());

  EXPECT_THAT(notifier_->notices_, ElementsAre(kUnregisterFailed));
  EXPECT_EQ(ReadFile(MimeApps()), kUsersList);
  auto entries = logs_.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Error);
  EXPECT_EQ(entries[0].message_template, "Could not delete reg key {key}: {exception}");
  EXPECT_THAT(entries[0].text,
              StartsWith("Could not delete reg key " + EntryFile().string() + ": "));
}

TEST_F(DesktopEntryWriterTest, AFolderThatRefusesWritesLeavesEverythingAsItWas) {
  // Folders in /proc refuse new files to every user, root included.
  struct Case {
    const char* what;
    const char* variable;
  };
  const Case cases[] = {
      {"the applications folder", "XDG_DATA_HOME"},
      {"the folder of mimeapps.list", "XDG_CONFIG_HOME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv refusing;
    refusing.Set(c.variable, "/proc/self");
    if (std::string(c.variable) == "XDG_DATA_HOME") WriteFile(MimeApps(), kUsersList);
    notifier_->notices_.clear();

    EXPECT_FALSE(Writer()->RegisterAsync());

    EXPECT_THAT(notifier_->notices_, ElementsAre(kRegisterFailed));
    EXPECT_EQ(settings_opened_, 0);
    EXPECT_THAT(logs_.Lines(), IsEmpty());
    EXPECT_THAT(Names(Data()), IsEmpty());
    EXPECT_FALSE(fs::exists("/proc/self/applications"));
    if (std::string(c.variable) == "XDG_DATA_HOME") {
      EXPECT_EQ(ReadFile(MimeApps()), kUsersList);
      EXPECT_THAT(Names(MimeApps().parent_path()), ElementsAre("mimeapps.list"));
    }
  }
}

TEST_F(DesktopEntryWriterTest, RegisteringNeedsNoDesktopDatabaseTool) {
  env_.Set("PATH", Bin().string());
  EXPECT_TRUE(Writer()->RegisterAsync());
  EXPECT_THAT(Names(Apps()), ElementsAre("quillbend.desktop"));
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegistered));
}

TEST_F(DesktopEntryWriterTest, TheDesktopsOwnSettingsAreOpenedWhenItOffersThem) {
  struct Case {
    const char* what;
    const char* desktop;
    int stub_status;
    bool result;
    Notice notice;
    const char* started;  // the arguments of each start of the settings, a line each
  };
  const Case cases[] = {
      {"GNOME", "ubuntu:GNOME", 0, true, kRegistered, "default-apps\n"},
      {"GNOME's settings fail", "GNOME", 4, false, kRegisterFailed, "default-apps\n"},
      {"a desktop without such settings", "sway", 0, true, kRegisteredHowTo, ""},
      {"no desktop", nullptr, 0, true, kRegisteredHowTo, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path record = root_.path() / "settings-started";
    fs::remove(record);
    InstallStub("gnome-control-center", record, c.stub_status);
    env_.Set("XDG_CURRENT_DESKTOP", c.desktop);
    notifier_->notices_.clear();
    auto writer = std::make_unique<DesktopEntryWriter>(
        notifier_, logs_.CreateLogger("DesktopEntryWriter"), kExe);

    EXPECT_EQ(writer->RegisterAsync(), c.result);
    EXPECT_THAT(notifier_->notices_, ElementsAre(c.notice));
    EXPECT_EQ(ReadFile(record), c.started);
  }
}

TEST(DesktopEntryExecTest, APathIsQuotedByTheDesktopEntryRulesOnlyWhenItMustBe) {
  struct Case {
    std::string path;
    std::string exec;
  };
  const Case cases[] = {
      {"/opt/quillbend/quillbend", "/opt/quillbend/quillbend %u"},
      {"/opt/Quill Bend/quillbend", "\"/opt/Quill Bend/quillbend\" %u"},
      {"/home/o'neil/quillbend", "\"/home/o'neil/quillbend\" %u"},
      {"/tmp/a \"b\"/quillbend", "\"/tmp/a \\\\\"b\\\\\"/quillbend\" %u"},
      {"/opt/$HOME/q`x`", "\"/opt/\\\\$HOME/q\\\\`x\\\\`\" %u"},
      {"/opt/back\\slash/q", "\"/opt/back\\\\\\\\slash/q\" %u"},
      {"/opt/100%/q", "/opt/100%%/q %u"},
      {"/opt/tab\there/q", "\"/opt/tab\\there/q\" %u"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopEntryWriter::ExecValue(c.path), c.exec) << c.path;
    // Read back the way discovery reads entries: the same program.
    auto entry = ParseDesktopEntry("[Desktop Entry]\nExec=" + c.exec + "\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(ExecProgram(entry->exec), c.path);
    EXPECT_THAT(*SplitExec(entry->exec), ElementsAre(c.path)) << "the link goes in its own word";
  }
}

// Given a desktop with two browsers installed for everyone, whose default comes from the
// system's files or from the user's own list, we should register without changing the browser
// the desktop's own tools (xdg-utils, and GLib's through gio) open web links with, until the
// user chooses this program.
class DefaultBrowserTest : public ::testing::Test, protected DesktopToolsFixture {
 protected:
  DefaultBrowserTest() {
    // Each browser's program records the arguments of its start, one a line.
    for (const char* name : {"chromium", "firefox", "firefox-esr"}) {
      const fs::path program = root_.path() / "browsers" / name;
      WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Started(name).string() + "'\n");
      ::chmod(program.c_str(), 0755);
      WriteFile(SystemApps() / (std::string(name) + ".desktop"),
                "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
                    "\nGenericName=Web Browser\nExec=" + program.string() +
                    " %u\nTerminal=false\nCategories=Network;WebBrowser;\n"
                    "MimeType=text/html;text/xml;application/xhtml+xml;x-scheme-handler/http;"
                    "x-scheme-handler/https;\n");
    }
    // The desktop's cache lists them by name: chromium first.
    EXPECT_TRUE(Tool("update-desktop-database", {SystemApps().string()}).Success);
  }

  fs::path MimeApps() const { return root_.path() / "config" / "mimeapps.list"; }
  fs::path Started(const std::string& browser) const {
    return root_.path() / (browser + ".started");
  }

  // The tool's first line of output.
  static std::string Answer(const std::string& program, const std::vector<std::string>& args) {
    const Proc::Result result = Tool(program, args);
    return result.OutputLines.empty() ? "" : result.OutputLines.front();
  }

  // What each tool names as the default for web links: xdg-mime for https, xdg-settings as
  // the web browser (through xdg-mime for http), gio for https.
  std::vector<std::string> Defaults() {
    std::string gio = Answer("gio", {"mime", "x-scheme-handler/https"});
    gio = gio.substr(gio.rfind(' ') + 1);
    return {Answer("xdg-mime", {"query", "default", "x-scheme-handler/https"}),
            Answer("xdg-settings", {"get", "default-web-browser"}), gio};
  }
  static std::vector<std::string> All(const std::string& id) { return {id, id, id}; }
};

TEST_F(DefaultBrowserTest, TheUserMakesItTheDefaultBrowserAndUnregisteringUndoesThat) {
  auto writer = Writer();
  ASSERT_TRUE(writer->RegisterAsync());

  const Proc::Result chosen =
      Tool("xdg-settings", {"set", "default-web-browser", "quillbend.desktop"});
  ASSERT_TRUE(chosen.Success) << ::testing::PrintToString(chosen.ErrorLines);
  EXPECT_EQ(Defaults(), All("quillbend.desktop"));

  ASSERT_TRUE(writer->UnregisterAsync());
  EXPECT_THAT(ReadFile(MimeApps()), Not(HasSubstr("quillbend")));
  EXPECT_EQ(Defaults(), All("chromium.desktop"));
}

// Given a user who chose a browser of their own over the system's default, made this program
// the default browser as its notice says and then switched it off, we should give web links
// back to the user's browser, and to the system only when that browser is gone.
TEST_F(DefaultBrowserTest, SwitchingOffGivesWebLinksBackToTheBrowserTheUserHad) {
  struct Case {
    const char* what;
    bool uninstalled;     // the user's browser is removed before switching off
    std::string browser;  // what opens web links after switching off
  };
  const Case cases[] = {
      {"the user's browser is installed", false, "firefox-esr.desktop"},
      {"the user's browser was removed", true, "chromium.desktop"},
  };
  const std::string link = "https://example.org/a?b=1&c=2";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(MimeApps());
    WriteFile(SystemApps() / "mimeapps.list",
              "[Default Applications]\n"
              "text/html=chromium.desktop;\n"
              "x-scheme-handler/http=chromium.desktop;\n"
              "x-scheme-handler/https=chromium.desktop;\n");
    ASSERT_TRUE(
        Tool("xdg-settings", {"set", "default-web-browser", "firefox-esr.desktop"}).Success);
    const std::string users_own = ReadFile(MimeApps());
    ASSERT_EQ(Defaults(), All("firefox-esr.desktop"));

    // Switching on, off and on again without choosing this program keeps the user's file.
    auto writer = Writer();
    ASSERT_TRUE(writer->RegisterAsync());
    const std::string registered = ReadFile(MimeApps());
    ASSERT_TRUE(writer->UnregisterAsync());
    EXPECT_EQ(ReadFile(MimeApps()), users_own);
    ASSERT_TRUE(writer->RegisterAsync());
    EXPECT_EQ(ReadFile(MimeApps()), registered);

    const Proc::Result chosen =
        Tool("xdg-settings", {"set", "default-web-browser", "quillbend.desktop"});
    ASSERT_TRUE(chosen.Success) << ::testing::PrintToString(chosen.ErrorLines);
    ASSERT_EQ(Defaults(), All("quillbend.desktop"));
    if (c.uninstalled) {
      fs::remove(SystemApps() / "firefox-esr.desktop");
      ASSERT_TRUE(Tool("update-desktop-database", {SystemApps().string()}).Success);
    }

    ASSERT_TRUE(writer->UnregisterAsync());

    EXPECT_EQ(Defaults(), All(c.browser));
    for (const char* type : {"text/html", "x-scheme-handler/http"}) {
      EXPECT_EQ(Answer("xdg-mime", {"query", "default", type}), c.browser) << type;
    }
    const std::string list = ReadFile(MimeApps());
    EXPECT_THAT(list, Not(HasSubstr("quillbend")));
    if (!c.uninstalled) {
      EXPECT_EQ(list, users_own);
    }
    // The desktop's opener starts that browser with the link.
    for (const char* browser : {"chromium", "firefox-esr"}) fs::remove(Started(browser));
    {
      // xdg-open opens with a desktop entry only where it finds a display: one where nothing
      // answers.
      ScopedEnv display;
      display.Set("DISPLAY", fakes::UnusedDisplay());
      const Proc::Result opened = Tool("xdg-open", {link});
      EXPECT_TRUE(opened.Success) << ::testing::PrintToString(opened.ErrorLines);
    }
    for (const std::string browser : {"chromium", "firefox-esr"}) {
      EXPECT_EQ(ReadFile(Started(browser)), browser + ".desktop" == c.browser ? link + "\n" : "")
          << browser;
    }
  }
  EXPECT_THAT(logs_.Lines(), IsEmpty());
}

TEST_F(DefaultBrowserTest, RegisteringAgainWhileTheDefaultKeepsTheBrowserToGiveLinksBackTo) {
  constexpr char kFirefoxDefault[] =
      "[Default Applications]\n"
      "x-scheme-handler/http=firefox.desktop;\n"
      "x-scheme-handler/https=firefox.desktop;\n";
  WriteFile(MimeApps(), kFirefoxDefault);
  ASSERT_TRUE(Writer()->RegisterAsync());
  // The user makes this program the default browser, lines as xdg-settings writes them.
  for (const char* type : {"text/html", "x-scheme-handler/http", "x-scheme-handler/https",
                           "x-scheme-handler/about", "x-scheme-handler/unknown"}) {
    ASSERT_TRUE(Tool("xdg-mime", {"default", "quillbend.desktop", type}).Success);
  }
  ASSERT_EQ(Defaults(), All("quillbend.desktop"));

  // Registered again from where the program moved, and then once more (a first start), while
  // this program is the default: nothing else opens web links then.
  const fs::path moved = root_.path() / "moved" / "quillbend";
  fs::create_directories(moved.parent_path());
  fs::copy_file(Program(), moved);
  EXPECT_TRUE(Writer(moved)->RegisterOrUnregisterAsync());
  EXPECT_TRUE(Writer(moved)->RegisterAsync());
  ASSERT_EQ(Writer(moved)->GetStatus(), RegistrationStatus::Registered);
  const Proc::Result check =
      Tool("desktop-file-validate",
           {(root_.path() / "data" / "applications" / "quillbend.desktop").string()});
  EXPECT_TRUE(check.Success && check.OutputLines.empty())
      << ::testing::PrintToString(check.OutputLines);

  ASSERT_TRUE(Writer(moved)->UnregisterAsync());
  EXPECT_EQ(Defaults(), All("firefox.desktop"));
  EXPECT_EQ(Answer("xdg-mime", {"query", "default", "text/html"}), "firefox.desktop");
  EXPECT_THAT(ReadFile(MimeApps()), Not(HasSubstr("quillbend")));
  EXPECT_THAT(logs_.Lines(), IsEmpty());
}

// Given a user who made this program the default browser and then moved it, deleting the old
// copy, we should point the registration at the new place, whether a window start or the
// settings switch does it, and keep both the user's choice and the browser to give links back to.
TEST_F(DefaultBrowserTest, AMovedProgramWhoseOldCopyIsGoneStaysTheDefault) {
  const fs::path old_copy = root_.path() / "qb1" / "quillbend";
  const fs::path moved = root_.path() / "qb2" / "quillbend";
  fs::create_directories(moved.parent_path());
  fs::copy_file(Program(), moved);
  struct Case {
    const char* what;
    std::function<bool(DesktopEntryWriter&)> follow;
  };
  const Case cases[] = {
      {"a window start", [](DesktopEntryWriter& w) { return w.UpdateMovedRegistration(); }},
      {"the settings switch", [](DesktopEntryWriter& w) { return w.RegisterOrUnregisterAsync(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_.path() / "data");
    WriteFile(MimeApps(),
              "[Default Applications]\n"
              "x-scheme-handler/http=firefox.desktop;\n"
              "x-scheme-handler/https=firefox.desktop;\n");
    fs::create_directories(old_copy.parent_path());
    fs::copy_file(Program(), old_copy, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(Writer(old_copy)->RegisterAsync());
    ASSERT_TRUE(Tool("xdg-settings", {"set", "default-web-browser", "quillbend.desktop"}).Success);
    ASSERT_EQ(Defaults(), All("quillbend.desktop"));
    EXPECT_FALSE(Writer(moved)->UpdateMovedRegistration()) << "the old copy still works";
    EXPECT_EQ(Writer(old_copy)->GetStatus(), RegistrationStatus::Registered);

    fs::remove(old_copy);
    EXPECT_TRUE(c.follow(*Writer(moved)));

    EXPECT_EQ(Writer(moved)->GetStatus(), RegistrationStatus::Registered);
    EXPECT_EQ(Defaults(), All("quillbend.desktop"));
    EXPECT_EQ(Answer("xdg-mime", {"query", "default", "text/html"}), "quillbend.desktop");
    EXPECT_FALSE(Writer(moved)->UpdateMovedRegistration()) << "nothing left to follow";
    // Switched off, web links go back to the browser the user had before this program.
    ASSERT_TRUE(Writer(moved)->UnregisterAsync());
    EXPECT_EQ(Defaults(), All("firefox.desktop"));
  }
  EXPECT_THAT(logs_.Lines(),
              ElementsAre(HasSubstr("The desktop's entry started " + old_copy.string())));
}

// Given a program whose path holds blanks and letters beyond ASCII, xdg-utils, which start the
// first word of an entry's Exec, should start it through the link beside the entry, and the link
// should follow the program and go with the registration.
TEST_F(DefaultBrowserTest, XdgUtilsStartAProgramWhosePathHoldsBlanks) {
  const fs::path program = root_.path() / "Projekte Jörg" / "quill bend ä" / "quillbend";
  const fs::path record = root_.path() / "arguments";
  WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.string() + "'\n");
  ::chmod(program.c_str(), 0755);
  const fs::path launcher = root_.path() / "data" / "applications" / "quillbend";
  ASSERT_TRUE(Writer(program)->RegisterAsync());
  EXPECT_EQ(fs::read_symlink(launcher), program);
  EXPECT_EQ(Writer(program)->GetStatus(), RegistrationStatus::Registered);

  const Proc::Result chosen =
      Tool("xdg-settings", {"set", "default-web-browser", "quillbend.desktop"});
  EXPECT_TRUE(chosen.Success) << ::testing::PrintToString(chosen.ErrorLines);
  EXPECT_EQ(Defaults(), All("quillbend.desktop"));
  {
    ScopedEnv display;
    display.Set("DISPLAY", ":0");
    const Proc::Result opened = Tool("xdg-open", {"quillbend://https//example.org/x y"});
    EXPECT_TRUE(opened.Success) << ::testing::PrintToString(opened.ErrorLines);
  }
  EXPECT_EQ(ReadFile(record), "quillbend://https//example.org/x y\n");

  const fs::path moved = root_.path() / "moved here" / "quillbend";
  fs::create_directories(moved.parent_path());
  fs::copy_file(program, moved);
  EXPECT_EQ(Writer(moved)->GetStatus(), RegistrationStatus::OtherPath);
  EXPECT_TRUE(Writer(moved)->RegisterOrUnregisterAsync());
  EXPECT_EQ(fs::read_symlink(launcher), moved);
  EXPECT_EQ(Writer(moved)->GetStatus(), RegistrationStatus::Registered);

  ASSERT_TRUE(Writer(moved)->UnregisterAsync());
  EXPECT_FALSE(fs::exists(fs::symlink_status(launcher)));
  EXPECT_THAT(logs_.Lines(), IsEmpty());
}

// Given a program at a path full of characters a shell would read, the desktop's own launcher
// (GLib's, through gio) should start exactly that program with the link as one argument.
TEST_F(DesktopEntryWriterTest, TheDesktopStartsTheRegisteredProgramWithTheLinkAsOneArgument) {
  const fs::path dir = root_.path() / "Quill Bend's \"programs\" $HOME (1)";
  const fs::path program = dir / "quillbend";
  const fs::path record = root_.path() / "arguments";
  // The record appears whole: written aside, then renamed.
  WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                         record.string() + ".part' && mv '" + record.string() + ".part' '" +
                         record.string() + "'\n");
  ::chmod(program.c_str(), 0755);
  ASSERT_TRUE(Writer(program.string())->RegisterAsync());

  const std::string link = "quillbend://https//example.org/a b?x=1&y=$2";
  const Proc::Result launch =
      Proc::Run("gio", {"launch", QuoteArgument(EntryFile().string()), QuoteArgument(link)},
                /*capture=*/true, /*shell_execute=*/false);
  ASSERT_TRUE(launch.Success) << ::testing::PrintToString(launch.ErrorLines);
  // gio hands the start over and does not wait for the program.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(ReadFile(record), "[" + link + "]\n");
}

}  // namespace
}  // namespace quillbend::infrastructure
