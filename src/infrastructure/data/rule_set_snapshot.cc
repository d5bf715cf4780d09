#include "infrastructure/data/rule_set_snapshot.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "domain/regex.h"
#include "domain/utf8_path.h"
#include "infrastructure/system/mapped_file.h"

namespace quillbend::infrastructure {
namespace {

constexpr char kMagic[8] = {'Q', 'B', 'S', 'N', 'A', 'P', '0', '2'};
constexpr std::size_t kHeaderSize = 24;  // magic, body size, body hash

// Another build may lay out its records differently.
std::string BuildId() {
  return std::string(__DATE__ " " __TIME__) + " " + std::to_string(sizeof(void*));
}

}  // namespace

// Tells a damaged file: 64-bit words mixed by multiplication, in four independent lanes (so
// that a large file costs little more than reading it) folded into one.
std::uint64_t RuleSetSnapshot::Checksum(std::string_view bytes) {
  std::uint64_t lanes[4] = {0x9E3779B97F4A7C15ull ^ bytes.size(), 0xC2B2AE3D27D4EB4Full,
                            0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};
  std::size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i + 8 * lane, 8);
      lanes[lane] = (lanes[lane] ^ word) * 0xFF51AFD7ED558CCDull;
      lanes[lane] ^= lanes[lane] >> 32;
    }
  }
  std::uint64_t h = lanes[0];
  for (int lane = 1; lane < 4; ++lane) {
    h = (h ^ lanes[lane]) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  for (; i < bytes.size(); ++i) {
    h = (h ^ static_cast<unsigned char>(bytes[i])) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
  }
  return h;
}

namespace {

void PutText(std::string& out, std::string_view text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(text);
}

template <typename T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads what Put and PutText wrote; false once the bytes run out.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool Get(T& value) {
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  bool GetText(std::string_view& text) {
    std::uint32_t size = 0;
    if (!Get(size) || bytes_.size() - at_ < size) return false;
    text = bytes_.substr(at_, size);
    at_ += size;
    return true;
  }
  std::size_t Position() const { return at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

void PutStamp(std::string& out, const FileStamp& s) {
  Put(out, static_cast<std::uint8_t>(s.exists));
  Put(out, s.device);
  Put(out, s.inode);
  Put(out, s.size);
  Put(out, s.modified_ns);
  Put(out, s.changed_ns);
}

bool GetStamp(Reader& in, FileStamp& s) {
  std::uint8_t exists = 0;
  if (!in.Get(exists) || !in.Get(s.device) || !in.Get(s.inode) || !in.Get(s.size) ||
      !in.Get(s.modified_ns) || !in.Get(s.changed_ns)) {
    return false;
  }
  s.exists = exists != 0;
  return true;
}

}  // namespace

RuleSetSnapshot::RuleSetSnapshot(std::string db_path,
                                 std::function<std::shared_ptr<application::IRepo>()> repo,
                                 std::shared_ptr<application::ILogger> logger,
                                 application::RegexCache& cache)
    : db_path_(std::move(db_path)),
      path_(PathFor(db_path_)),
      repo_(std::move(repo)),
      logger_(std::move(logger)),
      cache_(cache) {}

std::string RuleSetSnapshot::PathFor(const std::string& db_path) { return db_path + ".rules"; }

RuleSetSnapshot::Stamps RuleSetSnapshot::StampsNow() const {
  Stamps s;
  // The clock first: a change after it gets a time that is not earlier.
  s.clock_ns = FileClockNowNs();
  s.db = StampFile(db_path_);
  s.wal = StampFile(db_path_ + "-wal");
  // An empty log holds nothing: the same state as none (the last connection to close removes
  // it, a reader's open makes it).
  if (s.wal.exists && s.wal.size == 0) s.wal = FileStamp{};
  // Every write to the log moves its modification time. Its change time also moves when a
  // connection merely opens it as root (SQLite hands the log to the database's owner), which
  // would make every link that reads the database invalidate the snapshot for the next one.
  s.wal.changed_ns = s.wal.modified_ns;
  return s;
}

bool RuleSetSnapshot::StillCurrent(const Stamps& recorded, const Stamps& now) {
  return recorded.db.exists && recorded.db == now.db && recorded.wal == now.wal &&
         IsSettled(recorded.db, recorded.clock_ns) && IsSettled(recorded.wal, recorded.clock_ns);
}

std::shared_ptr<const application::RuleSet> RuleSetSnapshot::Current() {
  const Stamps now = StampsNow();
  std::lock_guard lock(mutex_);
  if (current_ && StillCurrent(current_stamps_, now)) return current_;
  try {
    if (auto loaded = Load(now)) return loaded;
  } catch (const std::exception& error) {
    if (logger_) logger_->LogDebug("Rule snapshot not used: {error}", std::string(error.what()));
  }
  return Rebuild();
}

std::shared_ptr<const application::RuleSet> RuleSetSnapshot::Load(const Stamps& now) {
  // Mapped, not copied: a large rule set costs a link little more than the pages it reads.
  std::shared_ptr<const MappedFile> mapped = MappedFile::Open(path_);
  if (!mapped) return nullptr;
  const std::string_view file = mapped->Bytes();
  if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, 8) != 0) return nullptr;
  std::uint64_t body_size = 0;
  std::uint64_t body_hash = 0;
  std::memcpy(&body_size, file.data() + 8, 8);
  std::memcpy(&body_hash, file.data() + 16, 8);
  const std::string_view body = file.substr(kHeaderSize);
  if (body.size() != body_size || Checksum(body) != body_hash) return nullptr;

