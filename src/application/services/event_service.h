// The process's event bus. Handlers are kept per exact event type in immutable lists that
// are replaced whole, so a publication runs on one consistent snapshot and handlers may
// subscribe or dispose while being called.
// Replayable events are remembered until they expire; a replaying subscription and a
// replayable publication are serialised with each other, so a subscriber receives such a
// publication exactly once, either replayed or delivered. Safe for use from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "application/contracts/i_event_service.h"

namespace quillbend::application {

class EventService final : public IEventService {
 public:
  EventService() = default;
  EventService(const EventService&) = delete;
  EventService& operator=(const EventService&) = delete;

  void PublishAsync(const domain::events::IEvent& event) override;
  void PublishAsync(const domain::events::IReplayEvent& event) override;

 protected:
  Subscriber SubscribeCore(std::type_index type, EventHandler handler) override;
  Subscriber SubscribeReplayCore(
      std::type_index type, EventHandler handler,
      const std::function<bool(const domain::events::IReplayEvent&)>& equals) override;

 private:
  class EventWrapper;

  std::shared_ptr<EventWrapper> Find(std::type_index type) const;
  std::shared_ptr<EventWrapper> GetOrAdd(std::type_index type);
  // Requires replay_mutex_.
  void Prune();

  mutable std::shared_mutex types_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<EventWrapper>> wrappers_;

  std::mutex replay_mutex_;
  std::vector<std::shared_ptr<const domain::events::IReplayEvent>> remembered_;
};

}  // namespace quillbend::application
