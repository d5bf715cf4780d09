#include "application/services/config/settings.h"

#include <chrono>

namespace quillbend::application {

bool LastAskedToBeDefaultBrowser::IsSetAsync() {
  try {
    return GetAsync() != domain::kZeroTime;
  } catch (const domain::ConfigConversionError&) {
    return true;
  }
}

bool LastAskedToBeDefaultBrowser::TrySetFirst(domain::DateTime now) {
  const std::string unset = domain::Config::From(Key(), domain::kZeroTime).Value;
  if (!Repository().ClaimConfig(domain::Config::From(Key(), now), unset)) return false;
  CacheValue(now);
  return true;
}

domain::DateTime SystemTime::UtcNow() const {
  return std::chrono::floor<domain::DateTimeExtensions::Ticks>(std::chrono::system_clock::now());
}

}  // namespace quillbend::application
