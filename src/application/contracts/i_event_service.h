// The in-process event bus. Handlers are keyed by the event's exact type and run on the
// publishing thread in subscription order; a publication returns when all of them have run.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <utility>

#include "domain/events/events.h"

namespace quillbend::application {

// Dispose removes the subscription; disposing twice is harmless. Dropping the handle without
// disposing it keeps the subscription for the life of the bus.
class Subscriber {
 public:
  Subscriber() = default;
  explicit Subscriber(std::function<void()> remove) : remove_(std::move(remove)) {}
  Subscriber(Subscriber&&) = default;
  Subscriber& operator=(Subscriber&&) = default;
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;
  void Dispose() {
    if (auto r = std::exchange(remove_, nullptr)) r();
  }

 private:
  std::function<void()> remove_;
};

using EventHandler = std::function<void(const domain::events::IEvent&)>;

class IEventService {
 public:
  virtual ~IEventService() = default;

  // Delivers `event` to the handlers of its exact type. Every handler runs; when some threw,
  // the first error is rethrown after all have run.
  virtual void PublishAsync(const domain::events::IEvent& event) = 0;
  // Remembers the replayable event for late subscribers, then delivers it.
  virtual void PublishAsync(const domain::events::IReplayEvent& event) = 0;

  template <typename T>
  Subscriber Subscribe(std::function<void(const T&)> handler) {
    return SubscribeCore(typeid(T), Wrap<T>(std::move(handler)));
  }
  template <typename T>
  Subscriber Subscribe(std::function<void()> handler) {
    return SubscribeCore(typeid(T),
                         [h = std::move(handler)](const domain::events::IEvent&) { h(); });
  }
  // Replaying form: when an event equal to `instance` is remembered and not expired, the
  // handler is called with it at once (its errors are ignored), then subscribed.
  template <typename T>
  Subscriber Subscribe(std::function<void(const T&)> handler, const T& instance) {
    static_assert(std::is_base_of_v<domain::events::IReplayEvent, T>);
    auto equals = [&instance](const domain::events::IReplayEvent& e) {
      const T* t = dynamic_cast<const T*>(&e);
      return t && *t == instance;
    };
    return SubscribeReplayCore(typeid(T), Wrap<T>(std::move(handler)), equals);
  }

 protected:
  virtual Subscriber SubscribeCore(std::type_index type, EventHandler handler) = 0;
  virtual Subscriber SubscribeReplayCore(
      std::type_index type, EventHandler handler,
      const std::function<bool(const domain::events::IReplayEvent&)>& equals) = 0;

 private:
  template <typename T>
  static EventHandler Wrap(std::function<void(const T&)> handler) {
    return
        [h = std::move(handler)](const domain::events::IEvent& e) { h(dynamic_cast<const T&>(e)); };
  }
};

}  // namespace quillbend::application
