/*
 * Tests RegistryWriter against an in-memory registry. Registering writes the per-user application,
 * capability and URL-class keys and opens the default-apps settings page. GetStatus compares the
 * stored open command with this executable's command. Unregistering or removing remnants deletes
 * the keys again. Every writer comes from the fixture's Writer helper, which injects the shared
 * MemoryRegistry, a fake notifier, a fake logger and a page-opening callback that records each URI
 * and returns open_succeeds_. Results are checked only from outside: registry contents, notices
 * sent, URIs opened and log lines.
 */
#include "infrastructure/browsers/registry_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fakes.h"
#include "fakes/registration_notices.h"
#include "infrastructure/browsers/browser_service.h"
#include "infrastructure/registry/registry_store.h"

namespace quillbend::infrastructure {
namespace {

using application::LogLevel;
using fakes::kRegistered;
using fakes::kRegisterFailed;
using fakes::kUnregistered;
using fakes::kUnregisterFailed;
using fakes::kUpdated;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The install path contains a space, so the expected open command quotes it, while the icon value
// in the layout appends ",0" to the bare path.
constexpr const char* kExe = "/opt/Quill Bend/quillbend";
constexpr const char* kCommand = "\"/opt/Quill Bend/quillbend\" \"%1\"";
// The only URI a writer is expected to open, and only after the keys have been written.
constexpr const char* kSettings = "ms-settings:defaultapps?registeredAppUser=Quillbend";

// A registry that refuses every write, to see how registration meets a failing store.
class ReadOnlyRegistry : public IRegistry {
 public:
  explicit ReadOnlyRegistry(std::shared_ptr<IRegistry> inner) : inner_(std::move(inner)) {}
  // Opens the real base key, then reopens it through the empty subkey path with writable false.
  // The writer therefore only ever receives a handle opened read-only, while reads still see the
  // inner registry's contents.
  std::unique_ptr<IRegistryKey> OpenBaseKey(RegistryHive hive) override {
    auto key = inner_->OpenBaseKey(hive);
    return key->OpenSubKey("", /*writable=*/false);
  }

 private:
  std::shared_ptr<IRegistry> inner_;
};

// Given a user registry like a fresh Windows profile (the RegisteredApplications key exists),
// we should write, read back and remove the registration with the right notices and logs.
class RegistryWriterTest : public testing::Test {
 protected:
  // Seeds another application's entry, so tests can check that registration adds beside it and
  // unregistration removes only the Quillbend value.
  RegistryWriterTest() {
    User()
        ->CreateSubKey("SOFTWARE\\RegisteredApplications")
        ->SetValue("Other App", RegistryValue::String("SOFTWARE\\Other\\Capabilities"));
  }

  // Opens a fresh handle on whatever registry_ currently points to; the failure-case test swaps
  // registry_ per case, and later calls follow the new one.
  std::unique_ptr<IRegistryKey> User() { return registry_->OpenBaseKey(RegistryHive::CurrentUser); }

  std::unique_ptr<RegistryWriter> Writer(std::optional<std::string> exe = kExe,
                                         std::shared_ptr<IRegistry> registry = nullptr) {
    // A null registry argument falls back to registry_. The callback reads open_succeeds_ at call
    // time, so a test may change it after building the writer and before registering.
    return std::make_unique<RegistryWriter>(registry ? registry : registry_, notifier_,
                                            logs_.CreateLogger("RegistryWriter"), std::move(exe),
                                            [this](const std::string& uri) {
                                              opened_.push_back(uri);
                                              return open_succeeds_;
                                            });
  }

  // Returns nullopt both when the key is missing and when the value is, so a missing key is never
  // dereferenced.
  std::optional<RegistryValue> Value(const std::string& key, const std::string& name) {
    auto k = User()->OpenSubKey(key);
    return k ? k->GetValue(name) : std::nullopt;
  }

