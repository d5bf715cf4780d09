// The browser-extension host. RunAsync serves the native-messaging conversation: each frame is
// a 32-bit signed length in native (little-endian) order and that many bytes of UTF-8 JSON; a
// request {"Url": ...} is published as LaunchRequestEvent::FromBrowser and, once the
// publication (the whole launch) has completed, answered with {"Ok":true,"Url":...} in the
// same framing. InstallAsync writes the host manifest that lets a browser family start the
// program, and on Windows the registry key pointing at it; UninstallAll removes them all.
//
// One conversation per object at a time; RunAsync blocks its caller until the input ends.
// InstallAsync and UninstallAll may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/contracts/byte_streams.h"
#include "application/contracts/i_current_user_keys.h"
#include "application/contracts/i_event_service.h"
#include "application/contracts/i_native_message_service.h"
#include "application/env.h"
#include "application/logging/logger.h"
#include "domain/browser_type.h"

namespace quillbend::application {

class NativeMessageService : public INativeMessageService {
 public:
  static constexpr const char* kHostName = "com.harrowmint.quillbend.extension";
  static constexpr const char* kManifestFileName = "com.harrowmint.quillbend.extension.json";
  // Larger frames are bad input: the conversation ends without reading or allocating them.
  static constexpr std::int64_t kMaxMessageLength = 64 * 1024 * 1024;

  struct LaunchUrlCommand {
    std::optional<std::string> Url;
    bool operator==(const LaunchUrlCommand&) const = default;
    // "LaunchUrlCommand { Url = ... }"
    std::string ToString() const;
  };

  struct LaunchUrlCommandResponse {
    bool Ok = false;
    std::string Url;
    bool operator==(const LaunchUrlCommandResponse&) const = default;
    // Compact JSON, "Ok" first: {"Ok":true,"Url":"..."}
    std::string ToJson() const;
  };

  // Where the host runs and what it talks through.
  struct Setup {
    PlatformKind platform = PlatformKind::Unknown;
    // Env::AppDataDir(): the Windows manifest folders lie below it.
    std::string app_data_dir;
    // The user's home folder: the macOS manifest folders and Firefox's on Linux lie below it.
    std::string home_dir;
    // Env::RoamingAppData(), on Linux $XDG_CONFIG_HOME: Chrome's and Chromium's manifest
    // folders lie below it, beside their profiles.
    std::string config_dir;
    // The running program's full path; absent when it cannot be determined, which makes
    // installing fail.
    std::optional<std::string> program_path;
    // Whether a program a manifest names can still be started; ProgramIsThere when empty.
    std::function<bool(const std::string& program)> program_is_there;
    // The Windows registry; used only when `platform` is Windows.
    std::shared_ptr<ICurrentUserKeys> registry;
    // Opens standard input and output (memory streams in tests).
    ByteStreamOpener open_streams;
  };

  NativeMessageService(std::shared_ptr<IEventService> events, std::shared_ptr<ILogger> logger,
                       Setup setup);

  // Writes the manifest of the type's family into its folder (nothing for types outside both
  // families, or without a folder on this platform) and, on Windows, the type's registry key.
  // A manifest naming another copy of the program that is still there is left as it is (the
  // key still points at it). Never names a program that is not there: installing fails while
  // this program is gone. Failures are logged and rethrown; what was already written stays.
  void InstallAsync(domain::BrowserType type) override;
  // Whether the manifest file is there and its "path" names this program or another copy that
  // is still there (any file when this program's path is unknown).
  bool IsInstalled(domain::BrowserType type) override;
  // Serves frames until the input ends or a frame is broken (truncated, negative or oversized
  // length). A read error is rethrown after the streams are closed.
  void RunAsync() override;
  // Removes the manifest of every browser family on this platform, and its folder when that is
  // left empty, and on Windows every vendor's key. Returns the files and keys (with their hive)
  // removed; ones that were not there are skipped. Each failure is logged, and the first is
  // rethrown once all were tried.
  std::vector<std::string> UninstallAll();

  // The folder for the type on this platform, or "".
  std::string GetManifestFolder(domain::BrowserType type) const;
  // The vendor's native-messaging key under HKEY_CURRENT_USER (ending in '\'), or "".
  static std::string GetRegistryKey(domain::BrowserType type);
  // The Firefox-family or Chromium-family manifest, or "" for other types. Throws when the
  // program's path is not known.
  std::string GetManifestText(domain::BrowserType type) const;

  // Parses a request; nothing for JSON null. Throws std::invalid_argument for anything that is
  // not an object (or null) whose "Url" (any case) is a string or null.
  static std::optional<LaunchUrlCommand> ParseCommand(const std::string& message);

 private:
  void HandleMessage(const std::string& body, IByteOutput& output);
  bool ProgramThere(const std::string& program) const;
  // Another program than this one, still there, that the manifest at `file` names.
  bool NamesAnotherCopy(const std::string& file) const;

  std::shared_ptr<IEventService> events_;
  std::shared_ptr<ILogger> logger_;
  Setup setup_;
  std::string chromium_manifest_;
  std::string firefox_manifest_;
  std::string manifest_error_;  // why the manifests could not be built, or ""
};

}  // namespace quillbend::application
