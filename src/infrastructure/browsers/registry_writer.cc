#include "infrastructure/browsers/registry_writer.h"

#include <string>
#include <vector>

#include "application/effect.h"
#include "infrastructure/system/proc.h"

namespace quillbend::infrastructure {

namespace {

using application::DescribeException;
using application::Effect;

constexpr std::string_view kDescription = "Cross-platform URL launcher";
constexpr std::string_view kSchemeFriendlyName = "Open quillbend:// URLs with Quilbend";

RegistryValue Text(std::string_view text) { return RegistryValue::String(std::string(text)); }

}  // namespace

bool RegistryWriter::OpenThroughShell(const std::string& uri) { return Proc::RunAsync(uri, {}); }

RegistryWriter::RegistryWriter(std::shared_ptr<IRegistry> registry,
                               std::shared_ptr<application::INotifies> notifier,
                               std::shared_ptr<application::ILogger> logger,
                               std::optional<std::string> executable_path, UriOpener open_uri)
    : BrowserRegistration(std::move(notifier)),
      registry_(std::move(registry)),
      logger_(std::move(logger)),
      executable_path_(std::move(executable_path)),
      open_uri_(std::move(open_uri)) {
  if (executable_path_ && executable_path_->empty()) executable_path_.reset();
  // A store that cannot be read now counts as a missing key; its later writes fail on their own.
  Effect::Try([&] {
    registered_applications_ = CurrentUser()->OpenSubKey(kRegisteredApplicationsKey, true);
  });
}

std::unique_ptr<IRegistryKey> RegistryWriter::CurrentUser() const {
  return registry_->OpenBaseKey(RegistryHive::CurrentUser);
}

std::optional<std::string> RegistryWriter::RegisteredCommand() const {
  if (!executable_path_) return std::nullopt;
  return "\"" + *executable_path_ + "\" \"%1\"";
}

std::optional<std::string> RegistryWriter::GetRegisteredCommand() {
  auto prog_id = CurrentUser()->OpenSubKey(kProgIdKey);
  if (!prog_id) return std::nullopt;
  auto command = prog_id->OpenSubKey("shell\\open\\command");
  if (!command) return std::nullopt;
  auto value = command->GetValue("");
  if (!value || !value->IsText()) return std::nullopt;
  return value->text;
}

std::string RegistryWriter::Location() const {
  const std::string user = "HKEY_CURRENT_USER\\";
  return user + std::string(kAppKey) + ", " + user + std::string(kProgIdKey) + " and " + user +
         std::string(kSchemeKey);
}

RegistrationStatus RegistryWriter::GetStatus() {
  if (!CurrentUser()->OpenSubKey(kAppKey)) return RegistrationStatus::NotRegistered;
  auto expected = RegisteredCommand();
  auto registered = GetRegisteredCommand();
  if (expected && registered == expected) return RegistrationStatus::Registered;
  return RegistrationStatus::OtherPath;
}

void RegistryWriter::RegisterAll() {
  const auto command = RegisteredCommand();
  if (!command) throw RegistryError("The path of the running executable is unknown.");
  auto user = CurrentUser();

  auto app = user->CreateSubKey(kAppKey);
  if (registered_applications_) {
    registered_applications_->SetValue(kAppName, Text(std::string(kAppKey) + "\\Capabilities"));
  }
  auto capabilities = app->CreateSubKey("Capabilities");
  capabilities->SetValue("ApplicationName", Text(kAppName));
  capabilities->SetValue("ApplicationIcon", Text(*executable_path_ + ",0"));
  capabilities->SetValue("ApplicationDescription", Text(kDescription));
  auto associations = capabilities->CreateSubKey("URLAssociations");
  for (const char* scheme : {"http", "https", "quillbend"}) {
    associations->SetValue(scheme, Text(kProgId));
  }

  auto prog_id = user->CreateSubKey(kProgIdKey);
  prog_id->SetValue("", Text(kAppName));
  prog_id->SetValue("FriendlyTypeName", Text(kDescription));
  prog_id->CreateSubKey("shell\\open\\command")->SetValue("", Text(*command));

  auto scheme = user->CreateSubKey(kSchemeKey);
  scheme->SetValue("", Text("URL:" + std::string(kSchemeKey)));
  scheme->SetValue("URL Protocol", Text(""));
  scheme->SetValue("FriendlyTypeName", Text(kSchemeFriendlyName));
  scheme->CreateSubKey("shell\\open\\command")->SetValue("", Text(*command));
}

bool RegistryWriter::RegisterCoreAsync() {
  if (!Effect::Try([&] { RegisterAll(); })) return false;
  return open_uri_(std::string(kSettingsUri));
}

BrowserRegistration::Registered RegistryWriter::Register() {
  return RegisterCoreAsync() ? Registered::kSettingsOpened : Registered::kFailed;
}

bool RegistryWriter::UnregisterCore() { return RemoveAll(/*missing_fails=*/true); }

std::optional<std::string> RegistryWriter::Remnants() const {
  std::vector<std::string> left;
  auto user = CurrentUser();
  Effect::Try([&] {
    for (std::string_view key : {kProgIdKey, kSchemeKey}) {
      if (user->OpenSubKey(key)) left.push_back("HKEY_CURRENT_USER\\" + std::string(key));
    }
    if (registered_applications_ && registered_applications_->GetValue(kAppName)) {
      left.push_back("the value " + std::string(kAppName) + " of " +
                     registered_applications_->Name());
    }
  });
  if (left.empty()) return std::nullopt;
  std::string text = "its keys";
  for (std::size_t i = 0; i < left.size(); ++i) {
    text += (i == 0 ? " " : i + 1 == left.size() ? " and " : ", ") + left[i];
  }
  return text;
}

bool RegistryWriter::RemoveRemnants() { return RemoveAll(/*missing_fails=*/false); }

bool RegistryWriter::RemoveAll(bool missing_fails) {
  auto log_key_error = [this](std::string_view key) {
    return [this, key](std::exception_ptr error) {
      logger_->LogError("Could not delete reg key {key}: {exception}", std::string(key),
                        DescribeException(error));
    };
  };
  auto user = CurrentUser();
  const bool app_removed = Effect::Try(
      [&] { user->DeleteSubKeyTree(kAppKey, /*throw_on_missing=*/false); }, log_key_error(kAppKey));
  const bool value_removed = Effect::Try(
      [&] {
        if (registered_applications_) {
          registered_applications_->DeleteValue(kAppName, missing_fails);
        }
      },
      [&](std::exception_ptr error) {
        logger_->LogError("Could not delete reg key {key} value {vaue}: {exception}",
                          registered_applications_->Name(), std::string(kAppName),
                          DescribeException(error));
      });
  const bool prog_id_removed = Effect::Try(
      [&] { user->DeleteSubKeyTree(kProgIdKey, missing_fails); }, log_key_error(kProgIdKey));
  const bool scheme_removed = Effect::Try(
      [&] { user->DeleteSubKeyTree(kSchemeKey, missing_fails); }, log_key_error(kSchemeKey));
  return app_removed && value_removed && prog_id_removed && scheme_removed;
}

}  // namespace quillbend::infrastructure