  std::shared_ptr<MemoryRegistry> registry_ = std::make_shared<MemoryRegistry>();
  std::shared_ptr<fakes::FakeNotifier> notifier_ = std::make_shared<fakes::FakeNotifier>();
  fakes::FakeLoggerFactory logs_;
  std::vector<std::string> opened_;
  bool open_succeeds_ = true;
};

TEST_F(RegistryWriterTest, RegisteringWritesTheWholeLayoutAndOpensTheSettingsPage) {
  auto writer = Writer();
  EXPECT_TRUE(writer->RegisterAsync());

  struct Expected {
    const char* key;
    const char* name;
    std::string data;
  };
  // Each entry is compared as exact string data, and the other application's value must survive
  // beside the new one. An empty name is the key's default value, and "URL Protocol" must exist
  // with empty data.
  const Expected layout[] = {
      {"SOFTWARE\\RegisteredApplications", "Quillbend", "SOFTWARE\\Quillbend\\Capabilities"},
      {"SOFTWARE\\RegisteredApplications", "Other App", "SOFTWARE\\Other\\Capabilities"},
      {"SOFTWARE\\Quillbend\\Capabilities", "ApplicationName", "Quillbend"},
      {"SOFTWARE\\Quillbend\\Capabilities", "ApplicationIcon", "/opt/Quill Bend/quillbend,0"},
      {"SOFTWARE\\Quillbend\\Capabilities", "ApplicationDescription",
       "Cross-platform URL launcher"},
      {"SOFTWARE\\Quillbend\\Capabilities\\URLAssociations", "http", "QuillbendURL"},
      {"SOFTWARE\\Quillbend\\Capabilities\\URLAssociations", "https", "QuillbendURL"},
      {"SOFTWARE\\Quillbend\\Capabilities\\URLAssociations", "quillbend", "QuillbendURL"},
      {"SOFTWARE\\Classes\\QuillbendURL", "", "Quillbend"},
      {"SOFTWARE\\Classes\\QuillbendURL", "FriendlyTypeName", "Cross-platform URL launcher"},
      {"SOFTWARE\\Classes\\QuillbendURL\\shell\\open\\command", "", kCommand},
      {"SOFTWARE\\Classes\\Quillbend", "", "URL:SOFTWARE\\Classes\\Quillbend"},
      {"SOFTWARE\\Classes\\Quillbend", "URL Protocol", ""},
      {"SOFTWARE\\Classes\\Quillbend", "FriendlyTypeName", "Open quillbend:// URLs with Quilbend"},
      {"SOFTWARE\\Classes\\Quillbend\\shell\\open\\command", "", kCommand},
  };
  for (const auto& e : layout) {
    EXPECT_EQ(Value(e.key, e.name), RegistryValue::String(e.data)) << e.key << " " << e.name;
  }
  // ElementsAre also fixes the order GetValueNames returns and rules out any extra values in these
  // keys.
  EXPECT_THAT(User()->OpenSubKey("SOFTWARE\\Quillbend\\Capabilities")->GetValueNames(),
              ElementsAre("ApplicationName", "ApplicationIcon", "ApplicationDescription"));
  EXPECT_THAT(User()->OpenSubKey("SOFTWARE\\Classes\\Quillbend")->GetValueNames(),
              ElementsAre("", "URL Protocol", "FriendlyTypeName"));
  EXPECT_THAT(opened_, ElementsAre(kSettings));
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegistered));
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::Registered);
  // A full success logs nothing; in these tests only failed removals produce log lines.
  EXPECT_THAT(logs_.Lines(), IsEmpty());
}

