// The priority a new rule or filter takes above the stored maximum `max`: max + 1 in 32-bit
// two's-complement arithmetic when that is positive, otherwise 1 (an empty table, only
// catch-all rules, or a maximum of 2,147,483,647).
#pragma once

#include <cstdint>

namespace quillbend::ui {

inline int NextPriority(int max) {
  const auto next = static_cast<int32_t>(static_cast<uint32_t>(max) + 1u);
  return next > 0 ? next : 1;
}

}  // namespace quillbend::ui
