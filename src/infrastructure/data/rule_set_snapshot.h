// The rule set as a file beside the database, so that a clicked link neither reads the database
// nor compiles an expression: everything a link needs, in matching order, with every
// expression in compiled form (RuleSet::Codes::kSerialise).
//
// The snapshot is a cache; the database is the only truth. A snapshot records the stamps of
// the database file and its write-ahead log as they were just before its rules were read, and
// is used only while both files still carry those stamps and the stamps had settled (see
// IsSettled) when they were taken: any change committed since, by any process, changes a
// stamp, and a change within the same tick as the reading makes the stamps unsettled, so the
// rules are read again. A snapshot of another format, build or PCRE2 version, or one that is
// damaged, is ignored. Whichever process finds the snapshot out of date reads the database,
// writes a new one (to a temporary file, then renamed over the old) and uses it; when that
// write fails, the rules it read still serve.
//
// Current() also keeps the last set in memory, so a long conversation (the browser extension's)
// checks the stamps per link and reads nothing while they hold. Callable from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "application/contracts/i_repo.h"
#include "application/logging/logger.h"
#include "application/services/regex_cache.h"
#include "application/services/rule_set.h"
#include "infrastructure/system/file_stamp.h"

namespace quillbend::infrastructure {

class RuleSetSnapshot : public application::IRuleSetSource {
 public:
  // The snapshot of the database `db_path`. `repo` is called only when the database must be
  // read; the repository it gives is awaited (Initialized) first. `logger` may be null.
  RuleSetSnapshot(std::string db_path, std::function<std::shared_ptr<application::IRepo>()> repo,
                  std::shared_ptr<application::ILogger> logger,
                  application::RegexCache& cache = application::RegexCache::Shared());

  // The snapshot file of the database `db_path`.
  static std::string PathFor(const std::string& db_path);

  std::shared_ptr<const application::RuleSet> Current() override;

  // The checksum the file carries of the bytes after its 24-byte header (magic, body size,
  // checksum).
  static std::uint64_t Checksum(std::string_view body);

  // Reads the database and writes the snapshot, whatever the one there holds; the set read.
  std::shared_ptr<const application::RuleSet> Rebuild();

 private:
  struct Stamps {
    FileStamp db;
    FileStamp wal;
    std::int64_t clock_ns = 0;  // FileClockNowNs before the stamps were taken
    bool operator==(const Stamps&) const = default;
  };
  Stamps StampsNow() const;
  // Whether a set stamped `recorded` is still the database's at `now`.
  static bool StillCurrent(const Stamps& recorded, const Stamps& now);
  // The set in the snapshot file when it is well-formed, of this build and still current.
  std::shared_ptr<const application::RuleSet> Load(const Stamps& now);
  void Write(const Stamps& stamps, const std::string& rule_set_bytes);

  const std::string db_path_;
  const std::string path_;
  std::function<std::shared_ptr<application::IRepo>()> repo_;
  std::shared_ptr<application::ILogger> logger_;
  application::RegexCache& cache_;

  std::mutex mutex_;
  std::shared_ptr<const application::RuleSet> current_;
  Stamps current_stamps_;
};

}  // namespace quillbend::infrastructure