TEST_F(RegistryWriterTest, RegisteringReportsFailureUnlessEveryStepSucceeded) {
  struct Case {
    const char* what;
    std::optional<std::string> exe;
    bool open_succeeds;
    bool read_only;
    std::vector<std::string> opened;
    bool written;
  };
  // When only the page cannot be opened, the keys are already written and stay, yet the result and
  // the notice still report failure. In the other three cases nothing is written and no page is
  // opened.
  const Case cases[] = {
      {"settings page cannot be opened", kExe, false, false, {kSettings}, true},
      {"executable path unknown", std::nullopt, true, false, {}, false},
      {"executable path empty", "", true, false, {}, false},
      {"registry refuses writes", kExe, true, true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty registry, without the RegisteredApplications key the
    // constructor created.
    registry_ = std::make_shared<MemoryRegistry>();
    notifier_->notices_.clear();
    opened_.clear();
    open_succeeds_ = c.open_succeeds;
    std::shared_ptr<IRegistry> registry = registry_;
    // The read-only wrapper reads from the same registry_ that User() inspects, so the checks
    // below see whatever got through.
    if (c.read_only) registry = std::make_shared<ReadOnlyRegistry>(registry_);
    auto writer = Writer(c.exe, registry);

    EXPECT_FALSE(writer->RegisterAsync());
    EXPECT_THAT(notifier_->notices_, ElementsAre(kRegisterFailed));
    EXPECT_EQ(opened_, c.opened);
    // Both the application key and the class command value are checked, so a partial write would
    // fail one of the two.
    EXPECT_EQ(User()->OpenSubKey("SOFTWARE\\Quillbend") != nullptr, c.written);
    EXPECT_EQ(Value("SOFTWARE\\Classes\\QuillbendURL\\shell\\open\\command", "").has_value(),
              c.written);
    EXPECT_THAT(logs_.Lines(), IsEmpty());
  }
}

TEST_F(RegistryWriterTest, StatusTellsWhetherTheRegistrationIsThisExecutables) {
  auto writer = Writer();
  // Status is read from the registry on each call: the same writer reports NotRegistered before
  // and Registered after.
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::NotRegistered);
  ASSERT_TRUE(writer->RegisterAsync());

  struct Case {
    const char* what;
    std::optional<std::string> exe;
    RegistrationStatus status;
  };
  // The comparison is exact text, so a path differing only in letter case counts as another path.
  // A writer with no known path reports OtherPath while any registration exists.
  const Case cases[] = {
      {"this executable", kExe, RegistrationStatus::Registered},
      {"a moved copy", "/home/me/quillbend", RegistrationStatus::OtherPath},
      {"another letter case", "/opt/quill bend/quillbend", RegistrationStatus::OtherPath},
      {"an unknown path", std::nullopt, RegistrationStatus::OtherPath},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Writer(c.exe)->GetStatus(), c.status) << c.what;
  }

  // The unquoted form of older registrations is not this executable's command.
  User()
      ->OpenSubKey("SOFTWARE\\Classes\\QuillbendURL\\shell\\open\\command", true)
      ->SetValue("", RegistryValue::String("/opt/Quill Bend/quillbend \"%1\""));
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::OtherPath);
  User()
      ->OpenSubKey("SOFTWARE\\Classes\\QuillbendURL\\shell\\open\\command", true)
      ->SetValue("", RegistryValue::DWord(1));
  // A value of the wrong kind is also treated as another path, not as an error.
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::OtherPath);
  User()->DeleteSubKeyTree("SOFTWARE\\Classes\\QuillbendURL");
  // With the class key gone but the application key present, the status stays OtherPath; only
  // removing SOFTWARE\Quillbend below makes it NotRegistered.
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::OtherPath);
  User()->DeleteSubKeyTree("SOFTWARE\\Quillbend");
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::NotRegistered);
}

TEST_F(RegistryWriterTest, UnregisteringRemovesEverythingItWrote) {
  auto writer = Writer();
  ASSERT_TRUE(writer->RegisterAsync());
  // Cleared so that only the unregister notice is checked.
  notifier_->notices_.clear();

  EXPECT_TRUE(writer->UnregisterAsync());
  EXPECT_EQ(User()->OpenSubKey("SOFTWARE\\Quillbend"), nullptr);
  EXPECT_EQ(User()->OpenSubKey("SOFTWARE\\Classes\\QuillbendURL"), nullptr);
  EXPECT_EQ(User()->OpenSubKey("SOFTWARE\\Classes\\Quillbend"), nullptr);
  // Only the Quillbend value is removed from RegisteredApplications; the seeded entry stays.
  EXPECT_THAT(User()->OpenSubKey("SOFTWARE\\RegisteredApplications")->GetValueNames(),
              ElementsAre("Other App"));
  EXPECT_THAT(notifier_->notices_, ElementsAre(kUnregistered));
  EXPECT_THAT(logs_.Lines(), IsEmpty());
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::NotRegistered);
}

