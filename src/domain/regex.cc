#include "domain/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace quillbend::domain {

namespace {
std::atomic<bool> fail_jit_for_testing{false};
}  // namespace

// The interpreter's code, and the machine-code version once there is one (the same object
// when it was JIT-compiled in place at construction).
struct Regex::Code {
  Code(pcre2_code* compiled, bool lazy) : interpreted(compiled), jit_on_second_use(lazy) {}
  ~Code() {
    pcre2_code* machine = jitted.load(std::memory_order_relaxed);
    if (machine != interpreted) pcre2_code_free(machine);
    pcre2_code_free(interpreted);
  }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;

  // The machine code, JIT-compiling it on the first call; null when the platform refuses.
  // Searches already running on the interpreter's code go on undisturbed: a lazy expression
  // is JIT-compiled on a copy, published once complete.
  const pcre2_code* Jitted() {
    std::call_once(jit_once, [this] {
      if (fail_jit_for_testing.load(std::memory_order_relaxed)) return;
      pcre2_code* target = jit_on_second_use ? pcre2_code_copy(interpreted) : interpreted;
      if (target == nullptr) return;
      std::size_t size = 0;
      if (pcre2_jit_compile(target, PCRE2_JIT_COMPLETE) == 0 &&
          pcre2_pattern_info(target, PCRE2_INFO_JITSIZE, &size) == 0 && size > 0) {
        jitted.store(target, std::memory_order_release);
      } else if (target != interpreted) {
        pcre2_code_free(target);
      }
    });
    return jitted.load(std::memory_order_acquire);
  }

  pcre2_code* const interpreted;
  const bool jit_on_second_use;
  std::atomic<pcre2_code*> jitted{nullptr};
  std::atomic<bool> used{false};
  std::once_flag jit_once;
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

// The interpreter's first try at a search may use as much memory as machine code may (the
// large JIT stack below), so that a search machine code would need that much for gives up as
// soon and is handed over, instead of first taking the interpreter's default of gigabytes.
class LimitedInterpreter {
 public:
  static constexpr uint32_t kHeapLimitKiB = 8 * 1024;
  LimitedInterpreter() : context_(pcre2_match_context_create(nullptr)) {
    if (context_ != nullptr) pcre2_set_heap_limit(context_, kHeapLimitKiB);
  }
  ~LimitedInterpreter() { pcre2_match_context_free(context_); }
  LimitedInterpreter(const LimitedInterpreter&) = delete;
  LimitedInterpreter& operator=(const LimitedInterpreter&) = delete;

  pcre2_match_context* context() const { return context_; }

