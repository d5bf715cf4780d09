/*
 * Checks how browser profile lists are read from files. ChromeProfile reads the JSON "Local State"
 * file in a user-data folder, FirefoxProfile reads profiles.ini, and BrowserProfiles::Location
 * maps a BrowserType and a Folders set to the file or folder of that type. BrowserProfiles::Get
 * reads the profiles of a type from its own location. The fixture points the user folders into a
 * temporary directory. Read answers an empty list when a file cannot be interpreted, while
 * ReadOrThrow and Get throw, so a broken file is not taken for a browser without profiles.
 */
#include "infrastructure/browsers/browser_profiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "infrastructure/browsers/chrome_profile.h"
#include "infrastructure/browsers/firefox_profile.h"
#include "sini/ini_file.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using domain::BrowserType;
using quillbend::fakes::WriteFile;

// Id, Name, CosmeticName of each profile, in order.
using Listed = std::vector<std::vector<std::string>>;

// Flattens profiles into id, name and cosmetic-name triples so whole lists compare with ==.
Listed List(const std::vector<domain::ProfilePtr>& profiles) {
  Listed out;
  for (const auto& p : profiles) out.push_back({p->Id(), p->Name(), p->CosmeticName()});
  return out;
}

// A fake user whose folders (local and roaming application data, home) lie in a temporary
// folder; the files are written wherever this platform's browsers keep them.
class ProfileFilesTest : public ::testing::Test {
 protected:
  // Only the two application-data folders are created; Home is only assigned.
  void SetUp() override {
    folders_.LocalAppData = (root_.path() / "local").string();
    folders_.RoamingAppData = (root_.path() / "roaming").string();
    folders_.Home = (root_.path() / "home").string();
    fs::create_directories(folders_.LocalAppData);
    fs::create_directories(folders_.RoamingAppData);
  }
  // Writes the "Local State" of `type` and answers its user-data folder.
  std::string WriteLocalState(BrowserType type, const std::string& bytes) {
    // For Local State types Location answers a folder, and the file is written inside it.
    const std::string folder = BrowserProfiles::Location(type, folders_);
    WriteFile(folder + "/Local State", bytes);
    return folder;
  }
  std::string WriteProfilesIni(const std::string& bytes) {
    // For Firefox, Location answers the profiles.ini path itself, so the bytes are written
    // straight to it.
    const std::string path = BrowserProfiles::Location(BrowserType::Firefox, folders_);
    WriteFile(path, bytes);
    return path;
  }

  quillbend::fakes::TempDir root_;
  BrowserProfiles::Folders folders_;
};

TEST_F(ProfileFilesTest, LocalStateContents) {
  // `fails`: the file cannot be interpreted. Read then lists nothing; ReadOrThrow and Get
  // throw, so that the caller does not take it for a browser without profiles.
  struct Case {
    const char* label;
    std::string bytes;
    Listed expected;
    bool fails = false;
  };
  // Id is "-" followed by the info_cache key, Name is that key, and CosmeticName is the entry's
  // "name" field.
  const Listed kTwo = {{"-Default", "Default", "Person 1"}, {"-Profile 1", "Profile 1", "Work"}};
  const Case cases[] = {
      {"ordered entries",
       R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{"name":"Work"}}}})",
       kTwo},
      {"file order kept, not sorted",
       R"({"profile":{"info_cache":{"Profile 1":{"name":"Work"},"Default":{"name":"Person 1"}}}})",
       {{"-Profile 1", "Profile 1", "Work"}, {"-Default", "Default", "Person 1"}}},
      {"upper-case names",
       R"({"PROFILE":{"INFO_CACHE":{"Default":{"NAME":"Person 1"},"Profile 1":{"Name":"Work"}}}})",
       kTwo},
      {"other content ignored",
       R"({"browser":{"x":[1,2]},"profile":{"last_used":"Default","info_cache":{)"
       R"("Default":{"avatar":"a","name":"Person 1","is_ephemeral":false},)"
       R"("Profile 1":{"name":"Work"}}},"zzz":null})",
       kTwo},
      {"empty or missing name shows the directory",
       R"({"profile":{"info_cache":{"Default":{"name":""},"Profile 2":{},"P3":{"name":null}}}})",
       {{"-Default", "Default", "Default"},
        {"-Profile 2", "Profile 2", "Profile 2"},
        {"-P3", "P3", "P3"}}},
      {"UTF-8 byte-order mark",
       "\xEF\xBB\xBF"
       R"({"profile":{"info_cache":{"Default":{"name":"Caf\u00e9"}}}})",
       {{"-Default", "Default", "Caf\xC3\xA9"}}},
      {"empty info cache", R"({"profile":{"info_cache":{}}})", {}},
      {"empty file", "", {}, true},
      {"JSON null", "null", {}},
      {"empty object", "{}", {}, true},
      {"profile without info_cache", R"({"profile":{"last_used":"Default"}})", {}, true},
      {"profile null", R"({"profile":null})", {}, true},
      {"not JSON", "Local State", {}, true},
      {"cut short", R"({"profile":{"info_cache":{"Default":{"name":"Person 1"})", {}, true},
      {"one null entry empties the list",
       R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":null}}})",
       {},
       true},
      {"non-object entry", R"({"profile":{"info_cache":{"Default":"Person 1"}}})", {}, true},
      {"name of the wrong kind", R"({"profile":{"info_cache":{"Default":{"name":5}}}})", {}, true},
      {"info_cache an array", R"({"profile":{"info_cache":[]}})", {}, true},
      {"top level an array", "[]", {}, true},
      {"trailing comma", R"({"profile":{"info_cache":{"Default":{"name":"A"},}}})", {}, true},
      {"comment", "// x\n{\"profile\":{\"info_cache\":{}}}", {}, true},
  };
  // Every case overwrites the same Chrome Local State, so nothing carries over from earlier cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string folder = WriteLocalState(BrowserType::Chrome, c.bytes);
    // Read is checked in every case, including failing ones, where it must list nothing rather
    // than throw.
    EXPECT_EQ(List(ChromeProfile::Read(folder)), c.expected);
    if (c.fails) {
      EXPECT_ANY_THROW(ChromeProfile::ReadOrThrow(folder));
      EXPECT_ANY_THROW(BrowserProfiles::Get(BrowserType::Chrome, folders_));
    } else {
      EXPECT_EQ(List(ChromeProfile::ReadOrThrow(folder)), c.expected);
      EXPECT_EQ(List(BrowserProfiles::Get(BrowserType::Chrome, folders_)), c.expected);
    }
  }
}