TEST_F(RegistryWriterTest, EveryFailedRemovalStepIsLoggedAndTheOthersStillRun) {
  auto writer = Writer();
  ASSERT_TRUE(writer->RegisterAsync());
  notifier_->notices_.clear();
  // Deleting one class key beforehand makes exactly that removal fail. The application key, the
  // other class key and the value are still removed.
  User()->DeleteSubKeyTree("SOFTWARE\\Classes\\QuillbendURL");

  EXPECT_FALSE(writer->UnregisterAsync());
  EXPECT_EQ(User()->OpenSubKey("SOFTWARE\\Quillbend"), nullptr);
  EXPECT_EQ(User()->OpenSubKey("SOFTWARE\\Classes\\Quillbend"), nullptr);
  EXPECT_THAT(User()->OpenSubKey("SOFTWARE\\RegisteredApplications")->GetValueNames(),
              ElementsAre("Other App"));
  EXPECT_THAT(notifier_->notices_, ElementsAre(kUnregisterFailed));
  auto entries = logs_.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Error);
  EXPECT_EQ(entries[0].category, "RegistryWriter");
  EXPECT_EQ(entries[0].message_template, "Could not delete reg key {key}: {exception}");
  EXPECT_THAT(entries[0].text,
              StartsWith("Could not delete reg key SOFTWARE\\Classes\\QuillbendURL: "));

  // Nothing left: the value and both class keys are missing, the application key is not an error.
  EXPECT_FALSE(writer->UnregisterAsync());
  EXPECT_THAT(notifier_->notices_, ElementsAre(kUnregisterFailed, kUnregisterFailed));
  entries = logs_.Entries();
  // The second call adds three entries, in the order value, QuillbendURL class key, Quillbend
  // class key. The value message names its key with the hive prefix, while the key messages give
  // the path under the hive.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].message_template,
            "Could not delete reg key {key} value {vaue}: {exception}");
  EXPECT_THAT(
      entries[1].text,
      StartsWith("Could not delete reg key HKEY_CURRENT_USER\\SOFTWARE\\RegisteredApplications "
                 "value Quillbend: "));
  EXPECT_THAT(entries[2].text,
              StartsWith("Could not delete reg key SOFTWARE\\Classes\\QuillbendURL: "));
  EXPECT_THAT(entries[3].text,
              StartsWith("Could not delete reg key SOFTWARE\\Classes\\Quillbend: "));
  for (const auto& e : entries) EXPECT_EQ(e.level, LogLevel::Error);
}

// Given a registration whose application key is gone (an unregistering that stopped half-way),
// the uninstall should find the keys and the value left and remove them, without an error.
TEST_F(RegistryWriterTest, WhatAnUnregisteringLeftIsFoundAndRemoved) {
  auto writer = Writer();
  ASSERT_TRUE(writer->RegisterAsync());
  // With the application key gone, GetStatus reports NotRegistered even though the class keys and
  // the value remain.
  User()->DeleteSubKeyTree("SOFTWARE\\Quillbend");
  ASSERT_EQ(writer->GetStatus(), RegistrationStatus::NotRegistered);

  // Remnants names each leftover with its full hive path, keys first and the value last.
  EXPECT_EQ(writer->Remnants(),
            "its keys HKEY_CURRENT_USER\\SOFTWARE\\Classes\\QuillbendURL, "
            "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\Quillbend and the value Quillbend of "
            "HKEY_CURRENT_USER\\SOFTWARE\\RegisteredApplications");
  // One remnant is deleted between listing and removal. RemoveRemnants still returns true and logs
  // nothing, so a remnant that is already missing is not a failure.
  User()->DeleteSubKeyTree("SOFTWARE\\Classes\\QuillbendURL");
  EXPECT_TRUE(writer->RemoveRemnants());
  EXPECT_EQ(User()->OpenSubKey("SOFTWARE\\Classes\\Quillbend"), nullptr);
  EXPECT_THAT(User()->OpenSubKey("SOFTWARE\\RegisteredApplications")->GetValueNames(),
              ElementsAre("Other App"));
  // When nothing is left, Remnants yields nullopt rather than empty text.
  EXPECT_EQ(writer->Remnants(), std::nullopt);
  EXPECT_THAT(logs_.Lines(), IsEmpty());
}

