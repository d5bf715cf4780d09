#include "application/services/rule_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "domain/find_replacer.h"
#include "domain/plain_pattern.h"
#include "domain/regex.h"
#include "domain/unicode.h"

namespace quillbend::application {
namespace {

using domain::PlainPattern;

constexpr std::uint32_t kMagic = 0x32535251;  // "QRS2"
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Longer globs go to the engine, which refuses expressions beyond its size limit. The other
// plain patterns never need it, whatever their length.
constexpr std::size_t kLongestPlainGlob = 4096;

// A text in the pool.
struct Str {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// What is known of an expression's compilation.
enum class CodeState : std::uint8_t {
  kUnchecked = 0,  // compile when needed
  kChecked = 1,    // compiles; compile (or take from the cache) when needed
  kCode = 2,       // `code` holds the compiled expression after the shared prefix
  kError = 3,      // `code` holds the reason it does not compile
};

struct Head {
  std::uint32_t magic;
  std::uint32_t browsers;
  std::uint32_t profiles;
  std::uint32_t filters;
  std::uint32_t rules;
  Str code_prefix;
  // The candidate index (see CandidateIndex below).
  std::uint32_t index_bits;
  std::uint32_t postings;
  std::uint32_t always;
  std::uint8_t key_lengths[2];
  std::uint8_t padding[2];
};

struct BrowserRecord {
  std::uint32_t type;
  Str name;
  Str command;
};

struct ProfileRecord {
  Str id;
  Str name;
  Str cosmetic_name;
  Str browser_id;
};

struct FilterRecord {
  std::int32_t id;
  std::int32_t priority;
  std::uint8_t pattern_type;
  CodeState state;
  std::uint8_t padding[2];
  Str name;
  Str pattern;
  Str template_text;
  Str literal;
  Str code;
};

enum RuleFlags : std::uint8_t {
  kHasBrowserId = 1,
  kHasProfileId = 2,
  kProfileFound = 4,
};

struct RuleRecord {
  std::int32_t id;
  std::int32_t priority;
  std::uint8_t rule_type;
  std::uint8_t pattern_type;
  PlainPattern::Kind plain;
  CodeState state;
  std::uint8_t flags;
  std::uint8_t padding[3];
  std::uint32_t browser;  // index, or kNone
  std::uint32_t profile;  // index, or kNone
  Str pattern;
  Str browser_id;
  Str profile_id;
  Str literal;
  Str code;
};

static_assert(std::is_trivially_copyable_v<RuleRecord>);

// Starts With, Ends With and Contains: matched as text for every subject.
bool IsTextTest(PlainPattern::Kind kind) {
  return kind == PlainPattern::Kind::kStartsWith || kind == PlainPattern::Kind::kEndsWith ||
         kind == PlainPattern::Kind::kContains;
}

std::uint8_t PatternTypeIndex(const domain::PatternType& type) {
  const std::vector<domain::PatternType> all = domain::PatternType::All();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == type) return static_cast<std::uint8_t>(i);
  }
  return static_cast<std::uint8_t>(all.size() - 1);  // Glob
}

const domain::PatternType& PatternTypeAt(std::uint8_t index) {
  static const std::vector<domain::PatternType> all = domain::PatternType::All();
  return all[std::min<std::size_t>(index, all.size() - 1)];
}

// Writes the records and the pool.
class Writer {
 public:
  Str Add(std::string_view text) {
    if (pool_.size() + text.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("Rule set too large");
    }
    Str s{static_cast<std::uint32_t>(pool_.size()), static_cast<std::uint32_t>(text.size())};
    pool_.append(text);
    return s;
  }
  template <typename T>
  void Record(const T& record) {
    const auto* p = reinterpret_cast<const char*>(&record);
    records_.append(p, sizeof record);
  }
  void Array(const std::vector<std::uint32_t>& values) {
    records_.append(reinterpret_cast<const char*>(values.data()),
                    values.size() * sizeof(std::uint32_t));
  }
  std::string Finish(const Head& head) {
    std::string out(reinterpret_cast<const char*>(&head), sizeof head);
    out += records_;
    out += pool_;
    return out;
  }

