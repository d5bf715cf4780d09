/*
 * Checks the file-backed registry. The shared backend suite runs against it through a factory, and
 * the tests here cover what only a file store does. Two instances on one folder, or several forked
 * processes, must see one another's writes, and afterwards the folder must hold only registry.json
 * and registry.lock. A damaged file must be moved aside under a timestamped name and logged. A
 * file of an unknown format must make every access fail and must stay untouched. SerializeRegistry
 * and ParseRegistry are also tested directly, for round trips and for rejected inputs.
 */
#include "infrastructure/registry/linux/file_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "infrastructure/registry/registry_backend_test.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each registry in the shared suite is built on a child of the test's temporary folder, so every
// shared test also starts with the store's folder absent.
INSTANTIATE_TEST_SUITE_P(File, RegistryBackendTest,
                         ::testing::Values(RegistryBackend{
                             "File",
                             [](const fs::path& folder) -> std::unique_ptr<IRegistry> {
                               // A folder that does not exist yet: the first write creates it.
                               return std::make_unique<FileRegistry>(folder / "Quillbend");
                             }}),
                         BackendName);

// temp_ is declared before folder_ because members are built in declaration order, and folder_ is
// computed from temp_.path().
class FileRegistryTest : public ::testing::Test {
 protected:
  // The names are sorted so that ElementsAre can compare them in a fixed order, whatever order the
  // directory iteration yields. directory_iterator throws if folder_ does not exist, so call this
  // only after some write.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fakes::TempDir temp_;
  fs::path folder_ = temp_.path() / "registry";  // made by the first write
};

