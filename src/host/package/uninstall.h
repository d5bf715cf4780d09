// The package's uninstall switch ("--uninstall"): takes away what the program put on the
// machine for this user, except the user's data folder. It unregisters the program as a browser
// (giving web links back as switching registration off does), removes the native-messaging
// manifests (and on Windows their keys), and removes the installed copy the running program
// belongs to; a copy that was never installed keeps its files. Runs on the caller's thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "application/services/native_message_service.h"
#include "infrastructure/browsers/browser_registration.h"

namespace quillbend::host::package {

struct UninstallParts {
  // The program's registration as a browser and as the handler of its own scheme.
  std::shared_ptr<infrastructure::BrowserRegistration> Registration;
  // The native-messaging manifests.
  std::shared_ptr<application::NativeMessageService> Manifests;
  // The running program's file; empty when it cannot be determined.
  std::filesystem::path Executable;
  // The data folder, which stays.
  std::filesystem::path DataDir;
  // Whether the data folder was there before this run, whose log may make it.
  bool DataDirExisted = false;
};

// Does every step, writing what it removed to `out`, one line each, and finally where the data
// folder is when it was there before (or where it would be, or this run's log when only that
// made it); a step that fails is reported on `err` and the next one runs. Returns the exit
// status: 0, or 1 when a step failed.
int Uninstall(const UninstallParts& parts, std::FILE* out, std::FILE* err);

// The entry point's form: the program's own registration, manifests and file, reporting on
// standard output and standard error.
int RunUninstall();

}  // namespace quillbend::host::package
