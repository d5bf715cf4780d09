#include "application/services/native_message_service.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_config.h"
#include "application/program_file.h"
#include "domain/events/events.h"
#include "domain/utf8_path.h"

namespace quillbend::application {
namespace {

using domain::BrowserType;
namespace fs = std::filesystem;

constexpr const char* kLog = "NativeMessageService.RunAsync(): ";

// Every ill-formed UTF-8 sequence becomes U+FFFD. The JSON writer's replacing mode does exactly
// that; reading its string back gives the repaired text.
std::string ReplaceInvalidUtf8(const std::string& bytes) {
  using nlohmann::json;
  return json::parse(json(bytes).dump(-1, ' ', false, json::error_handler_t::replace))
      .get<std::string>();
}

// A JSON string literal, quotes included, with the JSON writer's escaping. Throws for text
// that is not UTF-8.
std::string JsonString(const std::string& text) { return nlohmann::json(text).dump(); }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

std::string BuildManifest(const std::string& program_path_json, const char* allowed_member,
                          const std::string& allowed_entry_json) {
  const char* crlf = "\r\n";
  std::string text;
  text += "{";
  text += crlf;
  text += "  \"name\": " + JsonString(NativeMessageService::kHostName) + "," + crlf;
  text += "  \"description\": \"Quillbend Native Messaging Host\",";
  text += crlf;
  text += "  \"path\": " + program_path_json + "," + crlf;
  text += "  \"type\": \"stdio\",";
  text += crlf;
  text += std::string("  \"") + allowed_member + "\": [" + crlf;
  text += "    " + allowed_entry_json + crlf;
  text += "  ]";
  text += crlf;
  text += "}";
  return text;
}

// Joins a folder and a file name the way the platform does.
std::string JoinPath(PlatformKind platform, const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  if (last == '/' || (platform == PlatformKind::Windows && last == '\\')) return folder + name;
  return folder + (platform == PlatformKind::Windows ? "\\" : "/") + name;
}

// Replaces `path` by `text` in one step, so a browser never reads half a manifest.
void WriteFileReplacing(const std::string& path, const std::string& text) {
  std::random_device random;
  fs::path target = domain::Utf8Path(path);
  fs::path temp = domain::Utf8Path(path + ".tmp" + std::to_string(random()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw std::runtime_error("Could not write " + path);
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw fs::filesystem_error("Could not write " + path, target, ec);
  }
}

// The "path" of the manifest at `file`; nothing when it cannot be read or names no program.
std::optional<std::string> ManifestProgram(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const nlohmann::json manifest = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!manifest.is_object() || !manifest.contains("path") || !manifest["path"].is_string()) {
    return std::nullopt;
  }
  return manifest["path"].get<std::string>();
}

// Serves exact reads from whatever chunks the input delivers: a frame may arrive split over
// several reads, or several frames in one.
class FrameReader {
 public:
  explicit FrameReader(IByteInput& input) : input_(input), buffer_(64 * 1024) {}

  // Appends up to `size` bytes to `out`, fewer only when the input ends.
  std::size_t ReadExact(std::string& out, std::size_t size) {
    std::size_t copied = 0;
    while (copied < size) {
      if (begin_ == end_) {
        begin_ = 0;
        end_ = input_.Read(buffer_.data(), buffer_.size());
        if (end_ == 0) break;
      }
      std::size_t n = std::min(size - copied, end_ - begin_);
      out.append(buffer_.data() + begin_, n);
      begin_ += n;
      copied += n;
    }
    return copied;
  }