// The two instances share nothing in memory, so the reader can only learn of the writer's changes
// through the file. The lower-case lookup also shows that names compare without case across
// instances.
TEST_F(FileRegistryTest, AnotherInstanceReadsWhatWasWrittenAndSeesLaterChanges) {
  FileRegistry writer(folder_);
  FileRegistry reader(folder_);
  // Before any write nothing exists, not even the folder, and a lookup must return nullptr rather
  // than throw.
  EXPECT_EQ(reader.OpenBaseKey(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Quillbend"),
            nullptr);

  auto key = writer.OpenBaseKey(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\Quillbend");
  key->SetValue("", RegistryValue::String("first"));
  auto seen = reader.OpenBaseKey(RegistryHive::CurrentUser)->OpenSubKey("software\\quillbend");
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->GetValue(""), RegistryValue::String("first"));

  // seen was opened before these writes and must still report the newer data, so a key handle does
  // not freeze the values it first read.
  key->SetValue("", RegistryValue::String("second"));
  key->SetValue("Count", RegistryValue::DWord(2));
  EXPECT_EQ(seen->GetValue(""), RegistryValue::String("second"));
  EXPECT_THAT(seen->GetValueNames(), ElementsAre("", "Count"));
  // Only the data file and the lock file may remain, so no temporary file is left behind by the
  // writes.
  EXPECT_THAT(FolderEntries(), ElementsAre("registry.json", "registry.lock"));
}

// Six forked children each add 15 values to a key of their own, each through its own FileRegistry
// on the same folder. If any write replaced the file from a stale copy, some of the 6 keys or 6 ×
// 15 = 90 values would be missing at the end.
TEST_F(FileRegistryTest, WritersInSeveralProcessesAtOnceLoseNothing) {
  constexpr int kProcesses = 6;
  constexpr int kValuesEach = 15;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // The child leaves through _exit, so it skips atexit handlers and static destructors and does
    // not run the parent's gtest teardown a second time.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        FileRegistry registry(folder_);
        for (int v = 0; v < kValuesEach; ++v) {
          registry.OpenBaseKey(RegistryHive::CurrentUser)
              ->CreateSubKey("SOFTWARE\\Writers\\P" + std::to_string(p))
              ->SetValue("V" + std::to_string(v), RegistryValue::DWord(static_cast<unsigned>(v)));
        }
      } catch (...) {
        // gtest assertions made in the child would never reach the parent, so any exception is
        // turned into exit status 1 for the parent to check.
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  // waitpid reaps each child and collects its status. A child that was killed by a signal fails
  // WIFEXITED.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // A fresh instance sees only what reached the disk.
  FileRegistry registry(folder_);
  auto writers = registry.OpenBaseKey(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Writers");
  ASSERT_NE(writers, nullptr);
  EXPECT_EQ(writers->GetSubKeyNames().size(), static_cast<size_t>(kProcesses));
  for (int p = 0; p < kProcesses; ++p) {
    auto key = writers->OpenSubKey("P" + std::to_string(p));
    ASSERT_NE(key, nullptr) << p;
    EXPECT_EQ(key->GetValueNames().size(), static_cast<size_t>(kValuesEach)) << p;
  }
  EXPECT_THAT(FolderEntries(), ElementsAre("registry.json", "registry.lock"));
}

TEST_F(FileRegistryTest, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  fs::create_directories(folder_);
  // This is valid JSON cut off inside the first key, so it cannot be parsed.
  const std::string damaged = "{\"format\": 1, \"keys\": [ {\"name\": ";
  std::ofstream(folder_ / "registry.json") << damaged;

  fakes::FakeLoggerFactory logs;
  // The unreadable file is expected to count as an empty store: SOFTWARE is missing, and the next
  // write creates a new registry.json.
  FileRegistry registry(folder_, logs.CreateLogger("Registry"));
  auto user = registry.OpenBaseKey(RegistryHive::CurrentUser);
  EXPECT_EQ(user->OpenSubKey("SOFTWARE"), nullptr);
  user->CreateSubKey("SOFTWARE\\Quillbend")->SetValue("", RegistryValue::String("new"));

  // Once sorted, the kept copy falls between registry.json and registry.lock. Its name carries a
  // UTC stamp of eight digits, a T, six digits and a Z, followed by anything.
  std::vector<std::string> entries = FolderEntries();
  ASSERT_THAT(
      entries,
      ElementsAre("registry.json",
                  ::testing::MatchesRegex(R"(registry\.json\.damaged-[0-9]{8}T[0-9]{6}Z.*)"),
                  "registry.lock"));
  // The set-aside file must hold the damaged bytes exactly as they were.
  EXPECT_EQ(fakes::ReadFile(folder_ / entries[1]), damaged);
  auto seen = FileRegistry(folder_)
                  .OpenBaseKey(RegistryHive::CurrentUser)
                  ->OpenSubKey("SOFTWARE\\Quillbend");
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->GetValue(""), RegistryValue::String("new"));
  // Exactly one error line is expected, and it must both mention the damage and name the kept
  // file.
  EXPECT_THAT(logs.Lines(application::LogLevel::Error),
              ElementsAre(::testing::AllOf(HasSubstr("damaged"), HasSubstr(entries[1]))));
}

// A format number other than 1 is not treated as damage. Reads and writes throw RegistryError
// naming the file, and its bytes stay as they were.
TEST_F(FileRegistryTest, AFileOfAnUnknownFormatIsAnErrorAndIsNeverOverwritten) {
  fs::create_directories(folder_);
  const std::string newer = R"({"format": 2, "keys": []})";
  std::ofstream(folder_ / "registry.json") << newer;

  FileRegistry registry(folder_);
  auto user = registry.OpenBaseKey(RegistryHive::CurrentUser);
  try {
    user->OpenSubKey("SOFTWARE");
    // This line is reached only if OpenSubKey returned instead of throwing.
    FAIL() << "reading a file of another format must fail";
  } catch (const RegistryError& e) {
    EXPECT_THAT(e.what(), HasSubstr("registry.json"));
  }
  EXPECT_THROW(user->CreateSubKey("SOFTWARE\\Quillbend"), RegistryError);
  EXPECT_EQ(fakes::ReadFile(folder_ / "registry.json"), newer);
}

// Deleting a missing value or a missing tree throws, and the file's bytes must then equal those
// read before.
TEST_F(FileRegistryTest, AFailedChangeLeavesTheFileAsItWas) {
  FileRegistry registry(folder_);
  auto key = registry.OpenBaseKey(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\Quillbend");
  key->SetValue("Kept", RegistryValue::String("yes"));
  const std::string before = fakes::ReadFile(folder_ / "registry.json");

  EXPECT_THROW(key->DeleteValue("Missing"), RegistryError);
  EXPECT_THROW(key->DeleteSubKeyTree("Missing"), RegistryError);
  EXPECT_EQ(fakes::ReadFile(folder_ / "registry.json"), before);
}

// The tree holds each value kind, text that needs JSON escapes, the empty default name, the
// largest DWord and subkeys added out of alphabetical order. Serializing and then parsing must
// give an equal tree, so kinds, spelling and order all survive.
TEST(RegistryFileFormatTest, RoundTripsEveryKindNameCaseAndOrder) {
  RegistryNode root = NewRegistryRoot();
  RegistryNode& key = root.FindChild("HKEY_CURRENT_USER")->Create({"SOFTWARE", "Quillbend"});
  key.SetValue("Zed", RegistryValue::String("text with \"quotes\" and \\ backslash"));
  key.SetValue("", RegistryValue::ExpandString("%HOME%/x"));
  key.SetValue("Number", RegistryValue::DWord(4294967295u));
  key.GetOrAddChild("Beta");
  key.GetOrAddChild("alpha");

  RegistryNode parsed = ParseRegistry(SerializeRegistry(root));
  EXPECT_EQ(parsed, root);
}

// Each input must throw: empty text, an array at the top level, format 2, an unknown value kind,
// and a DWord whose data is not a number.
TEST(RegistryFileFormatTest, RejectsWhatItDoesNotKnow) {
  const char* bad[] = {
      "",
      "[]",
      R"({"format": 2, "keys": []})",
      R"({"format": 1, "keys": [{"name": "HKEY_CURRENT_USER", "values": [{"name": "v", "kind": "Binary", "data": "x"}], "keys": []}]})",
      R"({"format": 1, "keys": [{"name": "HKEY_CURRENT_USER", "values": [{"name": "v", "kind": "DWord", "data": "x"}], "keys": []}]})",
  };
  for (const char* text : bad) {
    EXPECT_THROW(ParseRegistry(text), RegistryError) << text;
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
