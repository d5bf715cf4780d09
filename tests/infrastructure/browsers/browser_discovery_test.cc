/*
 * Checks that browsers are discovered from a Windows-style registry held in a MemoryRegistry. The
 * fixture writes three kinds of entries into the LocalMachine and CurrentUser hives:
 * RegisteredApplications values, capabilities URLAssociations and shell\open\command values. It
 * then runs BrowserService::FindBrowsers and compares the id, cosmetic name, type and cleaned
 * command of each result with expected Found values. Further tests call RegistryReader directly
 * for handler order, command cleaning and the ClassesRoot fallback, call
 * RegistryKeyExtensions::TryGetAssociation, and check that registry errors reach the caller. The
 * one registry_ is shared by the fixture, the service and an optional writer, so every write made
 * before Find is what discovery reads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "domain/hash.h"
#include "infrastructure/browsers/browser_service.h"
#include "infrastructure/browsers/registry_key_extensions.h"
#include "infrastructure/browsers/registry_reader.h"
#include "infrastructure/browsers/registry_writer.h"
#include "fakes/fakes.h"
#include "infrastructure/registry/registry_store.h"

namespace quillbend::infrastructure {
namespace {

using domain::BrowserType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A flat copy of one discovered browser, so ElementsAre can compare results by the defaulted
// equality.
struct Found {
  std::string id;
  std::string cosmetic_name;
  BrowserType type;
  std::string command;
  bool operator==(const Found&) const = default;
};

// gtest calls this when an expectation fails; the type prints as its integer value and the id is
// left out.
void PrintTo(const Found& f, std::ostream* os) {
  *os << "{" << f.cosmetic_name << ", " << static_cast<int>(f.type) << ", " << f.command << "}";
}

// The id is the hash of the cleaned command, so the expected id follows from the command alone and
// two entries with the same command get the same id.
Found Expect(std::string cosmetic_name, BrowserType type, std::string command) {
  return {domain::Hash::Compute(command), std::move(cosmetic_name), type, std::move(command)};
}

// Given a registry laid out as on a Windows machine, we should find the https handlers.
class BrowserDiscoveryTest : public testing::Test {
 protected:
  // Each call opens a new key object on the shared registry, so no key handle is kept between
  // steps.
  std::unique_ptr<IRegistryKey> Hive(RegistryHive hive) { return registry_->OpenBaseKey(hive); }

  // A registered application: its value under RegisteredApplications and, when `https` is
  // given, its capabilities with that association.
  void RegisterApp(RegistryHive hive, const std::string& name, const std::string& caps,
                   std::optional<RegistryValue> https, bool also_http = true) {
    // Adds `name` under RegisteredApplications with the capabilities path as its data, creating
    // that key on the first call in the hive.
    Hive(hive)
        ->CreateSubKey("SOFTWARE\\RegisteredApplications")
        ->SetValue(name, RegistryValue::String(caps));
    // Without `https` only the RegisteredApplications entry is written, which is how the cases
    // with a missing or http-only capabilities key are built.
    if (!https) return;
    auto urls = Hive(hive)->CreateSubKey(caps + "\\URLAssociations");
    // With the default of true, every registered app also counts as an http handler; the http
    // count further down relies on this.
    if (also_http) urls->SetValue("http", *https);
    urls->SetValue("https", *https);
  }

  // Writes the unnamed default value of shell\open\command under SOFTWARE\Classes\<prog_id> in the
  // given hive.
  void SetCommand(RegistryHive hive, const std::string& prog_id, const std::string& command) {
    Hive(hive)
        ->CreateSubKey("SOFTWARE\\Classes\\" + prog_id + "\\shell\\open\\command")
        ->SetValue("", RegistryValue::String(command));
  }

  // A new service is built on every call, so it reads the registry as it stands then, and writer_
  // stays null unless a test has set it.
  std::vector<Found> Find() {
    BrowserService service(
        {.Registry = registry_, .Writer = writer_, .Commands = CommandStyle::kWindows});
    std::vector<Found> found;
    // The key of each pair must equal the browser's own Id(), which the check inside the loop
    // enforces.
    for (const auto& [id, browser] : service.FindBrowsers()) {
      EXPECT_EQ(id, browser->Id());
      found.push_back({id, browser->CosmeticName(), browser->Type(), browser->Command()});
    }
    return found;
  }

  // Chrome, Firefox and a set of non-browsers under HKEY_LOCAL_MACHINE; Brave, a beta channel,
  // a custom browser and repeats under HKEY_CURRENT_USER.
  void LayOutMachine() {
    const auto M = RegistryHive::LocalMachine;
    const auto U = RegistryHive::CurrentUser;
    // The same app name and ProgId are registered again under CurrentUser further down; the
    // expected list holds kChrome only once.
    RegisterApp(M, "Google Chrome",
                "Software\\Clients\\StartMenuInternet\\Google Chrome\\Capabilities",
                RegistryValue::String("ChromeHTML"));
    // The quotes and everything after the program are dropped: kChrome's command is the bare path.
    SetCommand(M, "ChromeHTML",
               "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" "
               "--single-argument %1");
    // The expected cosmetic name is "Firefox", not this registered name, so the shown name is not
    // taken from RegisteredApplications.
    RegisterApp(M, "Firefox-308046B0AF4A39CB",
                "Software\\Clients\\StartMenuInternet\\Firefox-308046B0AF4A39CB\\Capabilities",
                RegistryValue::String("FirefoxURL-308046B0AF4A39CB"));
    SetCommand(M, "FirefoxURL-308046B0AF4A39CB",
               "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"");
    // Not browsers, or not reachable: an http-only handler, a missing capabilities key, a
    // capabilities path given as a number, an association that is a number, a launcher of
    // another product, and an empty command.
    Hive(M)
        ->CreateSubKey("Software\\Clients\\Media\\Capabilities\\URLAssociations")
        ->SetValue("http", RegistryValue::String("FirefoxURL-308046B0AF4A39CB"));
    // Points at the Media capabilities created just above, which map only http: a handler for http
    // but not for https.
    RegisterApp(M, "Old Viewer", "Software\\Clients\\Media\\Capabilities", std::nullopt);
    // No capabilities key is ever created at this path.
    RegisterApp(M, "Paint", "Software\\Microsoft\\Paint\\Capabilities", std::nullopt);
    // The RegisteredApplications key already exists, so it is opened writable and given a DWORD
    // value in place of a capabilities path.
    Hive(M)
        ->OpenSubKey("SOFTWARE\\RegisteredApplications", true)
        ->SetValue("Numbered", RegistryValue::DWord(5));
    // The https association is a number rather than a ProgId; it is missing from both handler
    // lists further down.
    RegisterApp(M, "Dword Association", "Software\\Dword\\Capabilities", RegistryValue::DWord(1));
    // Listed among the https handlers further down, yet absent from the found browsers.
    RegisterApp(M, "Launcher", "Software\\Launcher\\Capabilities",
                RegistryValue::String("LauncherURL"));
    SetCommand(M, "LauncherURL", "\"C:\\Program Files\\Other\\launcher.exe\" %1");
    RegisterApp(M, "Blank", "Software\\Blank\\Capabilities", RegistryValue::String("BlankURL"));
    // An empty command: Blank is an https handler but yields no browser.
    SetCommand(M, "BlankURL", "");

    RegisterApp(U, "Google Chrome", "Software\\Clients\\Chrome\\Capabilities",
                RegistryValue::String("ChromeHTML"));
    // An ExpandString association is read like a String; the command's upper-case program name is
    // kept as written in kBrave.
    RegisterApp(U, "Brave", "Software\\BraveSoftware\\Capabilities",
                RegistryValue::ExpandString("BraveHTML"));
    SetCommand(U, "BraveHTML",
               "\"C:\\Users\\me\\AppData\\Local\\BraveSoftware\\Brave-Browser\\Application\\"
               "BRAVE.EXE\" --single-argument \"%1\"");
    // Expected with the cosmetic name "Google Chrome" and a separate entry, because its different
    // command hashes to a different id.
    RegisterApp(U, "Google Chrome Beta", "Software\\Clients\\Chrome Beta\\Capabilities",
                RegistryValue::String("ChromeBHTML"));
    SetCommand(U, "ChromeBHTML",
               "\"C:\\Program Files\\Google\\Chrome Beta\\Application\\chrome.exe\" %1");
    RegisterApp(U, "My Tool", "Software\\Tool\\Capabilities", RegistryValue::String("ToolURL"));
    // Unquoted, mixed-case ".Exe" and unknown to the type list, so it is found as Custom with the
    // name "Unknown".
    SetCommand(U, "ToolURL", "C:\\Tools\\MyCustomBrowser.Exe %1");
  }

  std::shared_ptr<MemoryRegistry> registry_ = std::make_shared<MemoryRegistry>();
  fakes::FakeLoggerFactory logs_;
  // Null unless a test sets it; Find passes it to the service either way.
  std::shared_ptr<RegistryWriter> writer_;
};

const Found kChrome = Expect("Google Chrome", BrowserType::Chrome,
                             "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
const Found kFirefox =
    Expect("Firefox", BrowserType::Firefox, "C:\\Program Files\\Mozilla Firefox\\firefox.exe");
const Found kBrave =
    Expect("Brave", BrowserType::Brave,
           "C:\\Users\\me\\AppData\\Local\\BraveSoftware\\Brave-Browser\\Application\\BRAVE.EXE");
const Found kChromeBeta = Expect("Google Chrome", BrowserType::Chrome,
                                 "C:\\Program Files\\Google\\Chrome Beta\\Application\\chrome.exe");
const Found kCustom = Expect("Unknown", BrowserType::Custom, "C:\\Tools\\MyCustomBrowser.Exe");

// Machine entries come first, in registry order, then user entries; the user repeat of Chrome,
// Launcher and Blank add nothing.
TEST_F(BrowserDiscoveryTest, FindsTheHttpsHandlersOfBothHivesMachineFirst) {
  LayOutMachine();
  EXPECT_THAT(Find(), ElementsAre(kChrome, kFirefox, kBrave, kChromeBeta, kCustom));
}

TEST_F(BrowserDiscoveryTest, NoRegisteredApplicationsFindsNothing) {
  // A command alone, with no RegisteredApplications entry, is not found: discovery starts from
  // RegisteredApplications.
  SetCommand(RegistryHive::LocalMachine, "ChromeHTML", "C:\\chrome.exe");
  EXPECT_THAT(Find(), IsEmpty());
}

TEST_F(BrowserDiscoveryTest, TheUsersClassesWinForAProgIdRegisteredUnderBoth) {
  RegisterApp(RegistryHive::LocalMachine, "Firefox", "Software\\Firefox\\Capabilities",
              RegistryValue::String("FirefoxURL"));
  SetCommand(RegistryHive::LocalMachine, "FirefoxURL", "\"C:\\Program Files\\firefox.exe\" %1");
  // The same ProgId has a command in both hives; the expected result uses the CurrentUser command.
  SetCommand(RegistryHive::CurrentUser, "FirefoxURL", "\"C:\\Users\\me\\firefox.exe\" %1");
  EXPECT_THAT(Find(),
              ElementsAre(Expect("Firefox", BrowserType::Firefox, "C:\\Users\\me\\firefox.exe")));
}

TEST_F(BrowserDiscoveryTest, TheProgramsOwnRegistrationIsNeverABrowser) {
  LayOutMachine();
  const std::string own = "C:\\Program Files\\chrome-tools\\Quillbend.exe";
  // The last argument is a predicate that answers true for any string, and the writer shares
  // registry_ so its entries land where Find reads.
  writer_ = std::make_shared<RegistryWriter>(registry_, std::make_shared<fakes::FakeNotifier>(),
                                             logs_.CreateLogger("RegistryWriter"), own,
                                             [](const std::string&) { return true; });
  // ASSERT stops the test if registration fails, since the check below assumes the registration
  // exists.
  ASSERT_TRUE(writer_->RegisterAsync());
  // The same executable under another name and ProgId, as an installer might add it.
  RegisterApp(RegistryHive::LocalMachine, "Link Router", "Software\\Router\\Capabilities",
              RegistryValue::String("RouterURL"));
  // The same executable under a new app name and ProgId; it must still be left out, so the match
  // is on the executable, not on those names.
  SetCommand(RegistryHive::LocalMachine, "RouterURL", "\"" + own + "\" \"%1\"");

  EXPECT_THAT(Find(), ElementsAre(kChrome, kFirefox, kBrave, kChromeBeta, kCustom));
}

TEST_F(BrowserDiscoveryTest, ListsHandlersInRegistryOrderMachineThenUser) {
  LayOutMachine();
  RegistryReader reader(registry_);
  // Each handler is a RegisteredApplications entry whose association for the scheme is text.
  // Repeats are kept, as is Google Chrome listed twice, and so are entries without a usable
  // command. Paint, Numbered and Dword Association do not appear.
  auto handlers = reader.GetProtocolHandlers("https");
  std::vector<std::string> texts;
  for (const auto& h : handlers) texts.push_back(h.ToString());
  EXPECT_THAT(
      texts,
      ElementsAre("ProtocolHandler { AppName = Google Chrome, AssociationId = ChromeHTML }",
                  "ProtocolHandler { AppName = Firefox-308046B0AF4A39CB, AssociationId = "
                  "FirefoxURL-308046B0AF4A39CB }",
                  "ProtocolHandler { AppName = Launcher, AssociationId = LauncherURL }",
                  "ProtocolHandler { AppName = Blank, AssociationId = BlankURL }",
                  "ProtocolHandler { AppName = Google Chrome, AssociationId = ChromeHTML }",
                  "ProtocolHandler { AppName = Brave, AssociationId = BraveHTML }",
                  "ProtocolHandler { AppName = Google Chrome Beta, AssociationId = ChromeBHTML }",
                  "ProtocolHandler { AppName = My Tool, AssociationId = ToolURL }"));
  // Nine for http: the eight https handlers plus Old Viewer, whose capabilities map only http.
  EXPECT_THAT(reader.GetProtocolHandlers("http"), ::testing::SizeIs(9));
  EXPECT_THAT(reader.GetProtocolHandlers("ftp"), IsEmpty());
}

TEST(RegistryReaderTest, CleansTheRegisteredCommand) {
  struct Case {
    CommandStyle style;
    const char* registered;
    const char* cleaned;
  };
  constexpr CommandStyle kWin = CommandStyle::kWindows;
  constexpr CommandStyle kDesktop = CommandStyle::kDesktopEntry;
  // Windows style: quotes are removed and the command is cut after a program name that ends in
  // ".exe", whether a blank, a tab or a quote follows. A command without such an ending stays as
  // it is, apart from removing enclosing quotes.
  const Case cases[] = {
      {kWin, "\"C:\\App\\chrome.exe\" --single-argument %1", "C:\\App\\chrome.exe"},
      {kWin, "\"C:\\App\\BRAVE.EXE\" \"%1\"", "C:\\App\\BRAVE.EXE"},
      {kWin, "C:\\App\\Mixed.ExE -flag", "C:\\App\\Mixed.ExE"},
      {kWin, "C:\\App\\chrome.exe\"%1\"", "C:\\App\\chrome.exe"},
      // Only a program name ends at ".exe": a folder name that merely contains it does not.
      {kWin, "C:\\a.exe\\b.exe %1", "C:\\a.exe\\b.exe"},
      {kWin, "\"C:\\Users\\jo.Exeter\\Chrome\\chrome.exe\" %1",
       "C:\\Users\\jo.Exeter\\Chrome\\chrome.exe"},
      {kWin, "C:\\tools.executables\\x.exe\t%1", "C:\\tools.executables\\x.exe"},
      {kWin, ".exe then other.exe %1", ".exe then other.exe %1"},
      {kWin, "\"/opt/My Browser/browser\"", "/opt/My Browser/browser"},
      {kWin, "/usr/bin/firefox %u", "/usr/bin/firefox %u"},
      {kWin, "", ""},
      // A desktop entry's program is a whole path: nothing is cut from it.
      {kDesktop, "\"/opt/firefox.executables/firefox\"", "/opt/firefox.executables/firefox"},
      {kDesktop, "\"/home/jo.Exeter/bin/firefox\"", "/home/jo.Exeter/bin/firefox"},
      {kDesktop, "\"/opt/wine/chrome.exe --x\"", "/opt/wine/chrome.exe --x"},
      {kDesktop, "", ""},
  };
  for (const auto& c : cases) {
    // The registered text is streamed on failure to show which case broke.
    EXPECT_EQ(RegistryReader::CleanCommand(c.registered, c.style), c.cleaned) << c.registered;
  }
}

// A registry whose HKEY_CLASSES_ROOT shows nothing, as a view of the other bitness might.
class NoClassesRegistry : public IRegistry {
 public:
  // ClassesRoot is served from a separate, always empty registry; every other hive comes from
  // inner_.
  std::unique_ptr<IRegistryKey> OpenBaseKey(RegistryHive hive) override {
    if (hive == RegistryHive::ClassesRoot) return empty_.OpenBaseKey(hive);
    return inner_.OpenBaseKey(hive);
  }
  MemoryRegistry inner_;
  MemoryRegistry empty_;
};

TEST(RegistryReaderTest, FallsBackToTheMachineClassesWhenClassesRootLacksTheProgId) {
  auto registry = std::make_shared<NoClassesRegistry>();
  registry->inner_.OpenBaseKey(RegistryHive::LocalMachine)
      ->CreateSubKey("SOFTWARE\\Classes\\OperaStable\\shell\\open\\command")
      ->SetValue("", RegistryValue::ExpandString("\"C:\\Opera\\opera.exe\" %1"));
  RegistryReader reader(registry, CommandStyle::kWindows);
  // The ProgId differs in case from the stored key and still matches, and the ExpandString command
  // is cleaned to the program path.
  EXPECT_EQ(reader.FindCommand("operastable"), "C:\\Opera\\opera.exe");
  EXPECT_EQ(reader.FindCommand("Missing"), std::nullopt);

  std::optional<std::string> command = "stale";
  // A null key gives false, and the output is reset to nullopt rather than left at its old value.
  EXPECT_FALSE(
      RegistryReader::TryGetCommand(nullptr, "OperaStable", command, CommandStyle::kWindows));
  EXPECT_EQ(command, std::nullopt);
}

TEST(RegistryKeyExtensionsTest, AnAssociationMustBeATextUnderAnExistingCapabilitiesKey) {
  MemoryRegistry registry;
  auto root = registry.OpenBaseKey(RegistryHive::LocalMachine);
  auto apps = root->CreateSubKey("SOFTWARE\\RegisteredApplications");
  apps->SetValue("Text", RegistryValue::String("SOFTWARE\\Text\\Capabilities"));
  apps->SetValue("Number", RegistryValue::String("SOFTWARE\\Number\\Capabilities"));
  apps->SetValue("NoUrls", RegistryValue::String("SOFTWARE\\NoUrls\\Capabilities"));
  root->CreateSubKey("SOFTWARE\\Text\\Capabilities\\URLAssociations")
      ->SetValue("https", RegistryValue::String("TextURL"));
  root->CreateSubKey("SOFTWARE\\Number\\Capabilities\\URLAssociations")
      ->SetValue("https", RegistryValue::DWord(3));
  root->CreateSubKey("SOFTWARE\\NoUrls\\Capabilities");

  struct Case {
    const char* name;
    std::optional<std::string> association;
  };
  const Case cases[] = {{"Text", "TextURL"},
                        {"Number", std::nullopt},
                        {"NoUrls", std::nullopt},
                        {"Absent", std::nullopt}};
  for (const auto& c : cases) {
    std::optional<std::string> association = "stale";
    // The scheme is asked for as "HTTPS" while the value is stored as "https", so value names
    // match without regard to case. The result is true only for a text association; in every other
    // case the output is reset from "stale" to nullopt.
    EXPECT_EQ(RegistryKeyExtensions::TryGetAssociation(*root, *apps, c.name, "HTTPS", association),
              c.association.has_value())
        << c.name;
    EXPECT_EQ(association, c.association) << c.name;
  }
}

class FailingRegistry : public IRegistry {
 public:
  std::unique_ptr<IRegistryKey> OpenBaseKey(RegistryHive) override {
    // Every base-key open throws, so the very first registry access fails.
    throw RegistryError("Access to the registry key is denied.");
  }
};

TEST(BrowserServiceDiscoveryTest, ErrorsOfTheRegistryReachTheCaller) {
  // Only the registry collaborator is given; the other fields keep their defaults.
  BrowserService service({.Registry = std::make_shared<FailingRegistry>()});
  // FindBrowsers must not swallow the error or return an empty result in its place.
  EXPECT_THROW(service.FindBrowsers(), RegistryError);
}

}  // namespace
}  // namespace quillbend::infrastructure
