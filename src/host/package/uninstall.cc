#include "host/package/uninstall.h"

#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include "application/env.h"
#include "domain/utf8_path.h"
#include "host/host_paths.h"
#include "host/package/install_layout.h"
#include "host/windows_composition.h"

namespace quillbend::host::package {

namespace {

void Line(std::FILE* stream, const std::string& text) {
  std::fputs((text + "\n").c_str(), stream);
  std::fflush(stream);
}

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

}  // namespace

int Uninstall(const UninstallParts& parts, std::FILE* out, std::FILE* err) {
  bool failed = false;
  const std::string logs = domain::PathUtf8(parts.DataDir / "Logs");

  infrastructure::BrowserRegistration& registration = *parts.Registration;
  const std::optional<std::string> link = registration.LauncherLink();
  if (registration.GetStatus() == infrastructure::RegistrationStatus::NotRegistered) {
    const std::optional<std::string> remnants = registration.Remnants();
    if (!remnants && !link) {
      Line(out, "Quillbend was not registered as a browser.");
    } else if (registration.RemoveRemnants()) {
      if (remnants) {
        Line(out, "Quillbend was no longer registered as a browser: removed " + *remnants + ".");
      }
    } else {
      failed = true;
      Line(err, "Could not remove what is left of Quillbend's registration as a browser" +
                    (remnants ? " (" + *remnants + ")" : std::string()) + "; the log in " + logs +
                    " says why.");
    }
  } else if (registration.UnregisterCore()) {
    Line(out, "Unregistered Quillbend as a browser: removed " + registration.Location() + ".");
  } else {
    failed = true;
    Line(err, "Could not unregister Quillbend as a browser from " + registration.Location() +
                  "; the log in " + logs + " says why.");
  }
  if (link && !Exists(domain::Utf8Path(*link))) Line(out, "Removed " + *link);

  try {
    for (const std::string& removed : parts.Manifests->UninstallAll()) {
      Line(out, "Removed " + removed);
    }
  } catch (const std::exception& e) {
    failed = true;
    Line(err, "Could not remove every native-messaging manifest: " + std::string(e.what()));
  }

  const InstallLocator copy(parts.Executable);
  if (copy.IsInstalled()) {
    try {
      const RemovedCopy removed = RemoveInstalledCopy(copy);
      for (const std::filesystem::path& file : removed.Files) {
        const bool later = removed.ProgramGoesAtExit && file == copy.Executable();
        Line(out, (later ? "Removing " : "Removed ") + domain::PathUtf8(file) +
                      (later ? " as this program ends" : ""));
      }
      if (!removed.Folder.empty()) {
        Line(out, (removed.ProgramGoesAtExit ? "Removing " : "Removed ") +
                      domain::PathUtf8(removed.Folder) +
                      (removed.ProgramGoesAtExit ? " as this program ends" : ""));
      }
    } catch (const std::exception& e) {
      failed = true;
      Line(err, "Could not remove the installed copy in " +
                    domain::PathUtf8(copy.Executable().parent_path()) + ": " + e.what());
    }
  } else if (!parts.Executable.empty()) {
    Line(out, "This copy was not installed; its files stay in " +
                  domain::PathUtf8(parts.Executable.parent_path()) + ".");
  }

  if (parts.DataDirExisted) {
    Line(out, "Kept your data folder (rules, filters, settings and logs): " +
                  domain::PathUtf8(parts.DataDir));
  } else if (Exists(parts.DataDir)) {
    // Made by this run's log, which tells why a step failed.
    Line(out, "There was no data folder; this run's log is in " + logs);
  } else {
    Line(out, "There is no data folder: " + domain::PathUtf8(parts.DataDir));
  }
  return failed ? 1 : 0;
}

int RunUninstall() {
  UninstallParts parts;
  parts.DataDir = domain::Utf8Path(application::Env::AppDataDir());
  // Before anything of this run can log into it.
  parts.DataDirExisted = Exists(parts.DataDir);
  auto composition = std::make_shared<WindowsComposition>();
  parts.Registration = composition->NewRegistration();
  parts.Manifests = composition->NewNativeMessageService();
  if (std::optional<std::string> program = ProgramPath()) {
    parts.Executable = domain::Utf8Path(*program);
  }
  return Uninstall(parts, stdout, stderr);
}

}  // namespace quillbend::host::package
