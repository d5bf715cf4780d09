#include "infrastructure/registry/linux/file_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>

namespace quillbend::infrastructure {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kFormat = 1;

[[noreturn]] void ThrowSystem(const std::string& what, const std::filesystem::path& path) {
  throw RegistryError(what + " " + path.string() + ": " + std::strerror(errno));
}

// Closes a descriptor on every path out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string_view KindName(RegistryValueKind kind) {
  switch (kind) {
    case RegistryValueKind::String:
      return "String";
    case RegistryValueKind::ExpandString:
      return "ExpandString";
    case RegistryValueKind::DWord:
      return "DWord";
  }
  return "String";
}

Json NodeToJson(const RegistryNode& node) {
  Json values = Json::array();
  for (const auto& [name, value] : node.values) {
    Json data = value.kind == RegistryValueKind::DWord ? Json(value.number) : Json(value.text);
    values.push_back({{"name", name}, {"kind", KindName(value.kind)}, {"data", std::move(data)}});
  }
  Json keys = Json::array();
  for (const auto& child : node.children) keys.push_back(NodeToJson(child));
  return {{"name", node.name}, {"values", std::move(values)}, {"keys", std::move(keys)}};
}

RegistryNode NodeFromJson(const Json& json) {
  RegistryNode node;
  node.name = json.at("name").get<std::string>();
  for (const auto& value : json.at("values")) {
    const auto kind = value.at("kind").get<std::string>();
    const auto& data = value.at("data");
    RegistryValue parsed;
    if (kind == "String") {
      parsed = RegistryValue::String(data.get<std::string>());
    } else if (kind == "ExpandString") {
      parsed = RegistryValue::ExpandString(data.get<std::string>());
    } else if (kind == "DWord") {
      parsed = RegistryValue::DWord(data.get<std::uint32_t>());
    } else {
      throw RegistryError("unknown value kind \"" + kind + "\"");
    }
    node.SetValue(value.at("name").get<std::string>(), parsed);
  }
  for (const auto& child : json.at("keys")) node.children.push_back(NodeFromJson(child));
  return node;
}

std::string ReadAll(int fd, const std::filesystem::path& path) {
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowSystem("Cannot read", path);
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

void WriteAll(int fd, std::string_view text, const std::filesystem::path& path) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowSystem("Cannot write", path);
    text.remove_prefix(static_cast<size_t>(n));
  }
}

FileStore::Stamp StampOf(const struct stat& st) {
  return FileStore::Stamp{true,
                          static_cast<unsigned long long>(st.st_dev),
                          static_cast<unsigned long long>(st.st_ino),
                          static_cast<unsigned long long>(st.st_size),
                          static_cast<long long>(st.st_mtim.tv_sec),
                          static_cast<long long>(st.st_mtim.tv_nsec)};
}

}  // namespace

std::string SerializeRegistry(const RegistryNode& root) {
  Json keys = Json::array();
  for (const auto& hive : root.children) keys.push_back(NodeToJson(hive));
  Json document = {{"format", kFormat}, {"keys", std::move(keys)}};
  try {
    return document.dump(2) + "\n";
  } catch (const nlohmann::json::exception& e) {
    throw RegistryError(std::string("The registry cannot be saved: ") + e.what());
  }
}

RegistryNode ParseRegistry(const std::string& text) {
  try {
    Json document = Json::parse(text);
    if (document.at("format").get<int>() != kFormat) {
      throw RegistryError("unknown registry file format");
    }
    RegistryNode root;
    for (const auto& hive : document.at("keys")) root.children.push_back(NodeFromJson(hive));
    root.GetOrAddChild(HiveName(RegistryHive::CurrentUser));
    root.GetOrAddChild(HiveName(RegistryHive::LocalMachine));
    return root;
  } catch (const nlohmann::json::exception& e) {
    throw DamagedRegistryError(std::string("The registry file is damaged: ") + e.what());
  }
}

FileStore::FileStore(std::filesystem::path folder, std::shared_ptr<application::ILogger> logger)
    : logger_(std::move(logger)),
      folder_(std::move(folder)),
      file_(folder_ / "registry.json"),
      lock_file_(folder_ / "registry.lock") {}