  Reader in(body);
  std::string_view build;
  std::string_view engine;
  Stamps recorded;
  if (!in.GetText(build) || build != BuildId() || !in.GetText(engine) ||
      engine != domain::Regex::EngineVersion() || !in.Get(recorded.clock_ns) ||
      !GetStamp(in, recorded.db) || !GetStamp(in, recorded.wal)) {
    return nullptr;
  }
  if (!StillCurrent(recorded, now)) return nullptr;
  auto set = application::RuleSet::Decode(mapped, body.substr(in.Position()));
  current_ = set;
  current_stamps_ = recorded;
  return set;
}

std::shared_ptr<const application::RuleSet> RuleSetSnapshot::Rebuild() {
  std::shared_ptr<application::IRepo> repo = repo_();
  repo->Initialized().get();
  // Stamped before reading: whatever is committed after this changes a stamp.
  const Stamps stamps = StampsNow();
  application::RuleSet::Lists lists;
  lists.filters = repo->GetFilters();
  lists.rules = repo->GetRules();
  lists.browsers = repo->GetBrowsers();
  lists.profiles = repo->GetProfiles();
  std::string bytes =
      application::RuleSet::Encode(lists, application::RuleSet::Codes::kSerialise, cache_);
  try {
    Write(stamps, bytes);
  } catch (const std::exception& error) {
    if (logger_) {
      logger_->LogDebug("Rule snapshot not written: {error}", std::string(error.what()));
    }
  }
  current_ = application::RuleSet::Decode(std::move(bytes));
  current_stamps_ = stamps;
  return current_;
}

void RuleSetSnapshot::Write(const Stamps& stamps, const std::string& rule_set_bytes) {
  std::string body;
  PutText(body, BuildId());
  PutText(body, domain::Regex::EngineVersion());
  Put(body, stamps.clock_ns);
  PutStamp(body, stamps.db);
  PutStamp(body, stamps.wal);
  body += rule_set_bytes;

  std::string file(kMagic, sizeof kMagic);
  Put(file, static_cast<std::uint64_t>(body.size()));
  Put(file, Checksum(body));
  file += body;

  // A name of its own per writer, so that writers racing each other never share a file.
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string temporary =
      path_ + ".tmp" + std::to_string(tick) + "-" +
      std::to_string(reinterpret_cast<std::uintptr_t>(&stamps) & 0xFFFFFF);
  const std::filesystem::path staged = domain::Utf8Path(temporary);
  std::error_code error;
  {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + temporary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(staged, error);
      throw std::runtime_error("cannot write " + temporary);
    }
  }
  std::filesystem::rename(staged, domain::Utf8Path(path_), error);
  if (error) {
    std::filesystem::remove(staged, error);
    throw std::runtime_error("cannot replace " + path_);
  }
}

}  // namespace quillbend::infrastructure