// A missing file and a Local State that is a directory both give an empty list from all three
// calls, without throwing.
TEST_F(ProfileFilesTest, LocalStateMissingOrAFolderListsNothing) {
  const std::string folder = BrowserProfiles::Location(BrowserType::Edge, folders_);
  EXPECT_TRUE(ChromeProfile::Read(folder).empty());
  EXPECT_TRUE(ChromeProfile::ReadOrThrow(folder).empty());
  EXPECT_TRUE(BrowserProfiles::Get(BrowserType::Edge, folders_).empty());
  fs::create_directories(folder + "/Local State");
  EXPECT_TRUE(ChromeProfile::Read(folder).empty());
  EXPECT_TRUE(ChromeProfile::ReadOrThrow(folder).empty());
  EXPECT_TRUE(BrowserProfiles::Get(BrowserType::Edge, folders_).empty());
  // An empty folder path also lists nothing.
  EXPECT_TRUE(ChromeProfile::Read("").empty());
}

// A file that is there but out of reach (here a link that leads to itself, which holds even
// for root) is no answer: Get throws instead of listing nothing.
TEST_F(ProfileFilesTest, UnreachableProfileFileIsAnError) {
  const std::string folder = BrowserProfiles::Location(BrowserType::Vivaldi, folders_);
  fs::create_directories(folder);
  // A relative link named "Local State" that points at itself.
  fs::create_symlink("Local State", folder + "/Local State");
  // Read still answers an empty list; only Get reports the file as an error.
  EXPECT_TRUE(ChromeProfile::Read(folder).empty());
  EXPECT_THROW(BrowserProfiles::Get(BrowserType::Vivaldi, folders_), fs::filesystem_error);

  const std::string ini = BrowserProfiles::Location(BrowserType::Firefox, folders_);
  fs::create_directories(fs::path(ini).parent_path());
  fs::create_symlink(ini, ini);
  // Unlike ChromeProfile::Read, FirefoxProfile::Read itself throws here.
  EXPECT_THROW(FirefoxProfile::Read(ini), fs::filesystem_error);
  // FirefoxNightly reads the same profiles.ini that Firefox does, so the looping link breaks it
  // too.
  EXPECT_THROW(BrowserProfiles::Get(BrowserType::FirefoxNightly, folders_), fs::filesystem_error);
}

TEST_F(ProfileFilesTest, EveryLocalStateTypeReadsItsOwnFolder) {
  for (const BrowserType type : {BrowserType::Brave, BrowserType::Chrome, BrowserType::Chromium,
                                 BrowserType::Edge, BrowserType::Vivaldi, BrowserType::Opera}) {
    // Each type gets its own directory name, for example "P" followed by the enum value, so two
    // types sharing one location would overwrite each other and fail below.
    const std::string name = "P" + std::to_string(static_cast<int>(type));
    WriteLocalState(type, R"({"profile":{"info_cache":{")" + name + R"(":{"name":"x"}}}})");
  }
  for (const BrowserType type : {BrowserType::Brave, BrowserType::Chrome, BrowserType::Chromium,
                                 BrowserType::Edge, BrowserType::Vivaldi, BrowserType::Opera}) {
    const std::string name = "P" + std::to_string(static_cast<int>(type));
    EXPECT_EQ(List(BrowserProfiles::Get(type, folders_)), (Listed{{"-" + name, name, "x"}}))
        << static_cast<int>(type);
  }
}