 private:
  std::string records_;
  std::string pool_;
};

// What Encode learnt of one expression.
struct Compiled {
  CodeState state = CodeState::kUnchecked;
  std::string code_or_error;
};

Compiled Compile(const std::string& expression, RuleSet::Codes codes, RegexCache& cache) {
  Compiled out;
  try {
    if (codes == RuleSet::Codes::kCheck) {
      cache.Get(expression);
      out.state = CodeState::kChecked;
    } else {
      out.code_or_error =
          domain::Regex(expression, domain::Regex::JitMode::kOnSecondUse).Serialize();
      out.state = CodeState::kCode;
    }
  } catch (const domain::RegexError& error) {
    out.state = CodeState::kError;
    out.code_or_error = error.what();
  }
  return out;
}

// The bytes every serialised expression begins with (the engine's header and character
// tables), kept once.
std::size_t CommonPrefix(const std::vector<const std::string*>& codes) {
  if (codes.empty()) return 0;
  std::size_t length = codes.front()->size();
  for (const std::string* code : codes) {
    const auto mismatch = std::mismatch(
        code->begin(), code->begin() + std::min(length, code->size()), codes.front()->begin());
    length = static_cast<std::size_t>(mismatch.first - code->begin());
  }
  // Keep at least one byte of each expression's own.
  for (const std::string* code : codes) length = std::min(length, code->size() - 1);
  return length;
}

// The candidate index. A rule whose every match holds some literal text is filed under one key
// taken from that text: its run of kKeyBytes bytes that the fewest rules hold (the whole text
// when shorter). One pass over a subject looks up each run of 1 to kKeyBytes bytes it holds,
// so only the rules filed under one of them are tried, with those filed as "always" (no such
// text, or a pattern whose error must be logged whenever it is reached). Keys of URL rules
// and App rules differ, since they are looked up in different subjects.
constexpr std::size_t kKeyBytes = 4;
constexpr std::uint32_t kMinIndexBits = 4;
constexpr std::uint32_t kMaxIndexBits = 30;

std::uint64_t KeyOf(bool app, const char* text, std::size_t size) {
  std::uint32_t bytes = 0;
  std::memcpy(&bytes, text, size);
  return std::uint64_t{bytes} | (std::uint64_t{size} << 32) | (std::uint64_t{app} << 40);
}

std::uint32_t BucketOf(std::uint64_t key, std::uint32_t bits) {
  return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

struct CandidateIndex {
  std::uint32_t bits = kMinIndexBits;
  std::vector<std::uint32_t> buckets;    // (1 << bits) + 1 offsets into `postings`
  std::vector<std::uint32_t> postings;   // rule indexes, ascending within each bucket
  std::vector<std::uint32_t> always;     // rule indexes, ascending
  std::uint8_t key_lengths[2] = {0, 0};  // per subject: bit n - 1 when a key has n bytes
};

// `literals[k]`: the text every match of rule k holds, or nothing when it is always tried;
// `app[k]`: whether rule k matches the window title.
CandidateIndex BuildIndex(const std::vector<std::optional<std::string>>& literals,
                          const std::vector<bool>& app) {
  CandidateIndex index;
  auto runs = [&](std::size_t k, std::vector<std::uint64_t>& keys) {
    keys.clear();
    const std::string& text = *literals[k];
    for (std::size_t i = 0; i + kKeyBytes <= text.size(); ++i) {
      keys.push_back(KeyOf(app[k], text.data() + i, kKeyBytes));
    }
  };
  std::unordered_map<std::uint64_t, std::uint32_t> holders;
  std::vector<std::uint64_t> keys;
  for (std::size_t k = 0; k < literals.size(); ++k) {
    if (!literals[k] || literals[k]->size() < kKeyBytes) continue;
    runs(k, keys);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (std::uint64_t key : keys) ++holders[key];
  }
  std::vector<std::pair<std::uint64_t, std::uint32_t>> filed;
  for (std::size_t k = 0; k < literals.size(); ++k) {
    const auto rule = static_cast<std::uint32_t>(k);
    if (!literals[k] || literals[k]->empty()) {
      index.always.push_back(rule);
      continue;
    }
    const std::string& text = *literals[k];
    std::uint64_t key = 0;
    if (text.size() < kKeyBytes) {
      key = KeyOf(app[k], text.data(), text.size());
    } else {
      runs(k, keys);
      key = keys.front();
      for (std::uint64_t run : keys) {
        if (holders[run] < holders[key]) key = run;
      }
    }
    index.key_lengths[app[k] ? 1 : 0] |=
        static_cast<std::uint8_t>(1u << (std::min(text.size(), kKeyBytes) - 1));
    filed.emplace_back(key, rule);
  }
  while (index.bits < kMaxIndexBits && (std::size_t{1} << index.bits) < 2 * filed.size()) {
    ++index.bits;
  }
  index.buckets.assign((std::size_t{1} << index.bits) + 1, 0);
  for (const auto& [key, rule] : filed) ++index.buckets[BucketOf(key, index.bits) + 1];
  for (std::size_t b = 1; b < index.buckets.size(); ++b) index.buckets[b] += index.buckets[b - 1];
  index.postings.resize(filed.size());
  std::vector<std::uint32_t> next(index.buckets.begin(), index.buckets.end() - 1);
  for (const auto& [key, rule] : filed) index.postings[next[BucketOf(key, index.bits)]++] = rule;
  return index;
}

}  // namespace

struct RuleSet::Layout {
  Head head{};
  std::size_t browsers_at = 0;
  std::size_t profiles_at = 0;
  std::size_t filters_at = 0;
  std::size_t rules_at = 0;
  std::size_t buckets_at = 0;
  std::size_t postings_at = 0;
  std::size_t always_at = 0;
  std::size_t pool_at = 0;
};

std::string RuleSet::Encode(const Lists& lists, Codes codes, RegexCache& cache) {
  // Matching order: descending priority, equal priorities in the repository's order.
  std::vector<std::size_t> order(lists.rules.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return lists.rules[a]->Priority() > lists.rules[b]->Priority();
  });