 private:
  pcre2_match_context* context_;
};

bool IsInterpreterLimit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_NOMEMORY;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* md) const { pcre2_match_data_free(md); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// One object per thread, made by `make` at the thread's first use. With winpthreads the
// destructor of a thread_local object runs after the thread's runtime is gone and crashes the
// thread's exit, so there each thread's object stays until the process ends.
template <typename T, typename Make>
T& PerThread(Make make) {
#ifdef __MINGW32__
  thread_local T* object = new T(make());
  return *object;
#else
  thread_local T object(make());
  return object;
#endif
}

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

// The engine for one use of an expression (a Search or a ReplaceAll).
class Regex::Engine {
 public:
  explicit Engine(Code& code) : code_(code) {
    compiled_ = code.jitted.load(std::memory_order_acquire);
    if (compiled_ == nullptr && code.jit_on_second_use &&
        (code.used.load(std::memory_order_relaxed) ||
         code.used.exchange(true, std::memory_order_relaxed))) {
      compiled_ = code.Jitted();
    }
    jit_ = compiled_ != nullptr;
    if (!jit_) compiled_ = code.interpreted;
  }

  // Runs one search; returns false for no match and throws on any engine failure.
  bool Run(std::string_view subject, std::size_t start, uint32_t options,
           pcre2_match_data* match_data) {
    int rc = RunOnce(subject, start, options, match_data, /*limited=*/true);
    if (!jit_ && IsInterpreterLimit(rc)) {
      if (const pcre2_code* machine = code_.Jitted()) {
        compiled_ = machine;
        jit_ = true;
        rc = RunOnce(subject, start, options, match_data, /*limited=*/false);
      } else if (rc == PCRE2_ERROR_HEAPLIMIT) {
        // No machine code to hand over to: the interpreter alone, with its own limits.
        rc = RunOnce(subject, start, options, match_data, /*limited=*/false);
      }
    }
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw RegexError("Regular expression search failed: " + ErrorText(rc));
    return true;
  }

 private:
  int RunOnce(std::string_view subject, std::size_t start, uint32_t options,
              pcre2_match_data* match_data, bool limited) const {
    // An empty view may have no data; PCRE2 wants a pointer even for no characters.
    const auto* data = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? "" : subject.data());
    const std::size_t length = subject.size();
    if (!jit_) {
      LimitedInterpreter& interpreter =
          PerThread<LimitedInterpreter>([] { return LimitedInterpreter(); });
      return pcre2_match(compiled_, data, length, start, options, match_data,
                         limited ? interpreter.context() : nullptr);
    }
    // Machine code may be entered directly, skipping pcre2_match's argument checks, which our
    // arguments always pass; it does not know PCRE2_ANCHORED, so such searches go the long way.
    // The subject needs no UTF-8 check: the expression is compiled to handle ill-formed input.
    int rc = (options & PCRE2_ANCHORED) == 0
                 ? pcre2_jit_match(compiled_, data, length, start, options, match_data, nullptr)
                 : pcre2_match(compiled_, data, length, start, options, match_data, nullptr);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      LargeJitStack& large_stack = PerThread<LargeJitStack>([] { return LargeJitStack(); });
      rc = pcre2_match(compiled_, data, length, start, options, match_data, large_stack.context());
    }
    return rc;
  }

  Code& code_;
  const pcre2_code* compiled_;
  bool jit_;
};

std::optional<std::string_view> Regex::Match::Group(long long n) const {
  if (n < 0 || static_cast<unsigned long long>(n) > group_count_) return std::nullopt;
  const std::size_t begin = ovector_[2 * n];
  const std::size_t end = ovector_[2 * n + 1];
  if (begin == PCRE2_UNSET || end < begin) return std::nullopt;
  return subject_.substr(begin, end - begin);
}

Regex::Regex(std::string_view pattern, JitMode jit) : pattern_(pattern), code_(nullptr) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error_code,
                                   &error_offset, nullptr);
  if (code == nullptr) {
    throw RegexError("Invalid regular expression \"" + pattern_ + "\" at offset " +
                     std::to_string(error_offset) + ": " + ErrorText(error_code));
  }
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  group_count_ = captures;
  code_ = new Code(code, jit == JitMode::kOnSecondUse);
  // Without JIT support the interpreter runs the same code, only slower.
  if (jit == JitMode::kAtOnce) code_->Jitted();
}

Regex::Regex(FromCode, std::string_view pattern, void* code, JitMode jit)
    : pattern_(pattern), code_(nullptr) {
  auto* compiled = static_cast<pcre2_code*>(code);
  uint32_t captures = 0;
  pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &captures);
  group_count_ = captures;
  code_ = new Code(compiled, jit == JitMode::kOnSecondUse);
  if (jit == JitMode::kAtOnce) code_->Jitted();
}

Regex::~Regex() { delete code_; }

std::string Regex::Serialize() const {
  if (code_ == nullptr) throw RegexError("Serialize of a moved-from regular expression");
  const pcre2_code* codes[] = {code_->interpreted};
  uint8_t* bytes = nullptr;
  PCRE2_SIZE size = 0;
  const int32_t rc = pcre2_serialize_encode(codes, 1, &bytes, &size, nullptr);
  if (rc < 0) throw RegexError("Cannot serialise a regular expression: " + ErrorText(rc));
  std::string out(reinterpret_cast<const char*>(bytes), size);
  pcre2_serialize_free(bytes);
  return out;
}

