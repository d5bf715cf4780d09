#include "application/services/regex_cache.h"

#include <algorithm>

namespace quillbend::application {

RegexCache& RegexCache::Shared() {
  static RegexCache* const cache = new RegexCache();  // outlives every user, even at exit
  return *cache;
}

std::shared_ptr<const domain::Regex> RegexCache::Get(std::string_view expression) {
  // The JIT waits for the expression's second use: a process that routes one link uses each
  // expression once.
  return Get(expression, [expression] {
    return std::make_shared<const domain::Regex>(expression, domain::Regex::JitMode::kOnSecondUse);
  });
}

std::shared_ptr<const domain::Regex> RegexCache::Get(
    std::string_view expression,
    const std::function<std::shared_ptr<const domain::Regex>()>& make) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(expression); it != index_.end()) {
      entries_.splice(entries_.begin(), entries_, it->second);
      return it->second->second;
    }
  }
  // Compiling is the slow part; it runs outside the lock. When two threads miss on the same
  // text at once, the first insert wins and the other copy is dropped.
  std::shared_ptr<const domain::Regex> compiled = make();
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(expression); it != index_.end()) {
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->second;
  }
  entries_.emplace_front(std::string(expression), compiled);
  index_.emplace(entries_.front().first, entries_.begin());
  while (entries_.size() > capacity_) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
  return compiled;
}

void RegexCache::EnsureCapacity(std::size_t count) {
  std::lock_guard lock(mutex_);
  capacity_ = std::max(capacity_, count);
}

std::size_t RegexCache::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void RegexCache::Clear() {
  std::lock_guard lock(mutex_);
  index_.clear();
  entries_.clear();
}

}  // namespace quillbend::application
