// Recording doubles for the update watch: a notifier and an event bus that keep what they were
// given. All of them may be called from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "application/contracts/i_event_service.h"
#include "application/contracts/roles/roles.h"
#include "domain/events/events.h"

namespace quillbend::update_testing {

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

// Keeps the version of every UpdateEvent::Available; other events are counted only.
class RecordingEventService : public application::IEventService {
 public:
  void PublishAsync(const domain::events::IEvent& event) override {
    std::lock_guard lock(mutex_);
    ++published_;
    if (auto* available = dynamic_cast<const domain::events::UpdateEvent::Available*>(&event)) {
      available_.push_back(available->Version);
    }
  }
  void PublishAsync(const domain::events::IReplayEvent& event) override {
    PublishAsync(static_cast<const domain::events::IEvent&>(event));
  }
  std::vector<std::string> AvailableVersions() const {
    std::lock_guard lock(mutex_);
    return available_;
  }
  int Published() const {
    std::lock_guard lock(mutex_);
    return published_;
  }

 protected:
  application::Subscriber SubscribeCore(std::type_index, application::EventHandler) override {
    return {};
  }
  application::Subscriber SubscribeReplayCore(
      std::type_index, application::EventHandler,
      const std::function<bool(const domain::events::IReplayEvent&)>&) override {
    return {};
  }

 private:
  mutable std::mutex mutex_;
  int published_ = 0;
  std::vector<std::string> available_;
};

}  // namespace quillbend::update_testing