Regex Regex::Deserialize(std::string_view pattern, std::string_view bytes, JitMode jit) {
  // PCRE2 reads the count and then the codes; a buffer shorter than its header is refused
  // here, since the decoder trusts the length it finds.
  if (bytes.size() < 64 ||
      pcre2_serialize_get_number_of_codes(reinterpret_cast<const uint8_t*>(bytes.data())) != 1) {
    throw RegexError("Not a serialised regular expression of this engine");
  }
  pcre2_code* code = nullptr;
  const int32_t rc =
      pcre2_serialize_decode(&code, 1, reinterpret_cast<const uint8_t*>(bytes.data()), nullptr);
  if (rc != 1 || code == nullptr) {
    throw RegexError("Cannot read a serialised regular expression: " + ErrorText(rc));
  }
  return Regex(FromCode{}, pattern, code, jit);
}

std::string Regex::EngineVersion() {
  char version[64] = {};
  pcre2_config(PCRE2_CONFIG_VERSION, version);
  uint32_t link_size = 0;
  uint32_t newline = 0;
  uint32_t unicode = 0;
  pcre2_config(PCRE2_CONFIG_LINKSIZE, &link_size);
  pcre2_config(PCRE2_CONFIG_NEWLINE, &newline);
  pcre2_config(PCRE2_CONFIG_UNICODE, &unicode);
  return std::string(version) + " link " + std::to_string(link_size) + " newline " +
         std::to_string(newline) + " unicode " + std::to_string(unicode) + " width " +
         std::to_string(8 * sizeof(void*));
}

std::size_t Regex::LineBreakAt(std::string_view subject, std::size_t at) {
  static const uint32_t convention = [] {
    uint32_t newline = PCRE2_NEWLINE_LF;
    pcre2_config(PCRE2_CONFIG_NEWLINE, &newline);
    return newline;
  }();
  if (at >= subject.size()) return 0;
  const std::string_view rest = subject.substr(at);
  const bool crlf = rest.starts_with("\r\n");
  switch (convention) {
    case PCRE2_NEWLINE_CR:
      return rest[0] == '\r' ? 1 : 0;
    case PCRE2_NEWLINE_LF:
      return rest[0] == '\n' ? 1 : 0;
    case PCRE2_NEWLINE_CRLF:
      return crlf ? 2 : 0;
    case PCRE2_NEWLINE_NUL:
      return rest[0] == '\0' ? 1 : 0;
    case PCRE2_NEWLINE_ANYCRLF:
      return crlf ? 2 : (rest[0] == '\r' || rest[0] == '\n') ? 1 : 0;
    default:  // PCRE2_NEWLINE_ANY
      if (crlf) return 2;
      if (rest[0] >= '\n' && rest[0] <= '\r') return 1;
      if (rest.starts_with("\xC2\x85")) return 2;
      if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
      return 0;
  }
}

bool Regex::IsJitCompiled() const {
  return code_ != nullptr && code_->jitted.load(std::memory_order_acquire) != nullptr;
}

void Regex::FailJitForTesting(bool fail) {
  fail_jit_for_testing.store(fail, std::memory_order_relaxed);
}

Regex::Regex(Regex&& other) noexcept
    : pattern_(std::move(other.pattern_)),
      code_(std::exchange(other.code_, nullptr)),
      group_count_(other.group_count_) {}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    delete code_;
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
  const MatchData& match_data =
      PerThread<MatchData>([] { return MatchData(pcre2_match_data_create(1, nullptr)); });
  if (!match_data) throw std::bad_alloc();
  return Engine(*code_).Run(subject, 0, 0, match_data.get());
}

std::string Regex::ReplaceAll(std::string_view subject, const Replacement& replacement) const {
  if (code_ == nullptr) throw RegexError("Replace on a moved-from regular expression");
  Engine engine(*code_);
  MatchData md = NewMatchData(code_->interpreted);
  const std::size_t* ovector = pcre2_get_ovector_pointer(md.get());

  std::string out;
  std::size_t copied = 0;  // subject[0, copied) is already in `out`
  std::size_t start = 0;
  uint32_t options = 0;
  while (start <= subject.size()) {
    if (!engine.Run(subject, start, options, md.get())) {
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