 private:
  IByteInput& input_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

std::string NativeMessageService::LaunchUrlCommand::ToString() const {
  return "LaunchUrlCommand { Url = " + Url.value_or("") + " }";
}

std::string NativeMessageService::LaunchUrlCommandResponse::ToJson() const {
  nlohmann::ordered_json json;
  json["Ok"] = Ok;
  json["Url"] = Url;
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

NativeMessageService::NativeMessageService(std::shared_ptr<IEventService> events,
                                           std::shared_ptr<ILogger> logger, Setup setup)
    : events_(std::move(events)), logger_(std::move(logger)), setup_(std::move(setup)) {
  if (!setup_.program_path) {
    manifest_error_ = "The program's own path could not be determined";
    return;
  }
  try {
    std::string path = JsonString(*setup_.program_path);
    chromium_manifest_ = BuildManifest(
        path, "allowed_origins",
        JsonString(std::string("chrome-extension://") + build::kChromeExtensionId + "/"));
    firefox_manifest_ =
        BuildManifest(path, "allowed_extensions", JsonString(build::kFirefoxAddonId));
  } catch (const std::exception& e) {
    manifest_error_ =
        "The program's path cannot be written into a manifest: " + std::string(e.what());
  }
}

std::string NativeMessageService::GetManifestFolder(BrowserType type) const {
  const std::string& home = setup_.home_dir;
  switch (setup_.platform) {
    case PlatformKind::Windows:
      if (domain::IsFirefoxFamily(type)) {
        return setup_.app_data_dir + "\\NativeMessagingHosts\\Mozilla\\";
      }
      if (domain::IsChromiumFamily(type)) {
        return setup_.app_data_dir + "\\NativeMessagingHosts\\Chrome\\";
      }
      return "";
    case PlatformKind::Mac:
      if (domain::IsFirefoxFamily(type)) {
        return home + "/Library/Application Support/Mozilla/NativeMessagingHosts/";
      }
      switch (type) {
        case BrowserType::Brave:
          return home +
                 "/Library/Application Support/BraveSoftware/Brave-Browser/NativeMessagingHosts/";
        case BrowserType::Chrome:
          return home + "/Library/Application Support/Google/Chrome/NativeMessagingHosts/";
        case BrowserType::Chromium:
          return home + "/Library/Application Support/Chromium/NativeMessagingHosts/";
        case BrowserType::Edge:
          return home + "/Library/Application Support/Microsoft Edge/NativeMessagingHosts/";
        case BrowserType::Vivaldi:
          return home + "/Library/Application Support/Vivaldi/NativeMessagingHosts/";
        default:
          return "";
      }
    case PlatformKind::Linux:
      if (domain::IsFirefoxFamily(type)) return home + "/.mozilla/native-messaging-hosts/";
      if (type == BrowserType::Chrome) {
        return setup_.config_dir + "/google-chrome/NativeMessagingHosts/";
      }
      if (type == BrowserType::Chromium)
        return setup_.config_dir + "/chromium/NativeMessagingHosts/";
      return "";
    default:
      return "";
  }
}

std::string NativeMessageService::GetRegistryKey(BrowserType type) {
  switch (type) {
    case BrowserType::Firefox:
    case BrowserType::FirefoxNightly:
      return "SOFTWARE\\Mozilla\\NativeMessagingHosts\\";
    case BrowserType::Brave:
      return "SOFTWARE\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts\\";
    case BrowserType::Chrome:
      return "SOFTWARE\\Google\\Chrome\\NativeMessagingHosts\\";
    case BrowserType::Chromium:
      return "SOFTWARE\\Chromium\\NativeMessagingHosts\\";
    case BrowserType::Edge:
      return "SOFTWARE\\Microsoft\\Edge\\NativeMessagingHosts\\";
    case BrowserType::Vivaldi:
      return "SOFTWARE\\Vivaldi\\NativeMessagingHosts\\";
    default:
      return "";
  }
}

std::string NativeMessageService::GetManifestText(BrowserType type) const {
  bool firefox = domain::IsFirefoxFamily(type);
  if (!firefox && !domain::IsChromiumFamily(type)) return "";
  if (!manifest_error_.empty()) throw std::runtime_error(manifest_error_);
  return firefox ? firefox_manifest_ : chromium_manifest_;
}

bool NativeMessageService::ProgramThere(const std::string& program) const {
  return setup_.program_is_there ? setup_.program_is_there(program) : ProgramIsThere(program);
}

bool NativeMessageService::NamesAnotherCopy(const std::string& file) const {
  const std::optional<std::string> named = ManifestProgram(domain::Utf8Path(file));
  return named && *named != setup_.program_path.value_or("") && ProgramThere(*named);
}

bool NativeMessageService::IsInstalled(BrowserType type) {
  const std::string folder = GetManifestFolder(type);
  if (folder.empty()) return true;
  const fs::path file = domain::Utf8Path(JoinPath(setup_.platform, folder, kManifestFileName));
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  // Without a path of its own this program cannot write a better one.
  if (!setup_.program_path) return true;
  // A manifest naming a program that is gone (this one moved) starts nothing the browser can
  // reach; one naming another copy that is there is that copy's, for as long as it is there.
  const std::optional<std::string> named = ManifestProgram(file);
  return named && (*named == *setup_.program_path || ProgramThere(*named));
}

void NativeMessageService::InstallAsync(BrowserType type) {
  try {
    std::string folder = GetManifestFolder(type);
    if (folder.empty()) return;
    std::string text = GetManifestText(type);
    if (!ProgramThere(*setup_.program_path)) {
      throw std::runtime_error("The program " + *setup_.program_path + " is not there any more");
    }
    std::string file = JoinPath(setup_.platform, folder, kManifestFileName);
    fs::create_directories(domain::Utf8Path(folder));
    if (!NamesAnotherCopy(file)) WriteFileReplacing(file, text);
    if (setup_.platform == PlatformKind::Windows) {
      if (!setup_.registry) throw std::runtime_error("No registry to write the host's key to");
      setup_.registry->SetDefaultValue(GetRegistryKey(type) + kHostName, file);
    }
  } catch (const std::exception& e) {
    logger_->LogError("Could not install native message handler: {exception}",
                      std::string(e.what()));
    throw;
  }
}

std::vector<std::string> NativeMessageService::UninstallAll() {
  std::vector<std::string> removed;
  std::exception_ptr first_error;
  const auto attempt = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      logger_->LogError("Could not uninstall native message handler: {exception}",
                        std::string(e.what()));
      if (!first_error) first_error = std::current_exception();
    }
  };
  std::vector<std::string> done;  // folders and keys already seen: families share them
  const auto seen = [&](const std::string& item) {
    if (std::find(done.begin(), done.end(), item) != done.end()) return true;
    done.push_back(item);
    return false;
  };
  for (BrowserType type : domain::kAllBrowserTypes) {
    const std::string folder = GetManifestFolder(type);
    if (!folder.empty() && !seen(folder)) {
      attempt([&] {
        const std::string file = JoinPath(setup_.platform, folder, kManifestFileName);
        if (!fs::remove(domain::Utf8Path(file))) return;
        removed.push_back(file);
        // A folder the manifest leaves empty was there for it alone; another empty folder of
        // that name is the browser's or the user's.
        std::error_code not_empty;
        fs::remove(domain::Utf8Path(folder), not_empty);
      });
    }
    const std::string key = GetRegistryKey(type);
    if (setup_.platform == PlatformKind::Windows && !key.empty() && !seen(key)) {
      attempt([&] {
        if (!setup_.registry) throw std::runtime_error("No registry to delete the host's key from");
        if (setup_.registry->DeleteKey(key + kHostName)) {
          removed.push_back("HKEY_CURRENT_USER\\" + key + kHostName);
        }
      });
    }
  }
  if (first_error) std::rethrow_exception(first_error);
  return removed;
}

std::optional<NativeMessageService::LaunchUrlCommand> NativeMessageService::ParseCommand(
    const std::string& message) {
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(message);
  if (json.is_null()) return std::nullopt;
  if (!json.is_object()) throw std::invalid_argument("The message is not a JSON object");
  LaunchUrlCommand command;
  for (const auto& [name, value] : json.items()) {
    if (!EqualsIgnoringAsciiCase(name, "Url")) continue;
    if (value.is_null()) {
      command.Url.reset();
    } else if (value.is_string()) {
      command.Url = value.get<std::string>();
    } else {
      throw std::invalid_argument("The property " + name + " is not a string");
    }
  }
  return command;
}

void NativeMessageService::RunAsync() {
  logger_->LogDebug(std::string(kLog) + "Listening for messages from browser extension...");
  // Closed when this scope ends, whichever way.
  ByteStreams streams = setup_.open_streams();
  FrameReader reader(*streams.input);
  for (;;) {
    std::string length_bytes;
    std::size_t got = reader.ReadExact(length_bytes, 4);
    if (got == 0) {
      logger_->LogDebug(std::string(kLog) + "No more data; exiting");
      return;
    }
    if (got < 4) {
      logger_->LogError(std::string(kLog) + "Input ended inside a message length; exiting");
      return;
    }
    std::int32_t length = 0;
    std::memcpy(&length, length_bytes.data(), 4);
    if (length < 0 || length > kMaxMessageLength) {
      logger_->LogError(std::string(kLog) + "Invalid message length {length}; exiting",
                        std::to_string(length));
      return;
    }
    std::string body;
    if (reader.ReadExact(body, static_cast<std::size_t>(length)) <
        static_cast<std::size_t>(length)) {
      logger_->LogError(
          std::string(kLog) + "Input ended inside a message of {length} bytes; exiting",
          std::to_string(length));
      return;
    }
    HandleMessage(body, *streams.output);
  }
}

void NativeMessageService::HandleMessage(const std::string& body, IByteOutput& output) {
  std::string message = ReplaceInvalidUtf8(body);
  logger_->LogDebug(std::string(kLog) + "Received {length} bytes of data: {message}",
                    std::to_string(body.size()), message);

  std::optional<LaunchUrlCommand> command;
  try {
    command = ParseCommand(message);
  } catch (...) {
    logger_->LogError(std::current_exception(), std::string(kLog) + "Could not parse json message");
    return;
  }
  // An absent value is written as null, as everywhere in the log.
  logger_->LogInformation(std::string(kLog) + "Received command {command}",
                          command ? command->ToString() : std::string("null"));

  std::optional<std::string> url = command ? command->Url : std::nullopt;
  if (url) {
    try {
      events_->PublishAsync(domain::events::LaunchRequestEvent::FromBrowser(*url));
    } catch (...) {
      logger_->LogError(std::current_exception(),
                        std::string(kLog) + "Could not publish launch request");
    }
  }

  try {
    std::string json = LaunchUrlCommandResponse{true, url.value_or("")}.ToJson();
    auto length = static_cast<std::int32_t>(json.size());
    std::string frame(4, '\0');
    std::memcpy(frame.data(), &length, 4);
    frame += json;
    output.Write(frame.data(), frame.size());
    output.Flush();
  } catch (...) {
    logger_->LogError(std::current_exception(), std::string(kLog) + "Could not send response");
  }
}

}  // namespace quillbend::application
