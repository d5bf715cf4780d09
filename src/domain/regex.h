// A compiled regular expression (PCRE2, UTF-8, JIT when the platform has it).
//
// Compile once, use from any number of threads: a Regex behaves as immutable after
// construction and every search brings its own match data, so one object may be shared (for
// example through a cache of std::shared_ptr<const Regex>) without locking.
//
// Turning an expression into machine code (JIT) costs about ten times its compilation and
// pays off only over many searches. An expression made with JitMode::kOnSecondUse is searched
// by PCRE2's interpreter on its first use and JIT-compiled on its second, so a process that
// uses it once (every clicked link starts one) never pays for the JIT. Both engines give the
// same results. The interpreter's first try at a search may take no more memory than machine
// code may (8 MiB); when it gives up (that memory, its match or depth limit), the search is
// run again as machine code, which counts differently. Where the platform refuses JIT, the
// interpreter serves every search, with its own limits.
//
// Character classes such as \w, \d, \s and \b follow Unicode properties, so rules written
// against window titles in any script behave as users expect.
//
// Subjects may hold ill-formed UTF-8 (URLs come from other programs): such bytes never match
// anything, but do not make a search fail.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillbend::domain {

// A pattern that does not compile, or a search the engine gave up on (for example its match
// limit). what() carries PCRE2's own message.
class RegexError : public std::runtime_error {
 public:
  explicit RegexError(const std::string& message) : std::runtime_error(message) {}
};

class Regex {
 public:
  // One match handed to a replace-all callback. Valid only during the callback.
  class Match {
   public:
    // The text of capture group `n` (0 is the whole match); nothing when the expression has
    // no such group or the group took no part in the match.
    std::optional<std::string_view> Group(long long n) const;
    std::string_view Value() const { return *Group(0); }
    std::size_t Position() const { return ovector_[0]; }

   private:
    friend class Regex;
    Match(std::string_view subject, const std::size_t* ovector, std::size_t group_count)
        : subject_(subject), ovector_(ovector), group_count_(group_count) {}
    std::string_view subject_;
    const std::size_t* ovector_;
    std::size_t group_count_;  // capture groups, not counting group 0
  };
  using Replacement = std::function<std::string(const Match&)>;

  enum class JitMode {
    kAtOnce,       // JIT-compiled with the expression
    kOnSecondUse,  // JIT-compiled when a second Search or ReplaceAll begins
  };

  // Compiles `pattern`, case-sensitive, with no other options. Throws RegexError with PCRE2's
  // message and the offset of the fault when it does not compile.
  explicit Regex(std::string_view pattern, JitMode jit = JitMode::kAtOnce);
  ~Regex();

  // The compiled expression as bytes (PCRE2's serialised form, character tables included)
  // that Deserialize turns back into the same expression without compiling it again. Only a
  // process running the same PCRE2 build can read them.
  std::string Serialize() const;
  // The expression `pattern` from the bytes Serialize gave for it. Throws RegexError when the
  // bytes are not a serialised expression of this PCRE2 build; they must not be otherwise
  // damaged (check them before).
  static Regex Deserialize(std::string_view pattern, std::string_view bytes,
                           JitMode jit = JitMode::kOnSecondUse);
  // The PCRE2 version and the build settings its serialised form depends on, as one text.
  static std::string EngineVersion();
  // The length of the line break that begins at byte `at` of `subject` as the engine reads
  // line breaks (its newline convention), or 0 when none begins there. "." does not match where
  // one begins, and "$" matches before one that ends the subject.
  static std::size_t LineBreakAt(std::string_view subject, std::size_t at);
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;

  const std::string& Pattern() const { return pattern_; }
  // Number of capture groups, not counting group 0.
  std::size_t GroupCount() const { return group_count_; }

  // Whether searches run as machine code now.
  bool IsJitCompiled() const;

  // Tests only: while set, every JIT compilation in the process fails, as on a system that
  // refuses executable memory.
  static void FailJitForTesting(bool fail);

  // True when the expression matches anywhere in `subject`.
  bool Search(std::string_view subject) const;

  // `subject` with every match, left to right and without overlap, replaced by what
  // `replacement` returns for it. After an empty match the search moves on by one character,
  // as Perl does.
  std::string ReplaceAll(std::string_view subject, const Replacement& replacement) const;

 private:
  struct FromCode {};
  Regex(FromCode, std::string_view pattern, void* code, JitMode jit);

  std::string pattern_;
  struct Code;
  class Engine;
  Code* code_;  // owned; null only when moved from
  std::size_t group_count_ = 0;
};

}  // namespace quillbend::domain
