// The clock, injected where "now" matters.
#pragma once

#include "domain/config.h"

namespace quillbend::application {

class ITime {
 public:
  virtual ~ITime() = default;
  virtual domain::DateTime UtcNow() const = 0;
};

}  // namespace quillbend::application
