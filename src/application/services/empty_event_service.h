// An event bus that delivers nothing, for compositions that need a bus but no traffic.
#pragma once

#include "application/contracts/i_event_service.h"

namespace quillbend::application {

class EmptyEventService final : public IEventService {
 public:
  void PublishAsync(const domain::events::IEvent&) override {}
  void PublishAsync(const domain::events::IReplayEvent&) override {}

 protected:
  Subscriber SubscribeCore(std::type_index, EventHandler) override { return Subscriber(); }
  Subscriber SubscribeReplayCore(
      std::type_index, EventHandler,
      const std::function<bool(const domain::events::IReplayEvent&)>&) override {
    return Subscriber();
  }
};

}  // namespace quillbend::application