  // A filter without find or replace text, or a rule without pattern, is one still being typed:
  // it rewrites and matches nothing.
  std::vector<domain::FilterPtr> filters;
  for (const domain::FilterPtr& f : lists.filters) {
    if (f && f->IsEnabled() && !domain::unicode::IsBlank(f->Pattern()) &&
        !domain::unicode::IsBlank(f->Template())) {
      filters.push_back(f);
    }
  }
  std::erase_if(order,
                [&](std::size_t i) { return domain::unicode::IsBlank(lists.rules[i]->Pattern()); });

  if (codes == Codes::kCheck) cache.EnsureCapacity(filters.size() + order.size());
  std::string expression;
  std::vector<Compiled> filter_codes(filters.size());
  for (std::size_t i = 0; i < filters.size(); ++i) {
    domain::PatternType::ToRegex(filters[i]->GetPatternType(), filters[i]->Pattern(), expression);
    filter_codes[i] = Compile(expression, codes, cache);
  }
  std::vector<Compiled> rule_codes(order.size());
  std::vector<PlainPattern::Kind> plains(order.size(), PlainPattern::Kind::kNone);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const domain::Rule& rule = *lists.rules[order[k]];
    plains[k] = PlainPattern::Of(rule.GetPatternType(), rule.Pattern()).GetKind();
    if (plains[k] == PlainPattern::Kind::kGlob && rule.Pattern().size() > kLongestPlainGlob) {
      plains[k] = PlainPattern::Kind::kNone;
    }
    if (plains[k] != PlainPattern::Kind::kNone) continue;  // its expression always compiles
    domain::PatternType::ToRegex(rule.GetPatternType(), rule.Pattern(), expression);
    rule_codes[k] = Compile(expression, codes, cache);
  }

  std::vector<const std::string*> serialised;
  for (const std::vector<Compiled>* list : {&filter_codes, &rule_codes}) {
    for (const Compiled& c : *list) {
      if (c.state == CodeState::kCode) serialised.push_back(&c.code_or_error);
    }
  }
  const std::size_t prefix = CommonPrefix(serialised);
  auto code_text = [&](const Compiled& c) -> std::string_view {
    std::string_view text = c.code_or_error;
    return c.state == CodeState::kCode ? text.substr(prefix) : text;
  };

  Writer w;
  Head head{};
  head.magic = kMagic;
  head.browsers = static_cast<std::uint32_t>(lists.browsers.size());
  head.profiles = static_cast<std::uint32_t>(lists.profiles.size());
  head.filters = static_cast<std::uint32_t>(filters.size());
  head.rules = static_cast<std::uint32_t>(order.size());
  head.code_prefix =
      w.Add(serialised.empty() ? std::string_view()
                               : std::string_view(*serialised.front()).substr(0, prefix));

  std::vector<std::string> browser_ids;
  for (const domain::BrowserPtr& b : lists.browsers) {
    browser_ids.push_back(b->Id());
    w.Record(BrowserRecord{static_cast<std::uint32_t>(b->Type()), w.Add(b->CosmeticName()),
                           w.Add(b->Command())});
  }
  for (const domain::ProfilePtr& p : lists.profiles) {
    w.Record(ProfileRecord{w.Add(p->Id()), w.Add(p->Name()), w.Add(p->CosmeticName()),
                           w.Add(p->BrowserId())});
  }
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const domain::Filter& f = *filters[i];
    domain::PatternType::ToRegex(f.GetPatternType(), f.Pattern(), expression);
    FilterRecord r{};
    r.id = f.Id();
    r.priority = f.Priority();
    r.pattern_type = PatternTypeIndex(f.GetPatternType());
    r.state = filter_codes[i].state;
    r.name = w.Add(f.Name());
    r.pattern = w.Add(f.Pattern());
    r.template_text = w.Add(f.Template());
    r.literal = w.Add(domain::RequiredLiteral(expression).value_or(""));
    r.code = w.Add(code_text(filter_codes[i]));
    w.Record(r);
  }
  std::vector<std::optional<std::string>> literals(order.size());
  std::vector<bool> app_rules(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const domain::Rule& rule = *lists.rules[order[k]];
    RuleRecord r{};
    r.id = rule.Id();
    r.priority = rule.Priority();
    r.rule_type = static_cast<std::uint8_t>(rule.Type());
    r.pattern_type = PatternTypeIndex(rule.GetPatternType());
    r.plain = plains[k];
    r.state = rule_codes[k].state;
    r.pattern = w.Add(rule.Pattern());
    if (rule.BrowserId()) r.flags |= kHasBrowserId;
    if (rule.ProfileId()) r.flags |= kHasProfileId;
    r.browser_id = w.Add(rule.BrowserId().value_or(""));
    r.profile_id = w.Add(rule.ProfileId().value_or(""));

    // The rule's browser, else the first stored; its profile, else the first of that browser.
    r.browser = kNone;
    r.profile = kNone;
    if (!lists.browsers.empty()) {
      const std::string wanted = rule.BrowserId().value_or("");
      const auto found = std::find(browser_ids.begin(), browser_ids.end(), wanted);
      r.browser =
          found == browser_ids.end() ? 0u : static_cast<std::uint32_t>(found - browser_ids.begin());
      const std::string wanted_profile = rule.ProfileId().value_or("");
      for (std::size_t p = 0; p < lists.profiles.size(); ++p) {
        if (lists.profiles[p]->Id() == wanted_profile) {
          r.profile = static_cast<std::uint32_t>(p);
          r.flags |= kProfileFound;
          break;
        }
      }
      if (r.profile == kNone) {
        for (std::size_t p = 0; p < lists.profiles.size(); ++p) {
          if (lists.profiles[p]->BrowserId() == browser_ids[r.browser]) {
            r.profile = static_cast<std::uint32_t>(p);
            break;
          }
        }
      }
    }
    // Every match of a text test holds its text; the expression of any other is looked at.
    std::optional<std::string> literal;
    if (IsTextTest(plains[k])) {
      literal = rule.Pattern();
    } else {
      domain::PatternType::ToRegex(rule.GetPatternType(), rule.Pattern(), expression);
      literal = domain::RequiredLiteral(expression);
    }
    r.literal = w.Add(plains[k] == PlainPattern::Kind::kNone ? literal.value_or("") : "");
    r.code = w.Add(code_text(rule_codes[k]));
    w.Record(r);
    // A pattern that may not compile is tried wherever it stands, so that its error is logged.
    const bool may_fail = r.state == CodeState::kError || (plains[k] == PlainPattern::Kind::kNone &&
                                                           r.state == CodeState::kUnchecked);
    if (!may_fail) literals[k] = std::move(literal);
    app_rules[k] = rule.Type() == domain::RuleType::App;
  }
  const CandidateIndex index = BuildIndex(literals, app_rules);
  head.index_bits = index.bits;
  head.postings = static_cast<std::uint32_t>(index.postings.size());
  head.always = static_cast<std::uint32_t>(index.always.size());
  head.key_lengths[0] = index.key_lengths[0];
  head.key_lengths[1] = index.key_lengths[1];
  w.Array(index.buckets);
  w.Array(index.postings);
  w.Array(index.always);
  return w.Finish(head);
}

