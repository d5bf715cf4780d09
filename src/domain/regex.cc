#include "domain/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <utility>

namespace quillbend::domain {

struct Regex::Code {
  pcre2_code* code;
};

namespace {

std::string ErrorText(int error_code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(error_code, buffer, sizeof buffer);
  if (n < 0) return "PCRE2 error " + std::to_string(error_code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// A deep pattern can overrun the default 32 KiB JIT stack; such searches are retried with a
// larger stack that each thread allocates once, on first need.
class LargeJitStack {
 public:
  LargeJitStack()
      : context_(pcre2_match_context_create(nullptr)),
        stack_(pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr)) {
    if (context_ != nullptr && stack_ != nullptr) {
      pcre2_jit_stack_assign(context_, nullptr, stack_);
    }
  }
  ~LargeJitStack() {
    pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(context_);
  }
  LargeJitStack(const LargeJitStack&) = delete;
  LargeJitStack& operator=(const LargeJitStack&) = delete;

  pcre2_match_context* context() const { return stack_ != nullptr ? context_ : nullptr; }

 private:
  pcre2_match_context* context_;
  pcre2_jit_stack* stack_;
};

// Runs one search; returns false for no match and throws on any engine failure.
bool RunMatch(const pcre2_code* code, std::string_view subject, std::size_t start, uint32_t options,
              pcre2_match_data* match_data) {
  const auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
  int rc = pcre2_match(code, data, subject.size(), start, options, match_data, nullptr);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    thread_local LargeJitStack large_stack;
    rc = pcre2_match(code, data, subject.size(), start, options, match_data, large_stack.context());
  }
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw RegexError("Regular expression search failed: " + ErrorText(rc));
  return true;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* md) const { pcre2_match_data_free(md); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

MatchData NewMatchData(const pcre2_code* code) {
  MatchData md(pcre2_match_data_create_from_pattern(code, nullptr));
  if (!md) throw std::bad_alloc();
  return md;
}

std::size_t NextCharacter(std::string_view subject, std::size_t pos) {
  ++pos;
  while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) {
    ++pos;
  }
  return pos;
}

}  // namespace

std::optional<std::string_view> Regex::Match::Group(long long n) const {
  if (n < 0 || static_cast<unsigned long long>(n) > group_count_) return std::nullopt;
  const std::size_t begin = ovector_[2 * n];
  const std::size_t end = ovector_[2 * n + 1];
  if (begin == PCRE2_UNSET || end < begin) return std::nullopt;
  return subject_.substr(begin, end - begin);
}

Regex::Regex(std::string_view pattern) : pattern_(pattern), code_(nullptr) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error_code,
                                   &error_offset, nullptr);
  if (code == nullptr) {
    throw RegexError("Invalid regular expression \"" + pattern_ + "\" at offset " +
                     std::to_string(error_offset) + ": " + ErrorText(error_code));
  }
  // Without JIT support the interpreter runs the same code, only slower.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  group_count_ = captures;
  code_ = new Code{code};
}

Regex::~Regex() {
  if (code_ != nullptr) {
    pcre2_code_free(code_->code);
    delete code_;
  }
}

Regex::Regex(Regex&& other) noexcept
    : pattern_(std::move(other.pattern_)),
      code_(std::exchange(other.code_, nullptr)),
      group_count_(other.group_count_) {}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    if (code_ != nullptr) {
      pcre2_code_free(code_->code);
      delete code_;
    }
    pattern_ = std::move(other.pattern_);
    code_ = std::exchange(other.code_, nullptr);
    group_count_ = other.group_count_;
  }
  return *this;
}

bool Regex::Search(std::string_view subject) const {
  if (code_ == nullptr) throw RegexError("Search on a moved-from regular expression");
  // Only the outcome matters, so one ovector pair is enough (a match then reports 0 rather
  // than the group count). Search runs no caller code, so a per-thread block is never in use
  // twice at once; it also keeps the interpreter's frame memory between calls.
  thread_local const MatchData match_data(pcre2_match_data_create(1, nullptr));
  if (!match_data) throw std::bad_alloc();
  return RunMatch(code_->code, subject, 0, 0, match_data.get());
}

std::string Regex::ReplaceAll(std::string_view subject, const Replacement& replacement) const {
  if (code_ == nullptr) throw RegexError("Replace on a moved-from regular expression");
  MatchData md = NewMatchData(code_->code);
  const std::size_t* ovector = pcre2_get_ovector_pointer(md.get());

  std::string out;
  std::size_t copied = 0;  // subject[0, copied) is already in `out`
  std::size_t start = 0;
  uint32_t options = 0;
  while (start <= subject.size()) {
    if (!RunMatch(code_->code, subject, start, options, md.get())) {
      if (options == 0) break;
      // The empty match at `start` has no non-empty sibling there: step over one character.
      options = 0;
      start = NextCharacter(subject, start);
      continue;
    }
    const std::size_t begin = ovector[0];
    // \K inside a look-ahead can report an end before the start; treat it as empty.
    const std::size_t end = ovector[1] < begin ? begin : ovector[1];
    if (begin < copied) break;  // cannot happen without \K tricks; never copy backwards
    out.append(subject, copied, begin - copied);
    out += replacement(Match(subject, ovector, group_count_));
    copied = end;
    start = end;
    options = begin == end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
  out.append(subject, copied, std::string_view::npos);
  return out;
}

}  // namespace quillbend::domain
