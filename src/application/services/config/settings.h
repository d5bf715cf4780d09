// The three settings of the program, each a Config<T> with its key and default.
#pragma once

#include <memory>

#include "application/contracts/i_time.h"
#include "application/services/config/config.h"

namespace quillbend::application {

// "IsDarkMode", dark by default.
class DarkModeConfig final : public Config<bool> {
 public:
  DarkModeConfig(std::shared_ptr<IRepo> repo, IEventService& events)
      : Config("IsDarkMode", true, std::move(repo), events) {}
};

// "IsAutoUpdateEnabled", on by default. Read at start-up; a change takes effect at the next.
class AutoUpdateConfig final : public Config<bool> {
 public:
  AutoUpdateConfig(std::shared_ptr<IRepo> repo, IEventService& events)
      : Config("IsAutoUpdateEnabled", true, std::move(repo), events) {}
};

// When the user was first asked to make this the default browser; the zero time until then.
class LastAskedToBeDefaultBrowser final : public Config<domain::DateTime> {
 public:
  LastAskedToBeDefaultBrowser(std::shared_ptr<IRepo> repo, IEventService& events,
                              std::shared_ptr<ITime> time)
      : Config("LastAskedToBeDefaultBrowser", domain::kZeroTime, std::move(repo), events),
        time_(std::move(time)) {}

  // The clock the system sync takes the time to store from.
  const ITime& Time() const { return *time_; }

  // True when a time other than the zero time is stored. A stored text that is no time (for
  // example one written in a regional format) also counts as set: the question was asked.
  bool IsSetAsync();

  // Stores `now` unless a time (any text but the zero time's) is stored already; true when
  // this call stored it. Of any number of callers at once, in any processes, exactly one is.
  bool TrySetFirst(domain::DateTime now);

 private:
  std::shared_ptr<ITime> time_;
};

// The operating system's clock.
class SystemTime final : public ITime {
 public:
  domain::DateTime UtcNow() const override;
};

}  // namespace quillbend::application
