// A process-wide cache of compiled regular expressions, keyed by the expression text, that
// drops the least recently used entry when full. Users raise the capacity to the size of
// their working set (EnsureCapacity), so that a whole rule set stays compiled in a
// long-running process instead of being recompiled in turn. An expression is JIT-compiled
// on its second use (Regex::JitMode::kOnSecondUse), so a short-lived process does not pay for
// machine code it would run once. Safe for concurrent use; the cached expressions are shared.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "domain/regex.h"

namespace quillbend::application {

class RegexCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 4096;

  explicit RegexCache(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}
  RegexCache(const RegexCache&) = delete;
  RegexCache& operator=(const RegexCache&) = delete;

  // The one cache of the process.
  static RegexCache& Shared();

  // The compiled `expression`, compiling it on a miss. Throws domain::RegexError when it
  // does not compile; failures are not cached.
  std::shared_ptr<const domain::Regex> Get(std::string_view expression);
  // The same, with `make` in place of compiling on a miss (for example reading an expression
  // compiled earlier). What `make` throws reaches the caller and nothing is cached.
  std::shared_ptr<const domain::Regex> Get(
      std::string_view expression,
      const std::function<std::shared_ptr<const domain::Regex>()>& make);

  // Raises the capacity to at least `count` entries; it never shrinks.
  void EnsureCapacity(std::size_t count);

  std::size_t Size() const;
  void Clear();

 private:
  using Entry = std::pair<std::string, std::shared_ptr<const domain::Regex>>;

  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace quillbend::application
