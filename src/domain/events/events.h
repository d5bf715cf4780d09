// Domain events. Delivery is keyed by the exact C++ type. Events that carry a domain object
// compare by the object's identity.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "domain/browser.h"

namespace quillbend::domain::events {

struct IEvent {
  virtual ~IEvent() = default;
};

// An event that late subscribers may still receive while it has not expired.
struct IReplayEvent : IEvent {
  virtual bool IsExpired() const = 0;
  // A copy the event bus keeps after the publisher's object is gone.
  virtual std::shared_ptr<const IReplayEvent> Clone() const = 0;
  // Value equality; false for an event of another type.
  virtual bool Equals(const IReplayEvent& other) const = 0;
};

struct AppEvent {
  struct Started : IEvent {
    bool operator==(const Started&) const { return true; }
  };
  struct Stopped : IEvent {
    bool operator==(const Stopped&) const { return true; }
  };
};

#define QUILLBEND_OBJECT_EVENTS(Holder, Member, Ptr)                         \
  struct Holder {                                                            \
    struct Added : IEvent {                                                  \
      explicit Added(Ptr v) : Member(std::move(v)) {}                        \
      Ptr Member;                                                            \
      bool operator==(const Added& o) const { return Member == o.Member; }   \
    };                                                                       \
    struct Removed : IEvent {                                                \
      explicit Removed(Ptr v) : Member(std::move(v)) {}                      \
      Ptr Member;                                                            \
      bool operator==(const Removed& o) const { return Member == o.Member; } \
    };                                                                       \
    struct Updated : IEvent {                                                \
      explicit Updated(Ptr v) : Member(std::move(v)) {}                      \
      Ptr Member;                                                            \
      bool operator==(const Updated& o) const { return Member == o.Member; } \
    };                                                                       \
  }

QUILLBEND_OBJECT_EVENTS(BrowserEvent, Browser, BrowserPtr);
QUILLBEND_OBJECT_EVENTS(ProfileEvent, Profile, ProfilePtr);
QUILLBEND_OBJECT_EVENTS(RuleEvent, Rule, RulePtr);
QUILLBEND_OBJECT_EVENTS(FilterEvent, Filter, FilterPtr);
#undef QUILLBEND_OBJECT_EVENTS

struct DbEvent {
  // The one replayable event: a single shared instance whose Created time is fixed at its
  // first use.
  struct Ready : IReplayEvent {
    explicit Ready(std::chrono::system_clock::time_point created) : Created(created) {}
    std::chrono::system_clock::time_point Created;
    // True once Created lies more than ten seconds in the past.
    bool IsExpired() const override;
    std::shared_ptr<const IReplayEvent> Clone() const override {
      return std::make_shared<Ready>(*this);
    }
    bool Equals(const IReplayEvent& other) const override {
      const auto* ready = dynamic_cast<const Ready*>(&other);
      return ready != nullptr && *this == *ready;
    }
    bool operator==(const Ready& o) const { return Created == o.Created; }
    static const Ready& Instance();
  };
};

struct LaunchMatchEvent {
  struct Created : IEvent {
    explicit Created(LaunchMatch m) : Match(std::move(m)) {}
    LaunchMatch Match;
    bool operator==(const Created&) const = default;
  };
};

struct LaunchRequestEvent {
  struct FromBrowser : IEvent {
    explicit FromBrowser(std::string url) : Url(std::move(url)) {}
    std::string Url;
    bool operator==(const FromBrowser&) const = default;
  };
};

struct UpdateEvent {
  struct Available : IEvent {
    explicit Available(std::string version) : Version(std::move(version)) {}
    std::string Version;
    bool operator==(const Available&) const = default;
  };
};

}  // namespace quillbend::domain::events