TEST_F(ProfileFilesTest, TypesWithoutProfileFilesListNothing) {
  // Valid Chrome and Firefox files exist, so an empty result below cannot come from missing files.
  WriteLocalState(BrowserType::Chrome, R"({"profile":{"info_cache":{"Default":{}}}})");
  WriteProfilesIni("[Profile0]\nName=default\n");
  for (const BrowserType type :
       {BrowserType::Unknown, BrowserType::Custom, BrowserType::DuckDuckGo, BrowserType::Safari}) {
    EXPECT_TRUE(BrowserProfiles::Get(type, folders_).empty()) << static_cast<int>(type);
  }
}

TEST_F(ProfileFilesTest, ProfilesIniContents) {
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<FirefoxProfile> expected;
  };
  // Only sections whose names begin with "Profile", in any case, are read, in file order. A
  // section without Name is skipped, while Path is optional. Only whole lines are comments, and a
  // trailing backslash does not join lines.
  const Case cases[] = {
      {"sections in file order, General and Install left out",
       "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
       "[Profile1]\nName=work\nIsRelative=1\nPath=Profiles/b.work\n\n"
       "[Install308046B0AF4A39CB]\nDefault=Profiles/a.default\nLocked=1\n\n"
       "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/a.default\nDefault=1\n",
       {{"work", "Profiles/b.work"}, {"default", "Profiles/a.default"}}},
      {"prefix matched ignoring case",
       "[PROFILE9]\nName=a\n[profile-x]\nName=b\n",
       {{"a", std::nullopt}, {"b", std::nullopt}}},
      {"section without Name skipped",
       "[Profile0]\nPath=Profiles/x\n[Profile1]\nName=b\n",
       {{"b", std::nullopt}}},
      {"values keep ';' and '#'",
       "[Profile0]\nName=dev;test #2\nPath=Profiles/a#b;c\n",
       {{"dev;test #2", "Profiles/a#b;c"}}},
      {"value ending in a backslash does not swallow the next line",
       "[Profile0]\nName=odd\\\nPath=C:\\Profiles\\odd\\\n\n[Profile1]\nName=b\n",
       {{"odd\\", "C:\\Profiles\\odd\\"}, {"b", std::nullopt}}},
      {"whole-line comments and CR LF",
       "; written by hand\r\n[Profile0]\r\n# note\r\nName=a\r\n",
       {{"a", std::nullopt}}},
      {"empty file", "", {}},
      {"only General", "[General]\nStartWithLastProfile=1\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = WriteProfilesIni(c.bytes);
    EXPECT_EQ(FirefoxProfile::Read(path), c.expected);
    Listed expected;
    // Get uses only the Name of each profile for the id ("-" + Name), the name and the cosmetic
    // name; every expected entry has a Name, because sections without one are skipped.
    for (const auto& p : c.expected) expected.push_back({"-" + *p.Name, *p.Name, *p.Name});
    EXPECT_EQ(List(BrowserProfiles::Get(BrowserType::Firefox, folders_)), expected);
    // FirefoxNightly reads the same file and must list the same profiles.
    EXPECT_EQ(List(BrowserProfiles::Get(BrowserType::FirefoxNightly, folders_)), expected);
  }
}

TEST_F(ProfileFilesTest, MissingProfilesIniListsNothing) {
  // A profiles.ini under a folder that does not exist gives an empty list.
  EXPECT_TRUE(FirefoxProfile::Read(folders_.RoamingAppData + "/none/profiles.ini").empty());
  EXPECT_TRUE(BrowserProfiles::Get(BrowserType::Firefox, folders_).empty());
  // The ini path is now a directory, and Get still lists nothing.
  fs::create_directories(BrowserProfiles::Location(BrowserType::Firefox, folders_));
  EXPECT_TRUE(BrowserProfiles::Get(BrowserType::Firefox, folders_).empty());
}

TEST_F(ProfileFilesTest, BrokenProfilesIniIsAFormatError) {
  // The section header on the third line has no closing bracket.
  const std::string path = WriteProfilesIni("[Profile0]\nName=a\n[Profile1\nName=b\n");
  try {
    BrowserProfiles::Get(BrowserType::Firefox, folders_);
    ADD_FAILURE() << "no error";
  } catch (const sini::IniFormatError& e) {
    // The message gives the line number counted from 1, the path and the faulty text; any other
    // exception type escapes and fails the test.
    EXPECT_EQ(std::string(e.what()), "Invalid line 3 in ini file '" + path +
                                         "': '[Profile1' does not have a closing bracket ] for "
                                         "section.");
  }
}

TEST(FirefoxProfileTest, TextFormNamesTheTypeAndMembers) {
  // Members are printed by name in declaration order.
  EXPECT_EQ((FirefoxProfile{"default", "Profiles/a"}).ToString(),
            "FirefoxProfile { Name = default, Path = Profiles/a }");
  // An empty optional prints as nothing after the equals sign.
  EXPECT_EQ((FirefoxProfile{std::nullopt, std::nullopt}).ToString(),
            "FirefoxProfile { Name = , Path =  }");
}

}  // namespace
}  // namespace quillbend::infrastructure
