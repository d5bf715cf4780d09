/*
 * Gives the database-ready event its ten-second expiry and its single shared instance.
 */
#include "domain/events/events.h"

#include "domain/date_time_extensions.h"

namespace quillbend::domain::events {

bool DbEvent::Ready::IsExpired() const {
  return DateTimeExtensions::IsOlderThan(Created, std::chrono::seconds(10));
}

const DbEvent::Ready& DbEvent::Ready::Instance() {
  // A function-local static, built on the first call, so every caller sees the same Created time.
  static const Ready instance(std::chrono::system_clock::now());
  return instance;
}

}  // namespace quillbend::domain::events
