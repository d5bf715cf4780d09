#include "application/services/event_service.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>

namespace quillbend::application {

using domain::events::IEvent;
using domain::events::IReplayEvent;

// The handler list of one event type.
class EventService::EventWrapper {
 public:
  struct Entry {
    std::uint64_t id;
    EventHandler handler;
  };
  using List = std::vector<Entry>;

  std::uint64_t Add(EventHandler handler) {
    const std::uint64_t id = next_id_.fetch_add(1);
    Swap([&](List& list) {
      list.push_back({id, handler});
      return true;
    });
    return id;
  }

  void Remove(std::uint64_t id) {
    Swap([id](List& list) {
      auto it = std::find_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; });
      if (it == list.end()) return false;
      list.erase(it);
      return true;
    });
  }

  std::shared_ptr<const List> Snapshot() const {
    std::lock_guard lock(mutex_);
    return list_;
  }

  // Runs every handler of `list` in order; when some threw, rethrows the first error after
  // all have run.
  static void Invoke(const List& list, const IEvent& event) {
    std::exception_ptr first_error;
    for (const Entry& entry : list) {
      try {
        entry.handler(event);
      } catch (...) {
        if (!first_error) first_error = std::current_exception();
      }
    }
    if (first_error) std::rethrow_exception(first_error);
  }

 private:
  // Applies `change` to a copy of the list and installs the copy; publications holding the
  // old list keep it. `change` answers false to leave the list as it is.
  template <typename Change>
  void Swap(Change change) {
    std::lock_guard lock(mutex_);
    auto updated = std::make_shared<List>(*list_);
    if (change(*updated)) list_ = std::move(updated);
  }

  mutable std::mutex mutex_;  // held only to read or replace list_, never while calling out
  std::shared_ptr<const List> list_ = std::make_shared<const List>();
  std::atomic<std::uint64_t> next_id_{0};
};

std::shared_ptr<EventService::EventWrapper> EventService::Find(std::type_index type) const {
  std::shared_lock lock(types_mutex_);
  auto it = wrappers_.find(type);
  return it == wrappers_.end() ? nullptr : it->second;
}

std::shared_ptr<EventService::EventWrapper> EventService::GetOrAdd(std::type_index type) {
  if (auto found = Find(type)) return found;
  std::unique_lock lock(types_mutex_);
  auto& slot = wrappers_[type];
  if (!slot) slot = std::make_shared<EventWrapper>();
  return slot;
}

void EventService::PublishAsync(const IEvent& event) {
  auto wrapper = Find(typeid(event));
  if (!wrapper) return;
  EventWrapper::Invoke(*wrapper->Snapshot(), event);
}

void EventService::PublishAsync(const IReplayEvent& event) {
  std::shared_ptr<const EventWrapper::List> handlers;
  {
    std::lock_guard lock(replay_mutex_);
    bool known = std::any_of(remembered_.begin(), remembered_.end(),
                             [&](const auto& r) { return r->Equals(event); });
    if (!known) remembered_.push_back(event.Clone());
    Prune();
    // The snapshot is taken under the lock: a replaying subscription either comes before it
    // (and is in it) or after it (and finds the event remembered).
    if (auto wrapper = Find(typeid(event))) handlers = wrapper->Snapshot();
  }
  if (handlers) EventWrapper::Invoke(*handlers, event);
}

Subscriber EventService::SubscribeCore(std::type_index type, EventHandler handler) {
  auto wrapper = GetOrAdd(type);
  const std::uint64_t id = wrapper->Add(std::move(handler));
  return Subscriber([weak = std::weak_ptr<EventWrapper>(wrapper), id] {
    if (auto w = weak.lock()) w->Remove(id);
  });
}

Subscriber EventService::SubscribeReplayCore(
    std::type_index type, EventHandler handler,
    const std::function<bool(const IReplayEvent&)>& equals) {
  std::shared_ptr<const IReplayEvent> replay;
  Subscriber subscriber;
  {
    std::lock_guard lock(replay_mutex_);
    Prune();
    auto it = std::find_if(remembered_.begin(), remembered_.end(),
                           [&](const auto& r) { return equals(*r); });
    if (it != remembered_.end()) replay = *it;
    subscriber = SubscribeCore(type, handler);
  }
  if (replay) {
    try {
      handler(*replay);
    } catch (...) {
      // Nobody observes a replayed call's failure.
    }
  }
  return subscriber;
}

void EventService::Prune() {
  std::erase_if(remembered_, [](const auto& r) { return r->IsExpired(); });
}

}  // namespace quillbend::application