TEST_F(RegistryWriterTest, WithoutRegisteredApplicationsTheValueIsNeitherWrittenNorDeleted) {
  User()->DeleteSubKeyTree("SOFTWARE\\RegisteredApplications");
  auto writer = Writer();
  // Registration succeeds without creating RegisteredApplications, and the status is still
  // Registered, so the status does not depend on that value.
  EXPECT_TRUE(writer->RegisterAsync());
  EXPECT_EQ(User()->OpenSubKey("SOFTWARE\\RegisteredApplications"), nullptr);
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::Registered);
  // Created later, the key is still not this writer's to use.
  User()->CreateSubKey("SOFTWARE\\RegisteredApplications");
  // Here unregistering returns true and logs nothing, whereas when the key existed at registration
  // a missing value is logged as an error.
  EXPECT_TRUE(writer->UnregisterAsync());
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegistered, kUnregistered));
  EXPECT_THAT(logs_.Lines(), IsEmpty());
}

TEST_F(RegistryWriterTest, TheToggleRegistersUnregistersAndFollowsAMove) {
  auto writer = Writer();
  // From NotRegistered the toggle registers and opens the settings page; from Registered it
  // unregisters without opening anything.
  EXPECT_TRUE(writer->RegisterOrUnregisterAsync());
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::Registered);
  EXPECT_TRUE(writer->RegisterOrUnregisterAsync());
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::NotRegistered);
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegistered, kUnregistered));
  EXPECT_THAT(opened_, ElementsAre(kSettings));

  // Registered from another place: the copy re-registers itself.
  ASSERT_TRUE(Writer("/old/place/quillbend")->RegisterAsync());
  notifier_->notices_.clear();
  opened_.clear();
  EXPECT_TRUE(writer->RegisterOrUnregisterAsync());
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::Registered);
  EXPECT_EQ(Value("SOFTWARE\\Classes\\Quillbend\\shell\\open\\command", ""),
            RegistryValue::String(kCommand));
  EXPECT_THAT(notifier_->notices_, ElementsAre(kUpdated));
  EXPECT_THAT(opened_, ElementsAre(kSettings));
  EXPECT_THAT(logs_.Lines(), IsEmpty());
}

TEST_F(RegistryWriterTest, AMoveThatCannotBeRegisteredAgainIsReportedAsAFailure) {
  ASSERT_TRUE(Writer("/old/place/quillbend")->RegisterAsync());
  notifier_->notices_.clear();
  open_succeeds_ = false;

  // The test pins both outcomes: the toggle returns true, and the only notice is kRegisterFailed.
  EXPECT_TRUE(Writer()->RegisterOrUnregisterAsync());
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegisterFailed));
}

TEST_F(RegistryWriterTest, TheBrowserServiceForwardsTheDefaultBrowserRole) {
  std::shared_ptr<RegistryWriter> writer = Writer();
  // The service answers IsDefaultAsync through the writer, so its answers follow the registry
  // state the writer produced.
  BrowserService service({.Registry = registry_, .Writer = writer});
  EXPECT_FALSE(service.IsDefaultAsync());
  EXPECT_TRUE(service.MakeDefaultAsync());
  EXPECT_TRUE(service.IsDefaultAsync());
  EXPECT_TRUE(service.ToggleDefaultAsync());
  EXPECT_FALSE(service.IsDefaultAsync());
  EXPECT_THAT(notifier_->notices_, ElementsAre(kRegistered, kUnregistered));

  // Without a writer every call returns false, and nothing is written to the registry.
  BrowserService without_writer({.Registry = registry_});
  EXPECT_FALSE(without_writer.MakeDefaultAsync());
  EXPECT_FALSE(without_writer.ToggleDefaultAsync());
  EXPECT_FALSE(without_writer.IsDefaultAsync());
  EXPECT_EQ(User()->OpenSubKey("SOFTWARE\\Quillbend"), nullptr);
}

}  // namespace
}  // namespace quillbend::infrastructure
