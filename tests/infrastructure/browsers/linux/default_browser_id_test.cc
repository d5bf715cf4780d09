// Which found browser the desktop opens web links with, as the catch-all rule of a first sync
// takes it: the desktop's own answer, mapped to the browser discovery found for that entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "fakes/fakes.h"
#include "infrastructure/browsers/browser_service.h"
#include "infrastructure/browsers/linux/desktop_tools_fixture.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using fakes::WriteFile;

// Given two installed browsers and a desktop configured as each case says, the browser service
// should name the found browser of the entry the desktop opens web links with.
class DefaultBrowserIdTest : public ::testing::Test, protected DesktopToolsFixture {
 protected:
  DefaultBrowserIdTest() {
    Install("a-chromium.desktop", "chromium");
    Install("b-firefox.desktop", "firefox");
  }

  fs::path Applications() const { return root_.path() / "data" / "applications"; }

  // An entry for https links whose program is "<folder>/browser" (the folder types it).
  void Install(const std::string& id, const std::string& folder) {
    const fs::path program = root_.path() / "programs" / folder / "browser";
    WriteFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    commands_[id] = program.string();
    WriteFile(Applications() / id, "[Desktop Entry]\nType=Application\nName=" + folder +
                                       "\nExec=\"" + program.string() +
                                       "\" %u\nMimeType=x-scheme-handler/http;"
                                       "x-scheme-handler/https;\n");
  }

  std::optional<std::string> DefaultBrowserId() {
    BrowserService service(
        {.Registry = std::make_shared<DesktopEntryRegistry>(), .Writer = Writer()});
    return service.DefaultBrowserId();
  }
  std::string IdOf(const std::string& desktop_id) {
    return domain::Browser("", domain::BrowserType::Unknown, commands_.at(desktop_id)).Id();
  }

  std::map<std::string, std::string> commands_;
};

TEST_F(DefaultBrowserIdTest, NamesTheFoundBrowserOfTheDesktopsChoice) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // below the test's folder
    std::string expected;                      // the desktop id of the expected browser
  };
  const std::string quillbend_entry =
      "[Desktop Entry]\nType=Application\nName=Quillbend\nExec=\"" + Program().string() +
      "\" %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
      "X-Quillbend-Previous-Browser=b-firefox.desktop\n";
  const Case cases[] = {
      {"the user's default",
       {{"config/mimeapps.list",
         "[Default Applications]\nx-scheme-handler/http=a-chromium.desktop;\n"
         "x-scheme-handler/https=a-chromium.desktop;\n"}},
       "a-chromium.desktop"},
      {"this program, made the default after registering",
       {{"data/applications/quillbend.desktop", quillbend_entry},
        {"config/mimeapps.list",
         "[Default Applications]\nx-scheme-handler/http=quillbend.desktop;\n"
         "x-scheme-handler/https=quillbend.desktop;\n"}},
       "b-firefox.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root_.path() / "config" / "mimeapps.list");
    fs::remove(Applications() / "quillbend.desktop");
    for (const auto& [file, text] : c.files) WriteFile(root_.path() / file, text);

    EXPECT_EQ(DefaultBrowserId(), IdOf(c.expected));
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