RuleSet::RuleSet(std::shared_ptr<const void> owner, std::string_view bytes)
    : owner_(std::move(owner)), bytes_(bytes), layout_(std::make_unique<Layout>()) {}
RuleSet::~RuleSet() = default;

namespace {

template <typename T>
T ReadAt(std::string_view bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace

std::shared_ptr<const RuleSet> RuleSet::Decode(std::string bytes) {
  auto owned = std::make_shared<const std::string>(std::move(bytes));
  const std::string_view view = *owned;
  return Decode(std::move(owned), view);
}

std::shared_ptr<const RuleSet> RuleSet::Decode(std::shared_ptr<const void> owner,
                                               std::string_view bytes) {
  std::shared_ptr<RuleSet> set(new RuleSet(std::move(owner), bytes));
  const std::string_view b = set->bytes_;
  Layout& l = *set->layout_;
  auto fail = [] { throw std::runtime_error("Not a well-formed rule set"); };
  if (b.size() < sizeof(Head)) fail();
  l.head = ReadAt<Head>(b, 0);
  if (l.head.magic != kMagic) fail();
  if (l.head.index_bits < kMinIndexBits || l.head.index_bits > kMaxIndexBits) fail();
  const std::uint64_t buckets = (std::uint64_t{1} << l.head.index_bits) + 1;
  const std::uint64_t records = std::uint64_t{l.head.browsers} * sizeof(BrowserRecord) +
                                std::uint64_t{l.head.profiles} * sizeof(ProfileRecord) +
                                std::uint64_t{l.head.filters} * sizeof(FilterRecord) +
                                std::uint64_t{l.head.rules} * sizeof(RuleRecord) +
                                (buckets + l.head.postings + l.head.always) * 4;
  if (records > b.size() - sizeof(Head)) fail();
  l.browsers_at = sizeof(Head);
  l.profiles_at = l.browsers_at + l.head.browsers * sizeof(BrowserRecord);
  l.filters_at = l.profiles_at + l.head.profiles * sizeof(ProfileRecord);
  l.rules_at = l.filters_at + l.head.filters * sizeof(FilterRecord);
  l.buckets_at = l.rules_at + l.head.rules * sizeof(RuleRecord);
  l.postings_at = l.buckets_at + buckets * 4;
  l.always_at = l.postings_at + std::size_t{l.head.postings} * 4;
  l.pool_at = l.always_at + std::size_t{l.head.always} * 4;
  std::uint32_t last = 0;
  for (std::uint64_t i = 0; i < buckets; ++i) {
    const auto at = ReadAt<std::uint32_t>(b, l.buckets_at + i * 4);
    if (at < last || at > l.head.postings || (i == 0 && at != 0)) fail();
    last = at;
  }
  if (last != l.head.postings) fail();
  for (std::uint32_t i = 0; i < l.head.postings + l.head.always; ++i) {
    if (ReadAt<std::uint32_t>(b, l.postings_at + std::size_t{i} * 4) >= l.head.rules) fail();
  }
  const std::uint64_t pool_size = b.size() - l.pool_at;
  auto check = [&](Str s) {
    if (std::uint64_t{s.offset} + s.size > pool_size) fail();
  };
  auto text = [&](Str s) { return std::string(b.substr(l.pool_at + s.offset, s.size)); };

  check(l.head.code_prefix);
  for (std::uint32_t i = 0; i < l.head.browsers; ++i) {
    const auto r = ReadAt<BrowserRecord>(b, l.browsers_at + i * sizeof(BrowserRecord));
    check(r.name);
    check(r.command);
    set->browsers_.push_back(std::make_shared<domain::Browser>(
        text(r.name), static_cast<domain::BrowserType>(r.type), text(r.command)));
  }
  for (std::uint32_t i = 0; i < l.head.profiles; ++i) {
    const auto r = ReadAt<ProfileRecord>(b, l.profiles_at + i * sizeof(ProfileRecord));
    for (Str s : {r.id, r.name, r.cosmetic_name, r.browser_id}) check(s);
    auto profile = std::make_shared<domain::Profile>();
    profile->SetId(text(r.id));
    profile->SetName(text(r.name));
    profile->SetCosmeticName(text(r.cosmetic_name));
    profile->SetBrowserId(text(r.browser_id));
    set->profiles_.push_back(std::move(profile));
  }
  for (std::uint32_t i = 0; i < l.head.filters; ++i) {
    const auto r = ReadAt<FilterRecord>(b, l.filters_at + i * sizeof(FilterRecord));
    for (Str s : {r.name, r.pattern, r.template_text, r.literal, r.code}) check(s);
  }
  for (std::uint32_t i = 0; i < l.head.rules; ++i) {
    const auto r = ReadAt<RuleRecord>(b, l.rules_at + i * sizeof(RuleRecord));
    for (Str s : {r.pattern, r.browser_id, r.profile_id, r.literal, r.code}) check(s);
    if ((r.browser != kNone && r.browser >= l.head.browsers) ||
        (r.profile != kNone && r.profile >= l.head.profiles) ||
        r.plain > PlainPattern::Kind::kGlob || r.state > CodeState::kError) {
      fail();
    }
  }
  return set;
}

std::size_t RuleSet::RuleCount() const { return layout_->head.rules; }
std::size_t RuleSet::FilterCount() const { return layout_->head.filters; }
std::size_t RuleSet::BrowserCount() const { return layout_->head.browsers; }

namespace {

// The compiled expression of one rule or filter, from the cache, the set's own bytes or a
// fresh compilation. Throws domain::RegexError when it does not compile.
std::shared_ptr<const domain::Regex> Expression(RegexCache& cache, const std::string& expression,
                                                CodeState state, std::string_view prefix,
                                                std::string_view code) {
  if (state != CodeState::kCode) return cache.Get(expression);
  return cache.Get(expression, [&]() -> std::shared_ptr<const domain::Regex> {
    thread_local std::string joined;
    joined.assign(prefix);
    joined.append(code);
    try {
      return std::make_shared<const domain::Regex>(domain::Regex::Deserialize(expression, joined));
    } catch (const domain::RegexError&) {
      // Written by another engine build: compile it here.
      return std::make_shared<const domain::Regex>(expression,
                                                   domain::Regex::JitMode::kOnSecondUse);
    }
  });
}

}  // namespace

std::pair<bool, std::string> RuleSet::ApplyFilters(const std::string& url, ILogger& logger,
                                                   RegexCache& cache) const {
  const Layout& l = *layout_;
  auto view = [&](Str s) { return bytes_.substr(l.pool_at + s.offset, s.size); };
  const std::string_view prefix = view(l.head.code_prefix);
  std::string expression;
  for (std::uint32_t i = 0; i < l.head.filters; ++i) {
    const auto r = ReadAt<FilterRecord>(bytes_, l.filters_at + i * sizeof(FilterRecord));
    const std::string_view pattern = view(r.pattern);
    std::string error;
    if (r.state == CodeState::kError) {
      error = view(r.code);
    } else {
      const std::string_view literal = view(r.literal);
      if (!literal.empty() && url.find(literal) == std::string::npos) continue;  // cannot match
      domain::PatternType::ToRegex(PatternTypeAt(r.pattern_type), pattern, expression);
      try {
        auto regex = Expression(cache, expression, r.state, prefix, view(r.code));
        std::string rewritten = domain::FindReplacer::Replace(url, *regex, view(r.template_text));
        if (rewritten != url) return {true, std::move(rewritten)};
        continue;
      } catch (const domain::RegexError& e) {
        error = e.what();
      }
    }
    logger.LogError(
        "Skipping filter '{filterName}': its pattern '{pattern}' is not a valid regular "
        "expression: {error}",
        std::string(view(r.name)), std::string(pattern), error);
  }
  return {false, url};
}

std::optional<RuleSet::Found> RuleSet::Match(const std::string& url, const std::string& app,
                                             ILogger& logger, RegexCache& cache) const {
  const Layout& l = *layout_;
  auto view = [&](Str s) { return bytes_.substr(l.pool_at + s.offset, s.size); };
  const std::string_view prefix = view(l.head.code_prefix);

  // The candidates, by matching order: the rules filed under a run of the subjects, and those
  // always tried. Every other rule needs text that neither subject holds.
  thread_local std::vector<std::uint64_t> marks;
  marks.assign((std::size_t{l.head.rules} + 63) / 64, 0);
  auto mark = [&](std::uint32_t rule) { marks[rule >> 6] |= std::uint64_t{1} << (rule & 63); };
  for (std::uint32_t i = 0; i < l.head.always; ++i) {
    mark(ReadAt<std::uint32_t>(bytes_, l.always_at + std::size_t{i} * 4));
  }
  for (int is_app = 0; is_app < 2; ++is_app) {
    const std::string& subject = is_app != 0 ? app : url;
    const std::uint8_t lengths = l.head.key_lengths[is_app];
    if (lengths == 0) continue;
    for (std::size_t at = 0; at < subject.size(); ++at) {
      for (std::size_t n = 1; n <= kKeyBytes && at + n <= subject.size(); ++n) {
        if ((lengths & (1u << (n - 1))) == 0) continue;
        const std::uint32_t bucket =
            BucketOf(KeyOf(is_app != 0, subject.data() + at, n), l.head.index_bits);
        const auto from = ReadAt<std::uint32_t>(bytes_, l.buckets_at + std::size_t{bucket} * 4);
        const auto to = ReadAt<std::uint32_t>(bytes_, l.buckets_at + std::size_t{bucket} * 4 + 4);
        for (std::uint32_t p = from; p < to; ++p) {
          mark(ReadAt<std::uint32_t>(bytes_, l.postings_at + std::size_t{p} * 4));
        }
      }
    }
  }

  // Whether each subject can be matched as plain text; worked out on first need.
  int plain_url = -1;
  int plain_app = -1;
  auto is_plain = [&](bool is_app) {
    int& known = is_app ? plain_app : plain_url;
    if (known < 0) known = PlainPattern::IsPlainSubject(is_app ? app : url) ? 1 : 0;
    return known == 1;
  };
  std::string expression;
  for (std::size_t word = 0; word < marks.size(); ++word) {
    for (std::uint64_t bits = marks[word]; bits != 0; bits &= bits - 1) {
      const auto i = static_cast<std::uint32_t>(word * 64 + std::countr_zero(bits));
      const auto r = ReadAt<RuleRecord>(bytes_, l.rules_at + i * sizeof(RuleRecord));
      const bool is_app = r.rule_type == static_cast<std::uint8_t>(domain::RuleType::App);
      const std::string& subject = is_app ? app : url;
      const std::string_view pattern = view(r.pattern);
      bool matched = false;
      std::string error;
      if (r.state == CodeState::kError) {
        error = view(r.code);
      } else if (IsTextTest(r.plain)) {
        matched = PlainPattern::Matches(r.plain, pattern, subject, is_plain(is_app));
      } else if (r.plain != PlainPattern::Kind::kNone && is_plain(is_app)) {
        matched = PlainPattern::Matches(r.plain, pattern, subject, true);
      } else {
        const std::string_view literal = view(r.literal);
        if (!literal.empty() && subject.find(literal) == std::string::npos) continue;
        domain::PatternType::ToRegex(PatternTypeAt(r.pattern_type), pattern, expression);
        try {
          matched = Expression(cache, expression, r.state, prefix, view(r.code))->Search(subject);
        } catch (const domain::RegexError& e) {
          error = e.what();
        }
      }
      if (!error.empty()) {
        logger.LogError(
            "Skipping rule {ruleId}: its pattern '{pattern}' is not a valid regular expression: "
            "{error}",
            std::to_string(r.id), std::string(pattern), error);
        continue;
      }
      if (!matched) continue;

      Found found;
      std::optional<std::string> browser_id;
      std::optional<std::string> profile_id;
      if (r.flags & kHasBrowserId) browser_id = std::string(view(r.browser_id));
      if (r.flags & kHasProfileId) profile_id = std::string(view(r.profile_id));
      found.rule = std::make_shared<domain::Rule>(
          r.id, r.priority, std::string(pattern), PatternTypeAt(r.pattern_type),
          static_cast<domain::RuleType>(r.rule_type), std::move(browser_id), std::move(profile_id));
      if (r.browser != kNone) found.browser = browsers_[r.browser];
      if (r.profile != kNone) found.profile = profiles_[r.profile];
      found.profile_found = (r.flags & kProfileFound) != 0;
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace quillbend::application
