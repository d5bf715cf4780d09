// A recording notifier for the update watch, which may be called from any thread. The
// recording event bus comes with it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "application/contracts/i_event_service.h"
#include "application/contracts/roles/roles.h"
#include "domain/events/events.h"
#include "fakes/recording_event_bus.h"

namespace quillbend::fakes {

class RecordingNotifier : public application::INotifies {
 public:
  void NotifyAsync(const std::string& title, const std::string& message) override {
    std::lock_guard lock(mutex_);
    notices_.emplace_back(title, message);
    if (on_notice_) on_notice_(title);
  }
  std::vector<std::pair<std::string, std::string>> Notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  void OnNotice(std::function<void(const std::string&)> f) { on_notice_ = std::move(f); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> notices_;
  std::function<void(const std::string&)> on_notice_;
};

}  // namespace quillbend::fakes
