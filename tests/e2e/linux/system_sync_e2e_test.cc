// The system sync on a Linux desktop, then a clicked link: two stub browsers installed as
// desktop entries are found, stored with their types, profiles and manifests, given the
// catch-all rule and the sample filters; the built program then routes links with them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "application/services/config/settings.h"
#include "application/services/empty_event_service.h"
#include "application/services/native_message_service.h"
#include "application/services/system_sync_service.h"
#include "e2e/linux/e2e_fixture.h"
#include "fakes/sync_fakes.h"
#include "infrastructure/browsers/browser_service.h"

namespace quillbend::testing {
namespace {

namespace fs = std::filesystem;
using domain::BrowserType;

class SystemSyncE2eTest : public E2eTest {
 protected:
  SystemSyncE2eTest() {
    // This process runs the sync, so it sees the same desktop as the program; the machine's
    // own desktop entries stay out of sight.
    for (const auto& [name, value] : env_) Set(name, value);
    Set("XDG_DATA_DIRS", (root_.path() / "no-system-data").string());
  }
  ~SystemSyncE2eTest() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  void Set(const std::string& name, const std::string& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  // A stub browser in `folder` (whose name types it) that appends its arguments, joined by
  // '|', one start per line, to "<folder>/launches", with a desktop entry that lists it for https
  // links.
  fs::path InstallStub(const std::string& desktop_id, const std::string& folder) {
    const fs::path dir = root_.path() / "programs" / folder;
    fs::create_directories(dir);
    const fs::path program = dir / "stub-browser";
    WriteFile(program, "#!/bin/sh\nIFS='|'\nprintf '%s\\n' \"$*\" >> '" +
                           (dir / "launches").string() + "'\nexit 0\n");
    ::chmod(program.c_str(), 0755);
    const fs::path apps = root_.path() / "data" / "applications";
    fs::create_directories(apps);
    WriteFile(apps / desktop_id, "[Desktop Entry]\nType=Application\nName=Stub " + folder +
                                     "\nExec=\"" + program.string() +
                                     "\" %u\nMimeType=text/html;x-scheme-handler/https;\n");
    return dir;
  }

  void SyncAsTheWindowDoes() {
    application::NativeMessageService::Setup setup;
    setup.platform = application::PlatformKind::Linux;
    setup.app_data_dir = AppData().string();
    setup.home_dir = Home().string();
    setup.program_path = QuillbendProgram();
    auto events = std::make_shared<application::EmptyEventService>();
    auto native = std::make_shared<application::NativeMessageService>(
        events, std::make_shared<host::NullLogger>(), std::move(setup));
    auto last_asked = std::make_shared<application::LastAskedToBeDefaultBrowser>(
        Repo(), *events, std::make_shared<application::SystemTime>());
    application::SystemSyncService sync(std::make_shared<fakes::FakeDefaultBrowser>(),
                                        std::make_shared<infrastructure::BrowserService>(), native,
                                        last_asked, Repo(),
                                        [](std::function<void()> work) { work(); });
    sync.Run();
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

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

TEST_F(SystemSyncE2eTest, SyncedBrowsersRouteLinksAndUnwrapTeamsLinks) {
  const fs::path chromium = InstallStub("a-chromium.desktop", "chromium");
  const fs::path firefox = InstallStub("b-firefox.desktop", "firefox");
  fs::create_directories(root_.path() / "data" / "Chromium" / "User Data");
  WriteFile(root_.path() / "data" / "Chromium" / "User Data" / "Local State",
            R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})");

  SyncAsTheWindowDoes();

  std::vector<std::pair<std::string, BrowserType>> stored;
  for (const auto& b : Repo()->GetBrowsers()) stored.emplace_back(b->Command(), b->Type());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], std::make_pair((chromium / "stub-browser").string(), BrowserType::Chromium));
  EXPECT_EQ(stored[1], std::make_pair((firefox / "stub-browser").string(), BrowserType::Firefox));
  const std::string chromium_id = Repo()->GetBrowsers()[0]->Id();

  const auto profiles = Repo()->GetProfiles();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]->Id(), chromium_id + "-Default");

  for (const fs::path& manifest :
       {Home() / ".config/chromium/NativeMessagingHosts/com.harrowmint.quillbend.extension.json",
        Home() / ".mozilla/native-messaging-hosts/com.harrowmint.quillbend.extension.json"}) {
    EXPECT_NE(ReadFile(manifest).find(QuillbendProgram()), std::string::npos) << manifest;
  }

  const auto rules = Repo()->GetRules();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->Pattern(), ".*");
  EXPECT_EQ(rules[0]->BrowserId(), chromium_id);
  const auto filters = Repo()->GetFilters();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0]->Name(), "Microsoft Teams");
  EXPECT_EQ(filters[1]->Name(), "Outlook");

  const std::string wrapped =
      "https://statics.teams.cdn.office.net/evergreen-assets/safelinks/1/atp-safelinks.html"
      "?url=https%3A%2F%2Fexample.com%2Fdoc%3Fid%3D7&locale=en-gb";
  RunResult run = Run({"https://example.org/", wrapped});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(ReadFile(chromium / "launches")),
            (std::vector<std::string>{"--profile-directory=Default|https://example.org/",
                                      "--profile-directory=Default|https://example.com/doc?id=7"}));
  EXPECT_FALSE(fs::exists(firefox / "launches"));
}

TEST_F(SystemSyncE2eTest, FirefoxNeverStartedStillGetsTheCatchAllRule) {
  const fs::path firefox = InstallStub("firefox.desktop", "firefox");

  SyncAsTheWindowDoes();

  const auto rules = Repo()->GetRules();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->BrowserId(), Repo()->GetBrowsers()[0]->Id());
  EXPECT_EQ(Repo()->GetProfiles().size(), 0u);

  RunResult run = Run({"https://example.org/x"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(ReadFile(firefox / "launches")),
            std::vector<std::string>{"https://example.org/x"});
}

}  // namespace
}  // namespace quillbend::testing
