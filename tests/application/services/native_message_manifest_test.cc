// The native-messaging host manifests: byte-exact texts, their folders per platform and
// browser type, the Windows registry keys, and the failures of installing.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "application/services/native_message_service.h"
#include "fakes/host_fakes.h"
#include "fakes/temp_dir.h"

namespace quillbend::application {
namespace {

using domain::BrowserType;
using quillbend::fakes::MemoryCurrentUserKeys;
using quillbend::fakes::ReadFile;
using quillbend::fakes::RecordingEventBus;
using quillbend::fakes::RecordingLogger;
using quillbend::fakes::TempDir;

// Expected Chromium-family manifest, compared byte for byte. Lines end in CRLF, there is no line
// break after the closing brace, and the path is the fixture's default program path with its space
// written as is.
const char kChromiumManifest[] =
    "{\r\n"
    "  \"name\": \"com.harrowmint.quillbend.extension\",\r\n"
    "  \"description\": \"Quillbend Native Messaging Host\",\r\n"
    "  \"path\": \"/opt/quill bend/quillbend\",\r\n"
    "  \"type\": \"stdio\",\r\n"
    "  \"allowed_origins\": [\r\n"
    "    \"chrome-extension://cogppfibbojnkbnneleeopgnbddohgmd/\"\r\n"
    "  ]\r\n"
    "}";

// Differs from kChromiumManifest only in naming the extension under allowed_extensions instead of
// allowed_origins.
const char kFirefoxManifest[] =
    "{\r\n"
    "  \"name\": \"com.harrowmint.quillbend.extension\",\r\n"
    "  \"description\": \"Quillbend Native Messaging Host\",\r\n"
    "  \"path\": \"/opt/quill bend/quillbend\",\r\n"
    "  \"type\": \"stdio\",\r\n"
    "  \"allowed_extensions\": [\r\n"
    "    \"quillbend@harrowmint.com\"\r\n"
    "  ]\r\n"
    "}";

// Each test gets a fresh temporary folder, an in-memory current-user registry and a recording
// logger. The home, config and data folders all lie below that folder, so AllFiles sees every file
// a service writes.
class NativeMessageManifestTest : public ::testing::Test {
 protected:
  // std::nullopt models a program that cannot find its own path. Each call builds a new service
  // sharing registry_ and logger_ with earlier ones, so keys and log lines from one service are
  // seen through the next.
  NativeMessageService Service(PlatformKind platform,
                               std::optional<std::string> program = "/opt/quill bend/quillbend") {
    NativeMessageService::Setup setup;
    setup.platform = platform;
    setup.home_dir = (dir_.path() / "home").string();
    setup.config_dir = (dir_.path() / "config").string();
    setup.app_data_dir = (dir_.path() / "data" / "Quillbend").string();
    // This program and others_there_ are there: the texts name paths the machine need not have.
    setup.program_is_there = [this, program](const std::string& path) {
      return path == program || std::ranges::count(others_there_, path) > 0;
    };
    setup.program_path = std::move(program);
    setup.registry = registry_;
    return NativeMessageService(std::make_shared<RecordingEventBus>(), logger_, setup);
  }
  std::string Home() const { return (dir_.path() / "home").string(); }
  // Same folder as setup.app_data_dir, so Windows expectations can be built from it.
  std::string AppData() const { return (dir_.path() / "data" / "Quillbend").string(); }
  // Every regular file below the temporary folder, relative to it.
  std::vector<std::string> AllFiles() const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (e.is_regular_file())
        files.push_back(e.path().lexically_relative(dir_.path()).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Extra paths that program_is_there reports as present, letting a test stand in for another
  // installed copy of the program.
  std::vector<std::string> others_there_;
  TempDir dir_;
  std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
  std::shared_ptr<MemoryCurrentUserKeys> registry_ = std::make_shared<MemoryCurrentUserKeys>();
};

// One Linux expectation per browser type; a type with no Linux manifest has both file and text
// null.
struct LinuxCase {
  BrowserType type;
  const char* file;  // below home, or null for none
  const char* text;
};

TEST_F(NativeMessageManifestTest, LinuxManifestsAreByteExactInTheBrowsersFolders) {
  const LinuxCase cases[] = {
      // Chrome and Chromium look under $XDG_CONFIG_HOME, where their profiles are.
      {BrowserType::Chrome,
       "config/google-chrome/NativeMessagingHosts/com.harrowmint.quillbend.extension.json",
       kChromiumManifest},
      {BrowserType::Chromium,
       "config/chromium/NativeMessagingHosts/com.harrowmint.quillbend.extension.json",
       kChromiumManifest},
      {BrowserType::Firefox,
       "home/.mozilla/native-messaging-hosts/com.harrowmint.quillbend.extension.json",
       kFirefoxManifest},
      {BrowserType::FirefoxNightly,
       "home/.mozilla/native-messaging-hosts/com.harrowmint.quillbend.extension.json",
       kFirefoxManifest},
      {BrowserType::Edge, nullptr, nullptr},
      {BrowserType::Brave, nullptr, nullptr},
      {BrowserType::Vivaldi, nullptr, nullptr},
      {BrowserType::Opera, nullptr, nullptr},
      {BrowserType::Safari, nullptr, nullptr},
      {BrowserType::DuckDuckGo, nullptr, nullptr},
      {BrowserType::Custom, nullptr, nullptr},
      {BrowserType::Unknown, nullptr, nullptr},
  };
  // The same cases run in turn, with the home and config folders cleared so each type starts with
  // no manifest. Firefox and FirefoxNightly expect the same file.
  for (const LinuxCase& c : cases) {
    SCOPED_TRACE(domain::ToString(c.type));
    std::filesystem::remove_all(dir_.path() / "home");
    std::filesystem::remove_all(dir_.path() / "config");
    NativeMessageService service = Service(PlatformKind::Linux);
    // A type with no manifest on Linux already counts as installed before anything is written.
    EXPECT_EQ(service.IsInstalled(c.type), c.file == nullptr) << "before";
    service.InstallAsync(c.type);
    EXPECT_TRUE(service.IsInstalled(c.type)) << "after";
    if (c.file == nullptr) {
      // Nothing may appear anywhere below the temporary folder, the data folder included.
      EXPECT_EQ(AllFiles(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(AllFiles(), std::vector<std::string>{c.file});
      EXPECT_EQ(ReadFile(dir_.path() / c.file), c.text);
    }
  }
  // Linux writes no registry values, and the whole loop, no-op installs included, logs nothing.
  EXPECT_TRUE(registry_->defaults.empty());
  EXPECT_TRUE(logger_->Entries().empty());
}

// A plain file at home/.mozilla blocks the folder the Firefox manifest needs. IsInstalled answers
// false without throwing, InstallAsync lets the filesystem error through, and the type is still
// not installed afterwards.
TEST_F(NativeMessageManifestTest, AManifestFolderThatIsAFileIsNoInstalledManifest) {
  quillbend::fakes::WriteFile(dir_.path() / "home/.mozilla", "");
  NativeMessageService service = Service(PlatformKind::Linux);
  EXPECT_FALSE(service.IsInstalled(BrowserType::Firefox));
  EXPECT_THROW(service.InstallAsync(BrowserType::Firefox), std::exception);
  EXPECT_FALSE(service.IsInstalled(BrowserType::Firefox));
}

// Given a manifest already in place, we should count it installed only when it starts this
// program (the other programs here are gone), so that a moved program's next sync writes it
// again.
TEST_F(NativeMessageManifestTest, AManifestIsInstalledOnlyWhenItNamesThisProgram) {
  // Each text overwrites the Firefox manifest before a fresh service checks it. others_there_ is
  // empty, so /opt/old/quillbend does not count as present. Only the exact kFirefoxManifest counts
  // as installed, and every install, including the one over the matching text, leaves
  // kFirefoxManifest behind.
  const std::pair<const char*, std::string> cases[] = {
      {"this program's", kFirefoxManifest},
      {"a moved program's", "{\"path\": \"/opt/old/quillbend\"}"},
      {"no path", "{\"name\": \"com.harrowmint.quillbend.extension\"}"},
      {"a path that is no text", "{\"path\": 7}"},
      {"no JSON", std::string(5000, 'x')},
  };
  const auto file =
      dir_.path() / "home/.mozilla/native-messaging-hosts/com.harrowmint.quillbend.extension.json";
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    quillbend::fakes::WriteFile(file, text);
    NativeMessageService service = Service(PlatformKind::Linux);
    EXPECT_EQ(service.IsInstalled(BrowserType::Firefox), text == kFirefoxManifest);
    service.InstallAsync(BrowserType::Firefox);
    EXPECT_TRUE(service.IsInstalled(BrowserType::Firefox));
    EXPECT_EQ(ReadFile(file), kFirefoxManifest);
  }
  // A program that does not know its own path has nothing better to write.
  quillbend::fakes::WriteFile(file, "{\"path\": \"/opt/old/quillbend\"}");
  // With no program path, a manifest naming another, absent program still counts as installed.
  EXPECT_TRUE(Service(PlatformKind::Linux, std::nullopt).IsInstalled(BrowserType::Firefox));
}

TEST_F(NativeMessageManifestTest, InstallingAgainReplacesTheFile) {
  auto path =
      dir_.path() / "home/.mozilla/native-messaging-hosts/com.harrowmint.quillbend.extension.json";
  std::filesystem::create_directories(path.parent_path());
  // The old content is far longer than the manifest, so an exact match afterwards shows the file
  // was truncated, with none of the old bytes left after the new text.
  quillbend::fakes::WriteFile(path, std::string(5000, 'x'));
  Service(PlatformKind::Linux).InstallAsync(BrowserType::Firefox);
  EXPECT_EQ(ReadFile(path), kFirefoxManifest);
}

// GetManifestFolder ends each folder with its separator and returns an empty string where a
// platform has no manifest for that type.
TEST_F(NativeMessageManifestTest, FoldersByPlatformAndType) {
  struct Case {
    PlatformKind platform;
    BrowserType type;
    std::string folder;
  };
  const std::string h = Home();
  const std::string a = AppData();
  // Windows folders use backslashes below the data folder, and Edge and Brave share the Chrome
  // folder. Mac folders use slashes below the home folder. Opera, Mac Safari, Linux Edge and the
  // unknown platform get no folder.
  const Case cases[] = {
      {PlatformKind::Windows, BrowserType::Edge, a + "\\NativeMessagingHosts\\Chrome\\"},
      {PlatformKind::Windows, BrowserType::Brave, a + "\\NativeMessagingHosts\\Chrome\\"},
      {PlatformKind::Windows, BrowserType::FirefoxNightly, a + "\\NativeMessagingHosts\\Mozilla\\"},
      {PlatformKind::Windows, BrowserType::Opera, ""},
      {PlatformKind::Mac, BrowserType::Firefox,
       h + "/Library/Application Support/Mozilla/NativeMessagingHosts/"},
      {PlatformKind::Mac, BrowserType::Brave,
       h + "/Library/Application Support/BraveSoftware/Brave-Browser/NativeMessagingHosts/"},
      {PlatformKind::Mac, BrowserType::Chrome,
       h + "/Library/Application Support/Google/Chrome/NativeMessagingHosts/"},
      {PlatformKind::Mac, BrowserType::Chromium,
       h + "/Library/Application Support/Chromium/NativeMessagingHosts/"},
      {PlatformKind::Mac, BrowserType::Edge,
       h + "/Library/Application Support/Microsoft Edge/NativeMessagingHosts/"},
      {PlatformKind::Mac, BrowserType::Vivaldi,
       h + "/Library/Application Support/Vivaldi/NativeMessagingHosts/"},
      {PlatformKind::Mac, BrowserType::Safari, ""},
      {PlatformKind::Linux, BrowserType::Edge, ""},
      {PlatformKind::Unknown, BrowserType::Chrome, ""},
      {PlatformKind::Unknown, BrowserType::Firefox, ""},
  };
  for (const Case& c : cases) {
    // The platform is traced as its integer value.
    SCOPED_TRACE(domain::ToString(c.type) + " on platform " +
                 std::to_string(static_cast<int>(c.platform)));
    EXPECT_EQ(Service(c.platform).GetManifestFolder(c.type), c.folder);
  }
}

// Registry values are stored under keys without a hive prefix. Opera writes no file and adds no
// key, so exactly three keys remain.
TEST_F(NativeMessageManifestTest, WindowsSharesOneFilePerFamilyAndKeysEachVendor) {
  // Given Edge and then Chrome on Windows, we should find one Chromium-family manifest and two
  // keys pointing at it; Firefox gets its own file and the Mozilla key.
  auto service = Service(PlatformKind::Windows, "C:\\Apps\\tool.exe");
  service.InstallAsync(BrowserType::Edge);
  service.InstallAsync(BrowserType::Chrome);
  service.InstallAsync(BrowserType::Firefox);
  service.InstallAsync(BrowserType::Opera);

  const std::string chrome_file =
      AppData() + "\\NativeMessagingHosts\\Chrome\\com.harrowmint.quillbend.extension.json";
  const std::string firefox_file =
      AppData() + "\\NativeMessagingHosts\\Mozilla\\com.harrowmint.quillbend.extension.json";
  EXPECT_EQ(
      registry_->defaults,
      (std::map<std::string, std::string>{
          {"SOFTWARE\\Google\\Chrome\\NativeMessagingHosts\\com.harrowmint.quillbend.extension",
           chrome_file},
          {"SOFTWARE\\Microsoft\\Edge\\NativeMessagingHosts\\com.harrowmint.quillbend.extension",
           chrome_file},
          {"SOFTWARE\\Mozilla\\NativeMessagingHosts\\com.harrowmint.quillbend.extension",
           firefox_file}}));
  std::string text = ReadFile(chrome_file);
  // The Windows path is JSON-escaped in the text, each backslash doubled.
  EXPECT_NE(text.find("  \"path\": \"C:\\\\Apps\\\\tool.exe\",\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("allowed_origins"), std::string::npos);
  EXPECT_NE(ReadFile(firefox_file).find("allowed_extensions"), std::string::npos);
}

// Given another copy's Chromium-family manifest on Windows, installing for a newly found vendor
// should leave the file as that copy wrote it and still point the vendor's key at it.
TEST_F(NativeMessageManifestTest, AnotherCopysSharedManifestStaysAndNewKeysPointAtIt) {
  // others_there_ makes copy a's path count as present for both services, so copy b finds a
  // manifest that names a living program.
  others_there_ = {"C:\\Apps\\a\\tool.exe"};
  Service(PlatformKind::Windows, others_there_[0]).InstallAsync(BrowserType::Chrome);
  const std::string file =
      AppData() + "\\NativeMessagingHosts\\Chrome\\com.harrowmint.quillbend.extension.json";
  const std::string written = ReadFile(file);

  auto service = Service(PlatformKind::Windows, "C:\\Apps\\b\\tool.exe");
  // Edge counts as installed even though only Chrome's key exists so far, because the shared file
  // names a program that is there.
  EXPECT_TRUE(service.IsInstalled(BrowserType::Edge));
  service.InstallAsync(BrowserType::Edge);
  // Still copy a's text, not rewritten with copy b's path.
  EXPECT_EQ(ReadFile(file), written);
  EXPECT_EQ(
      registry_->defaults,
      (std::map<std::string, std::string>{
          {"SOFTWARE\\Google\\Chrome\\NativeMessagingHosts\\com.harrowmint.quillbend.extension",
           file},
          {"SOFTWARE\\Microsoft\\Edge\\NativeMessagingHosts\\com.harrowmint.quillbend.extension",
           file}}));
  // Neither service logged anything, at any level.
  EXPECT_TRUE(logger_->Entries().empty());
}

// Given every browser's manifest installed beside another program's, uninstalling should remove
// exactly ours (and on Windows our keys), with a manifest folder left empty, and say what went.
TEST_F(NativeMessageManifestTest, UninstallingRemovesOurManifestsAndKeysOnly) {
  // Another host's registry value, which uninstalling must leave alone.
  const std::string other_key = "SOFTWARE\\Mozilla\\NativeMessagingHosts\\org.example.other";
  struct Case {
    PlatformKind platform;
    // Files below the home ("{home}"), configuration ("{config}") or data ("{data}") folder, or
    // registry keys.
    std::vector<std::string> removed;
  };
  const std::string file = NativeMessageService::kManifestFileName;
  // Expected UninstallAll results in the exact order returned. Windows reports registry keys with
  // the HKEY_CURRENT_USER prefix, although registry_->defaults stores them without it.
  const Case cases[] = {
      {PlatformKind::Linux,
       {"{config}/google-chrome/NativeMessagingHosts/" + file,
        "{config}/chromium/NativeMessagingHosts/" + file,
        "{home}/.mozilla/native-messaging-hosts/" + file}},
      {PlatformKind::Windows,
       {"{data}\\NativeMessagingHosts\\Chrome\\" + file,
        "HKEY_CURRENT_USER\\SOFTWARE\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts\\"
        "com.harrowmint.quillbend.extension",
        "HKEY_CURRENT_USER\\SOFTWARE\\Google\\Chrome\\NativeMessagingHosts\\"
        "com.harrowmint.quillbend.extension",
        "HKEY_CURRENT_USER\\SOFTWARE\\Chromium\\NativeMessagingHosts\\"
        "com.harrowmint.quillbend.extension",
        "{data}\\NativeMessagingHosts\\Mozilla\\" + file,
        "HKEY_CURRENT_USER\\SOFTWARE\\Mozilla\\NativeMessagingHosts\\"
        "com.harrowmint.quillbend.extension",
        "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Edge\\NativeMessagingHosts\\"
        "com.harrowmint.quillbend.extension",
        "HKEY_CURRENT_USER\\SOFTWARE\\Vivaldi\\NativeMessagingHosts\\"
        "com.harrowmint.quillbend.extension"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform == PlatformKind::Linux ? "Linux" : "Windows");
    // The whole temporary folder is wiped so the previous platform's files are gone, and the
    // registry is reset to hold only the foreign value.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    registry_->defaults = {{other_key, "C:\\other.json"}};
    auto service = Service(c.platform);
    // Every type is installed, including those without a manifest.
    for (BrowserType type : domain::kAllBrowserTypes) service.InstallAsync(type);
    // A foreign manifest in the Firefox folder keeps that folder from becoming empty, so it must
    // survive while our own file there goes.
    quillbend::fakes::WriteFile(Home() + "/.mozilla/native-messaging-hosts/org.example.other.json",
                                "{}");

    std::vector<std::string> expected;
    // item is taken by value so its token can be replaced; for example
    // "{home}/.mozilla/native-messaging-hosts/..." becomes Home() +
    // "/.mozilla/native-messaging-hosts/...".
    for (std::string item : c.removed) {
      for (const auto& [token, folder] :
           {std::pair{"{home}", Home()}, std::pair{"{config}", (dir_.path() / "config").string()},
            std::pair{"{data}", AppData()}}) {
        // Tokens are replaced only at the start of an entry.
        if (item.starts_with(token)) item = folder + item.substr(std::strlen(token));
      }
      expected.push_back(item);
    }
    EXPECT_EQ(service.UninstallAll(), expected);

    // Only the foreign manifest is left, so every manifest we wrote, in the data folder too, has
    // been removed.
    EXPECT_EQ(AllFiles(), std::vector<std::string>{
                              "home/.mozilla/native-messaging-hosts/org.example.other.json"});
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "config/chromium/NativeMessagingHosts"))
        << "a folder left empty goes";
    // Only the foreign value remains, so our keys went and no other key was touched.
    EXPECT_EQ(registry_->defaults,
              (std::map<std::string, std::string>{{other_key, "C:\\other.json"}}));
    // A second uninstall removes nothing and reports an empty list.
    EXPECT_EQ(service.UninstallAll(), std::vector<std::string>{}) << "nothing is left to remove";
    // Only error lines are checked; the removals may log at other levels.
    EXPECT_EQ(logger_->Lines(LogLevel::Error), std::vector<std::string>{});
  }
}

// GetRegistryKey is static and returns the key prefix with a trailing backslash, or an empty
// string for types with no key. Firefox and FirefoxNightly share one key.
TEST_F(NativeMessageManifestTest, RegistryKeysByType) {
  const std::pair<BrowserType, const char*> cases[] = {
      {BrowserType::Firefox, "SOFTWARE\\Mozilla\\NativeMessagingHosts\\"},
      {BrowserType::FirefoxNightly, "SOFTWARE\\Mozilla\\NativeMessagingHosts\\"},
      {BrowserType::Brave, "SOFTWARE\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts\\"},
      {BrowserType::Chrome, "SOFTWARE\\Google\\Chrome\\NativeMessagingHosts\\"},
      {BrowserType::Chromium, "SOFTWARE\\Chromium\\NativeMessagingHosts\\"},
      {BrowserType::Edge, "SOFTWARE\\Microsoft\\Edge\\NativeMessagingHosts\\"},
      {BrowserType::Vivaldi, "SOFTWARE\\Vivaldi\\NativeMessagingHosts\\"},
      {BrowserType::Opera, ""},
      {BrowserType::Safari, ""},
  };
  for (const auto& [type, key] : cases) {
    EXPECT_EQ(NativeMessageService::GetRegistryKey(type), key) << domain::ToString(type);
  }
}

TEST_F(NativeMessageManifestTest, ProgramPathIsEscapedAsAJsonString) {
  // Each pair is the program path and its JSON-escaped form. Backslashes are doubled, quotes and
  // tabs escaped, spaces kept, and UTF-8 bytes written unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Apps\\tool.exe", "C:\\\\Apps\\\\tool.exe"},
      {"/opt/quill bend/quillbend", "/opt/quill bend/quillbend"},
      {"/opt/a\"b/quillbend", "/opt/a\\\"b/quillbend"},
      {"/opt/tab\there", "/opt/tab\\there"},
      {"/opt/\xC3\xA9t\xC3\xA9/quillbend", "/opt/\xC3\xA9t\xC3\xA9/quillbend"},
  };
  for (const auto& [path, written] : cases) {
    // GetManifestText builds the text without writing any file.
    std::string text = Service(PlatformKind::Linux, path).GetManifestText(BrowserType::Chrome);
    EXPECT_NE(text.find(std::string("  \"path\": \"") + written + "\",\r\n"), std::string::npos)
        << path << "\n"
        << text;
  }
}

TEST_F(NativeMessageManifestTest, UnknownProgramPathFailsInstalling) {
  // With no program path, a type that has a manifest throws runtime_error, writes no file, and
  // logs exactly one error made of the common prefix and the reason.
  auto service = Service(PlatformKind::Linux, std::nullopt);
  EXPECT_THROW(service.InstallAsync(BrowserType::Chrome), std::runtime_error);
  EXPECT_EQ(AllFiles(), std::vector<std::string>{});
  ASSERT_EQ(logger_->Lines(LogLevel::Error).size(), 1u);
  EXPECT_EQ(logger_->Lines(LogLevel::Error)[0],
            "Could not install native message handler: The program's own path could not be "
            "determined");
  // A type without a manifest still installs nothing, quietly.
  EXPECT_NO_THROW(service.InstallAsync(BrowserType::Opera));
}

TEST_F(NativeMessageManifestTest, RegistryFailureIsRaisedAndTheFileStays) {
  // Every registry write fails in the fake.
  registry_->fail = true;
  auto service = Service(PlatformKind::Windows, "C:\\Apps\\tool.exe");
  EXPECT_THROW(service.InstallAsync(BrowserType::Chrome), std::runtime_error);
  EXPECT_EQ(logger_->Lines(LogLevel::Error),
            (std::vector<std::string>{
                "Could not install native message handler: Access to the registry key is denied"}));
  // The manifest file is written before the key, so the failed key write leaves exactly one file
  // behind.
  EXPECT_EQ(AllFiles().size(), 1u);
}

TEST_F(NativeMessageManifestTest, FolderThatCannotBeCreatedIsRaised) {
  // A plain file where the home folder should be makes creating the manifest folder fail.
  quillbend::fakes::WriteFile(dir_.path() / "home", "a file where the home folder should be");
  // The filesystem error keeps its own type on the way out, and is still logged with the common
  // prefix.
  EXPECT_THROW(Service(PlatformKind::Linux).InstallAsync(BrowserType::Firefox),
               std::filesystem::filesystem_error);
  ASSERT_EQ(logger_->Lines(LogLevel::Error).size(), 1u);
  EXPECT_TRUE(
      logger_->Lines(LogLevel::Error)[0].starts_with("Could not install native message handler: "));
}

}  // namespace
}  // namespace quillbend::application
