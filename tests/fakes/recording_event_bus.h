// The tests' one event bus. It delivers each publication to the handlers of the event's exact
// type in subscription order (every handler runs; the first error is rethrown afterwards, as
// the real bus does), remembers replayable events for replaying subscribers, and records what
// was published: every event's type, the URLs of the extension's launch requests and the
// versions of the available updates. Subscriptions last as long as the bus. Safe to use from
// several threads.
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "application/contracts/i_event_service.h"
#include "domain/events/events.h"

namespace quillbend::fakes {

class RecordingEventBus : public application::IEventService {
 public:
  using application::IEventService::PublishAsync;
  void PublishAsync(const domain::events::IEvent& event) override { Deliver(event); }
  // The event must outlive its replays.
  void PublishAsync(const domain::events::IReplayEvent& event) override {
    {
      std::lock_guard lock(mutex_);
      remembered_.push_back(&event);
    }
    Deliver(event);
  }

  // Runs before the handlers of every publication; may throw to make the publication fail.
  void OnPublish(std::function<void(const domain::events::IEvent&)> hook) {
    std::lock_guard lock(mutex_);
    on_publish_ = std::move(hook);
  }

  // How often an event of type T was published.
  template <typename T>
  int Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count(published_.begin(), published_.end(), std::type_index(typeid(T))));
  }
  int Total() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(published_.size());
  }
  // Forgets what was published so far.
  void Reset() {
    std::lock_guard lock(mutex_);
    published_.clear();
    requested_urls_.clear();
    available_versions_.clear();
  }
  // The URL of every LaunchRequestEvent::FromBrowser, in order.
  std::vector<std::string> RequestedUrls() const {
    std::lock_guard lock(mutex_);
    return requested_urls_;
  }
  // The version of every UpdateEvent::Available, in order.
  std::vector<std::string> AvailableVersions() const {
    std::lock_guard lock(mutex_);
    return available_versions_;
  }
  // The handlers subscribed to events of type T.
  template <typename T>
  std::size_t SubscriptionsTo() const {
    std::lock_guard lock(mutex_);
    const auto found = handlers_.find(typeid(T));
    return found == handlers_.end() ? 0 : found->second.size();
  }
  std::size_t Subscriptions() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [type, handlers] : handlers_) count += handlers.size();
    return count;
  }

 protected:
  application::Subscriber SubscribeCore(std::type_index type,
                                        application::EventHandler handler) override {
    std::lock_guard lock(mutex_);
    handlers_[type].push_back(std::move(handler));
    return application::Subscriber();
  }
  application::Subscriber SubscribeReplayCore(
      std::type_index type, application::EventHandler handler,
      const std::function<bool(const domain::events::IReplayEvent&)>& equals) override {
    std::vector<const domain::events::IReplayEvent*> replay;
    {
      std::lock_guard lock(mutex_);
      for (const auto* e : remembered_) {
        if (std::type_index(typeid(*e)) == type && equals(*e)) replay.push_back(e);
      }
    }
    for (const auto* e : replay) {
      try {
        handler(*e);
      } catch (...) {
      }
    }
    return SubscribeCore(type, std::move(handler));
  }

 private:
  void Deliver(const domain::events::IEvent& event) {
    std::vector<application::EventHandler> handlers;
    std::function<void(const domain::events::IEvent&)> hook;
    {
      std::lock_guard lock(mutex_);
      published_.emplace_back(typeid(event));
      if (auto* request =
              dynamic_cast<const domain::events::LaunchRequestEvent::FromBrowser*>(&event)) {
        requested_urls_.push_back(request->Url);
      }
      if (auto* available = dynamic_cast<const domain::events::UpdateEvent::Available*>(&event)) {
        available_versions_.push_back(available->Version);
      }
      handlers = handlers_[std::type_index(typeid(event))];
      hook = on_publish_;
    }
    if (hook) hook(event);
    std::exception_ptr first;
    for (const auto& h : handlers) {
      try {
        h(event);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
  }

  mutable std::mutex mutex_;
  std::map<std::type_index, std::vector<application::EventHandler>> handlers_;
  std::vector<std::type_index> published_;
  std::vector<const domain::events::IReplayEvent*> remembered_;
  std::vector<std::string> requested_urls_;
  std::vector<std::string> available_versions_;
  std::function<void(const domain::events::IEvent&)> on_publish_;
};

}  // namespace quillbend::fakes
