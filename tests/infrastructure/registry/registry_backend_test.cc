/*
 * Defines the tests that every registry backend shares. Each backend instantiates them with a
 * factory, and SetUp builds a fresh registry from that factory before each test. The tests work
 * only through the public key interface that Hive returns. They cover value kinds, names compared
 * without case, value order, deletion, read-only keys, the merged classes view and the expansion
 * of environment variables. For a backend that lists values sorted, ValueNames drops the order
 * check.
 */
#include "infrastructure/registry/registry_backend_test.h"

#include <gmock/gmock.h>

#include "fakes/scoped_env.h"
#include "infrastructure/registry/registry_store.h"

namespace quillbend::infrastructure {
namespace {

using ::testing::ElementsAre;

}  // namespace

// folder_ is a member and so already exists with its path, and the registry built here is the one
// that Hive opens keys on.
void RegistryBackendTest::SetUp() { registry_ = GetParam().make(folder_.path()); }

namespace {

// Every kind is written and then read back through a second handle, including the empty default
// name and the largest DWord, 4294967295. ToText must print that DWord as an unsigned number.
TEST_P(RegistryBackendTest, CreatedKeysHoldEachKindOfValue) {
  auto caps = Hive(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\Quillbend\\Capabilities");
  caps->SetValue("", RegistryValue::String("default"));
  caps->SetValue("ApplicationName", RegistryValue::String("Quillbend"));
  caps->SetValue("Flags", RegistryValue::DWord(4294967295u));
  caps->SetValue("Icon", RegistryValue::ExpandString("plain"));

  auto reopened = Hive(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Quillbend\\Capabilities");
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->GetValue(""), RegistryValue::String("default"));
  EXPECT_EQ(reopened->GetValue("ApplicationName"), RegistryValue::String("Quillbend"));
  EXPECT_EQ(reopened->GetValue("Flags"), RegistryValue::DWord(4294967295u));
  EXPECT_EQ(reopened->GetValue("Flags")->ToText(), "4294967295");
  EXPECT_EQ(reopened->GetValue("Icon"), RegistryValue::ExpandString("plain"));
  // A missing value yields nullopt, while a missing key yields nullptr.
  EXPECT_EQ(reopened->GetValue("Missing"), std::nullopt);
  EXPECT_THAT(reopened->GetValueNames(), ElementsAre("", "ApplicationName", "Flags", "Icon"));
  EXPECT_EQ(Hive(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Missing"), nullptr);
}

// Name joins the hive's full name with the path exactly as it was passed to OpenSubKey, here
// "software", not with the stored spelling.
TEST_P(RegistryBackendTest, KeyNamesNameTheHiveAndThePathAsOpened) {
  Hive(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\RegisteredApplications");
  auto key = Hive(RegistryHive::CurrentUser)->OpenSubKey("software\\RegisteredApplications");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Name(), "HKEY_CURRENT_USER\\software\\RegisteredApplications");
  EXPECT_EQ(Hive(RegistryHive::ClassesRoot)->Name(), "HKEY_CLASSES_ROOT");
}

// A key written under the current user must not appear under the local machine.
TEST_P(RegistryBackendTest, HivesAreSeparate) {
  Hive(RegistryHive::CurrentUser)
      ->CreateSubKey("SOFTWARE\\Vendor")
      ->SetValue("v", RegistryValue::String("user"));
  EXPECT_EQ(Hive(RegistryHive::LocalMachine)->OpenSubKey("SOFTWARE\\Vendor"), nullptr);
}

// A spelling to create a key with, and a different-case spelling to look it up by.
struct NameCase {
  const char* created;
  const char* looked_up;
};

TEST_P(RegistryBackendTest, NamesCompareIgnoringCaseAndKeepTheirFirstSpelling) {
  // The cases cover ASCII, all capitals, mixed case and Latin, Greek and Cyrillic letters, so case
  // folding must go beyond ASCII.
  const NameCase cases[] = {
      {"SOFTWARE\\Classes\\QuillbendURL", "software\\classes\\quillbendurl"},
      {"SOFTWARE\\Classes\\QuillbendURL", "SOFTWARE\\CLASSES\\QUILLBENDURL"},
      {"Software\\Mixed\\Key", "sOfTwArE\\mIxEd\\kEy"},
      {"SOFTWARE\\Ärger\\Δέλτα\\Браузер", "software\\äRGER\\ΔΈΛΤΑ\\браузер"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.looked_up);
    auto created = Hive(RegistryHive::CurrentUser)->CreateSubKey(c.created);
    created->SetValue("FriendlyTypeName", RegistryValue::String("first"));
    // The second argument asks for a writable key, so the value can be changed through a handle
    // opened with another spelling.
    auto found = Hive(RegistryHive::CurrentUser)->OpenSubKey(c.looked_up, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetValue("friendlytypename"), RegistryValue::String("first"));
    // Setting the value under another spelling replaces it but keeps the first name, so created
    // still lists a single value named FriendlyTypeName.
    found->SetValue("FRIENDLYTYPENAME", RegistryValue::String("second"));
    EXPECT_THAT(created->GetValueNames(), ElementsAre("FriendlyTypeName"));
    EXPECT_EQ(created->GetValue("FriendlyTypeName"), RegistryValue::String("second"));
  }
  // A differently spelled create reuses the key rather than adding a second one.
  Hive(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\CLASSES\\quillbendurl");
  // Cases one and two both land on one Classes child, and case three reuses SOFTWARE. The names
  // listed are the spellings each key got when it was first created.
  EXPECT_THAT(Hive(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Classes")->GetSubKeyNames(),
              ElementsAre("QuillbendURL"));
  EXPECT_THAT(Hive(RegistryHive::CurrentUser)->GetSubKeyNames(), ElementsAre("SOFTWARE"));
  // Letters only: other characters, and names of another length, stay apart.
  EXPECT_EQ(Hive(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Arger"), nullptr);
  EXPECT_EQ(Hive(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Ärger2"), nullptr);
}

// Replacing a value keeps its place, while deleting it and setting it again moves it to the end.
// Zeta, Alpha, Mid therefore becomes Zeta, Mid, Alpha.
TEST_P(RegistryBackendTest, ValueNamesKeepTheOrderInWhichTheyWereFirstSet) {
  auto key = Hive(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\RegisteredApplications");
  for (const char* name : {"Zeta", "Alpha", "Mid"})
    key->SetValue(name, RegistryValue::String(name));
  key->SetValue("alpha", RegistryValue::String("replaced"));
  EXPECT_THAT(key->GetValueNames(), ValueNames({"Zeta", "Alpha", "Mid"}));
  key->DeleteValue("ALPHA");
  key->SetValue("Alpha", RegistryValue::String("again"));
  EXPECT_THAT(key->GetValueNames(), ValueNames({"Zeta", "Mid", "Alpha"}));
}

// The delete matches the name without case. A second delete of the same name throws by default and
// is silent when throw_on_missing is false, and the other value stays either way.
TEST_P(RegistryBackendTest, DeletingAMissingValueThrowsOnlyWhenAsked) {
  auto key = Hive(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\RegisteredApplications");
  key->SetValue("Quillbend", RegistryValue::String("SOFTWARE\\Quillbend\\Capabilities"));
  key->SetValue("Other", RegistryValue::String("x"));
  key->DeleteValue("quillbend");
  EXPECT_THAT(key->GetValueNames(), ElementsAre("Other"));
  EXPECT_THROW(key->DeleteValue("Quillbend"), RegistryError);
  EXPECT_NO_THROW(key->DeleteValue("Quillbend", /*throw_on_missing=*/false));
  EXPECT_THAT(key->GetValueNames(), ElementsAre("Other"));
}

// QuillbendOther shares a prefix with the deleted key, so only whole names may match.
TEST_P(RegistryBackendTest, DeletingATreeRemovesEverythingBelowAndNothingBeside) {
  auto user = Hive(RegistryHive::CurrentUser);
  user->CreateSubKey("SOFTWARE\\Quillbend\\Capabilities\\URLAssociations")
      ->SetValue("https", RegistryValue::String("QuillbendURL"));
  user->CreateSubKey("SOFTWARE\\QuillbendOther")->SetValue("keep", RegistryValue::DWord(1));
  // This handle is opened writable before the delete, so afterwards it refers to a key that is
  // gone.
  auto doomed = user->OpenSubKey("SOFTWARE\\Quillbend\\Capabilities", true);

  user->DeleteSubKeyTree("software\\QUILLBEND");

  EXPECT_EQ(user->OpenSubKey("SOFTWARE\\Quillbend"), nullptr);
  EXPECT_EQ(user->OpenSubKey("SOFTWARE\\QuillbendOther")->GetValue("keep"),
            RegistryValue::DWord(1));
  // Deleting the same tree again throws, unless told not to.
  EXPECT_THROW(user->DeleteSubKeyTree("SOFTWARE\\Quillbend"), RegistryError);
  EXPECT_NO_THROW(user->DeleteSubKeyTree("SOFTWARE\\Quillbend", /*throw_on_missing=*/false));
  // A handle on a deleted key reads nothing and cannot bring it back.
  EXPECT_TRUE(doomed->GetValueNames().empty());
  EXPECT_THROW(doomed->SetValue("x", RegistryValue::String("y")), RegistryError);
  EXPECT_THROW(doomed->CreateSubKey("Child"), RegistryError);
  EXPECT_EQ(user->OpenSubKey("SOFTWARE\\Quillbend"), nullptr);
}

// OpenSubKey without a second argument gives a read-only key. Every write must throw, even with
// throw_on_missing false, so the refusal happens whether or not the target exists.
TEST_P(RegistryBackendTest, KeysOpenedForReadingRefuseEveryWrite) {
  Hive(RegistryHive::CurrentUser)
      ->CreateSubKey("SOFTWARE\\Quillbend\\Child")
      ->SetValue("v", RegistryValue::String("kept"));
  auto key = Hive(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Quillbend");
  ASSERT_NE(key, nullptr);
  EXPECT_FALSE(key->IsWritable());
  EXPECT_THROW(key->SetValue("v", RegistryValue::String("x")), RegistryError);
  EXPECT_THROW(key->CreateSubKey("New"), RegistryError);
  EXPECT_THROW(key->DeleteValue("v", false), RegistryError);
  EXPECT_THROW(key->DeleteSubKeyTree("Child", false), RegistryError);
  // Reading still works, including through children opened from the read-only key. v sits on
  // Child, so Quillbend itself has no values.
  EXPECT_EQ(key->OpenSubKey("Child")->GetValue("v"), RegistryValue::String("kept"));
  EXPECT_TRUE(key->GetValueNames().empty());
}

// The machine's and the user's Classes share one ProgId spelled in different case, and each side
// also has entries of its own.
TEST_P(RegistryBackendTest, ClassesRootMergesTheUserClassesOverTheMachineClasses) {
  auto machine = Hive(RegistryHive::LocalMachine)->CreateSubKey("SOFTWARE\\Classes");
  machine->CreateSubKey("ChromeHTML\\shell\\open\\command")
      ->SetValue("", RegistryValue::String("machine chrome"));
  auto machine_ff = machine->CreateSubKey("FirefoxURL");
  machine_ff->SetValue("", RegistryValue::String("machine firefox"));
  machine_ff->SetValue("MachineOnly", RegistryValue::DWord(7));
  auto user = Hive(RegistryHive::CurrentUser)->CreateSubKey("SOFTWARE\\Classes");
  auto user_ff = user->CreateSubKey("firefoxurl");
  user_ff->SetValue("UserOnly", RegistryValue::String("u"));
  user_ff->SetValue("", RegistryValue::String("user firefox"));
  user->CreateSubKey("QuillbendURL");

  auto classes = Hive(RegistryHive::ClassesRoot);
  auto chrome = classes->OpenSubKey("ChromeHTML\\shell\\open\\command");
  ASSERT_NE(chrome, nullptr);
  EXPECT_EQ(chrome->GetValue(""), RegistryValue::String("machine chrome"));
  auto firefox = classes->OpenSubKey("FIREFOXURL");
  ASSERT_NE(firefox, nullptr);
  EXPECT_EQ(firefox->GetValue(""), RegistryValue::String("user firefox"));
  EXPECT_EQ(firefox->GetValue("MachineOnly"), RegistryValue::DWord(7));
  // The user's values come first, in their own order, then the values only the machine has. The
  // default value is taken from the user because both sides set it.
  EXPECT_THAT(firefox->GetValueNames(), ValueNames({"UserOnly", "", "MachineOnly"}));
  // The user's subkeys come first, in the user's spelling firefoxurl, then ChromeHTML, which only
  // the machine has. The shared name appears once.
  EXPECT_THAT(classes->GetSubKeyNames(), ElementsAre("firefoxurl", "QuillbendURL", "ChromeHTML"));
  EXPECT_EQ(classes->OpenSubKey("Nowhere"), nullptr);

  // Writes through the merged view land in the user's classes; the machine's stay untouched.
  classes->CreateSubKey("ChromeHTML\\shell\\open\\command")
      ->SetValue("", RegistryValue::String("user chrome"));
  // The view now returns the user's value, stored under the user's Classes, while the machine's
  // copy is unchanged.
  EXPECT_EQ(classes->OpenSubKey("ChromeHTML\\shell\\open\\command")->GetValue(""),
            RegistryValue::String("user chrome"));
  EXPECT_EQ(Hive(RegistryHive::CurrentUser)
                ->OpenSubKey("SOFTWARE\\Classes\\ChromeHTML\\shell\\open\\command")
                ->GetValue(""),
            RegistryValue::String("user chrome"));
  EXPECT_EQ(machine->OpenSubKey("ChromeHTML\\shell\\open\\command")->GetValue(""),
            RegistryValue::String("machine chrome"));

  // Deleting through it removes the user's entry, and the machine's shows again.
  classes->DeleteSubKeyTree("ChromeHTML");
  // Removing the user's copy uncovers the machine's copy again.
  EXPECT_EQ(classes->OpenSubKey("ChromeHTML\\shell\\open\\command")->GetValue(""),
            RegistryValue::String("machine chrome"));
  // Once the user's copy is gone, a second delete through the view throws rather than reaching the
  // machine's copy.
  EXPECT_THROW(classes->DeleteSubKeyTree("ChromeHTML"), RegistryError);
}

// Only ExpandString values are expanded, and only for variables that are set.
// %NOT_SET_ANYWHERE_42% and the lone % in 100% stay as written. ScopedEnv holds the variable only
// for this test.
TEST_P(RegistryBackendTest, ExpandableStringsAreReadWithTheEnvironmentFilledIn) {
  fakes::ScopedEnv env;
  env.Set("QUILLBEND_REGISTRY_TEST_DIR", "/opt/quill");
  auto key = Hive(RegistryHive::LocalMachine)->CreateSubKey("SOFTWARE\\Classes\\App");
  key->SetValue("", RegistryValue::ExpandString(
                        "%QUILLBEND_REGISTRY_TEST_DIR%\\app.exe %NOT_SET_ANYWHERE_42% 100%"));
  key->SetValue("Plain", RegistryValue::String("%QUILLBEND_REGISTRY_TEST_DIR%"));
  EXPECT_EQ(key->GetValue("")->text, "/opt/quill\\app.exe %NOT_SET_ANYWHERE_42% 100%");
  EXPECT_EQ(key->GetValue("Plain")->text, "%QUILLBEND_REGISTRY_TEST_DIR%");
}

}  // namespace
}  // namespace quillbend::infrastructure
