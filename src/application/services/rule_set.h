// Everything a link needs from storage, prepared once: the enabled filters in the launcher's
// order, the rules in matching order (descending priority, ties in storage order) with each
// rule's browser and profile already chosen, and for every expression what makes it cheap to
// test: its plain-text form (PlainPattern), the text any match must contain, and, when the set
// was encoded for a snapshot, the compiled expression itself or the reason it does not compile.
//
// A rule whose pattern is blank (empty or only white space), and a filter whose find or replace
// text is blank, are left out: the window shows such a row as not valid while it is typed, and
// it routes or rewrites no link meanwhile.
//
// A RuleSet is one block of bytes (Encode) read in place (Decode): the same bytes serve an
// in-memory set and a snapshot file. Decoded sets are immutable and may be shared by threads;
// compiled expressions live in the RegexCache the caller hands in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/logging/logger.h"
#include "application/services/regex_cache.h"
#include "domain/browser.h"

namespace quillbend::application {

class RuleSet {
 public:
  // The stored lists, as the repository returns them.
  struct Lists {
    std::vector<domain::FilterPtr> filters;
    std::vector<domain::RulePtr> rules;
    std::vector<domain::BrowserPtr> browsers;
    std::vector<domain::ProfilePtr> profiles;
  };

  enum class Codes {
    // Every expression is compiled through the cache and those that do not compile are
    // recorded; nothing compiled is kept in the bytes (an in-memory set).
    kCheck,
    // Every expression is compiled and kept in the bytes in serialised form, or its error
    // (a set for a snapshot file, read by another process).
    kSerialise,
  };

  // The bytes of the set made of `lists`. Throws only on running out of memory.
  static std::string Encode(const Lists& lists, Codes codes, RegexCache& cache);

  // The set over `bytes` (kept). Throws std::runtime_error when they are not a well-formed
  // set; their integrity (a checksum) is the caller's to check.
  static std::shared_ptr<const RuleSet> Decode(std::string bytes);
  // The same over bytes held elsewhere (a mapped file): `owner` is kept as long as the set.
  static std::shared_ptr<const RuleSet> Decode(std::shared_ptr<const void> owner,
                                               std::string_view bytes);

  // A rule that matched, with its browser and profile.
  struct Found {
    domain::RulePtr rule;
    domain::BrowserPtr browser;  // null when no browser is stored
    domain::ProfilePtr profile;  // null when there is none to use
    // False when the rule's own profile is not stored and `profile` stands in for it.
    bool profile_found = false;
  };

  // `url` rewritten by the first enabled filter that changes it, and whether one did. A
  // filter whose pattern does not compile is logged at Error and skipped.
  std::pair<bool, std::string> ApplyFilters(const std::string& url, ILogger& logger,
                                            RegexCache& cache) const;

  // The first rule in matching order that matches (`url` for URL rules, `app` for App rules),
  // or nothing. A rule whose pattern does not compile is logged at Error and skipped.
  std::optional<Found> Match(const std::string& url, const std::string& app, ILogger& logger,
                             RegexCache& cache) const;

  std::size_t RuleCount() const;
  std::size_t FilterCount() const;
  // Every stored browser, whether a rule names it or not.
  std::size_t BrowserCount() const;
  std::string_view Bytes() const { return bytes_; }

  ~RuleSet();
  RuleSet(const RuleSet&) = delete;
  RuleSet& operator=(const RuleSet&) = delete;

 private:
  struct Layout;
  RuleSet(std::shared_ptr<const void> owner, std::string_view bytes);

  std::shared_ptr<const void> owner_;
  std::string_view bytes_;
  std::unique_ptr<Layout> layout_;
  std::vector<domain::BrowserPtr> browsers_;
  std::vector<domain::ProfilePtr> profiles_;
};

// Where the launcher takes its rule set from instead of reading the repository on every link.
class IRuleSetSource {
 public:
  virtual ~IRuleSetSource() = default;
  // The rule set as storage holds it now. Throws what reading storage throws.
  virtual std::shared_ptr<const RuleSet> Current() = 0;
};

}  // namespace quillbend::application