FileStore::Stamp FileStore::CurrentStamp() const {
  struct stat st {};
  if (::stat(file_.c_str(), &st) != 0) {
    if (errno == ENOENT) return Stamp{};
    ThrowSystem("Cannot examine", file_);
  }
  return StampOf(st);
}

namespace {

// "20261217T021500Z": when a damaged file was set aside.
std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace

void FileStore::Refresh(bool locked) {
  if (loaded_ && CurrentStamp() == cache_stamp_) return;
  Fd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno != ENOENT) ThrowSystem("Cannot open", file_);
    cache_ = NewRegistryRoot();
    cache_stamp_ = Stamp{};
    loaded_ = true;
    return;
  }
  // The stamp of the very file that is read, so a replacement in between is seen next time.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowSystem("Cannot examine", file_);
  const Stamp stamp = StampOf(st);
  std::string text = ReadAll(fd.get(), file_);
  try {
    cache_ = ParseRegistry(text);
  } catch (const DamagedRegistryError& e) {
    loaded_ = false;
    SetAsideDamaged(stamp, e.what(), locked);
    Refresh(locked);
    return;
  } catch (const RegistryError& e) {
    loaded_ = false;
    throw RegistryError(std::string(e.what()) + " (" + file_.string() + ")");
  }
  cache_stamp_ = stamp;
  loaded_ = true;
}

void FileStore::SetAsideDamaged(const Stamp& stamp, const std::string& why, bool locked) {
  std::optional<Fd> lock_fd;
  if (!locked) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    lock_fd.emplace(::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock_fd->get() < 0) ThrowSystem("Cannot open", lock_file_);
    while (::flock(lock_fd->get(), LOCK_EX) != 0) {
      if (errno != EINTR) ThrowSystem("Cannot lock", lock_file_);
    }
  }
  // Another process may have set it aside and written a sound file meanwhile: that one stays.
  if (CurrentStamp() != stamp) return;
  std::filesystem::path aside = file_;
  aside += ".damaged-" + UtcStamp();
  for (int n = 1; std::filesystem::exists(aside); ++n) {
    aside = file_;
    aside += ".damaged-" + UtcStamp() + "-" + std::to_string(n);
  }
  if (::rename(file_.c_str(), aside.c_str()) != 0) ThrowSystem("Cannot move aside", file_);
  if (logger_) {
    logger_->LogError("{why} ({file}); kept it as {damagedFile} and started an empty registry", why,
                      file_.string(), aside.string());
  }
}

void FileStore::Read(const std::function<void(const RegistryNode& root)>& reader) {
  std::lock_guard lock(mutex_);
  Refresh(/*locked=*/false);
  reader(cache_);
}

void FileStore::Write(const std::function<void(RegistryNode& root)>& writer) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) throw RegistryError("Cannot create " + folder_.string() + ": " + ec.message());

  Fd lock_fd(::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock_fd.get() < 0) ThrowSystem("Cannot open", lock_file_);
  while (::flock(lock_fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) ThrowSystem("Cannot lock", lock_file_);
  }
  // Closing the descriptor (Fd's destructor) releases the lock.
  Refresh(/*locked=*/true);
  RegistryNode changed = cache_;
  writer(changed);
  Save(changed);
  cache_ = std::move(changed);
  cache_stamp_ = CurrentStamp();
}

void FileStore::Save(const RegistryNode& root) const {
  static std::atomic<unsigned> counter{0};
  const std::string text = SerializeRegistry(root);
  const auto temp = folder_ / ("registry.json." + std::to_string(::getpid()) + "." +
                               std::to_string(counter++) + ".tmp");
  {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) ThrowSystem("Cannot create", temp);
    try {
      WriteAll(fd.get(), text, temp);
      if (::fsync(fd.get()) != 0) ThrowSystem("Cannot flush", temp);
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
  if (::rename(temp.c_str(), file_.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    ThrowSystem("Cannot replace", file_);
  }
  Fd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace quillbend::infrastructure
