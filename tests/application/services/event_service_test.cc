#include "application/services/event_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "application/services/empty_event_service.h"
#include "fakes/latch.h"

namespace quillbend::application {
namespace {

using domain::Rule;
using domain::events::IEvent;
using domain::events::IReplayEvent;
using domain::events::RuleEvent;
using domain::events::UpdateEvent;

// A replayable event whose expiry the test switches; copies share the switch.
struct Beacon : IReplayEvent {
  explicit Beacon(int id, bool is_expired = false)
      : Id(id), expired(std::make_shared<std::atomic<bool>>(is_expired)) {}
  int Id;
  std::shared_ptr<std::atomic<bool>> expired;
  bool IsExpired() const override { return *expired; }
  std::shared_ptr<const IReplayEvent> Clone() const override {
    return std::make_shared<Beacon>(*this);
  }
  bool Equals(const IReplayEvent& other) const override {
    const auto* b = dynamic_cast<const Beacon*>(&other);
    return b != nullptr && *this == *b;
  }
  bool operator==(const Beacon& o) const { return Id == o.Id; }
};

class EventServiceTest : public ::testing::Test {
 protected:
  std::function<void(const UpdateEvent::Available&)> Record(std::string label) {
    return [this, label](const UpdateEvent::Available& e) { calls_.push_back(label + e.Version); };
  }
  std::function<void(const Beacon&)> CountBeacon(std::atomic<int>& count) {
    return [&count](const Beacon&) { ++count; };
  }

  EventService bus_;
  std::vector<std::string> calls_;
};

TEST_F(EventServiceTest, DeliversByExactTypeInSubscriptionOrder) {
  bus_.Subscribe<UpdateEvent::Available>(Record("a:"));
  bus_.Subscribe<UpdateEvent::Available>([this] { calls_.push_back("b"); });
  bus_.Subscribe<UpdateEvent::Available>(Record("c:"));
  bus_.Subscribe<RuleEvent::Added>([this] { calls_.push_back("rule added"); });
  bus_.Subscribe<IEvent>([this](const IEvent&) { calls_.push_back("base type"); });

  bus_.PublishAsync(UpdateEvent::Available("2.0"));
  EXPECT_EQ(calls_, (std::vector<std::string>{"a:2.0", "b", "c:2.0"}));

  calls_.clear();
  bus_.PublishAsync(RuleEvent::Removed(nullptr));  // nobody subscribed to this type
  EXPECT_TRUE(calls_.empty());
}

TEST_F(EventServiceTest, EveryHandlerRunsAndFirstErrorIsRethrown) {
  bus_.Subscribe<UpdateEvent::Available>(
      [](const UpdateEvent::Available&) { throw std::runtime_error("first"); });
  bus_.Subscribe<UpdateEvent::Available>(Record("after first:"));
  bus_.Subscribe<UpdateEvent::Available>(
      [](const UpdateEvent::Available&) { throw std::logic_error("second"); });
  bus_.Subscribe<UpdateEvent::Available>(Record("last:"));

  try {
    bus_.PublishAsync(UpdateEvent::Available("1"));
    FAIL() << "publication did not fail";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(calls_, (std::vector<std::string>{"after first:1", "last:1"}));
}

TEST_F(EventServiceTest, DisposedSubscriptionLeavesOnlyAfterCurrentPublication) {
  Subscriber self;
  self = bus_.Subscribe<UpdateEvent::Available>([this, &self](const UpdateEvent::Available&) {
    calls_.push_back("self");
    self.Dispose();
  });
  Subscriber other = bus_.Subscribe<UpdateEvent::Available>(Record("other:"));

  bus_.PublishAsync(UpdateEvent::Available("1"));
  bus_.PublishAsync(UpdateEvent::Available("2"));
  EXPECT_EQ(calls_, (std::vector<std::string>{"self", "other:1", "other:2"}));

  other.Dispose();
  other.Dispose();  // harmless
  calls_.clear();
  bus_.PublishAsync(UpdateEvent::Available("3"));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(EventServiceTest, SubscriberOutlivingBusMayStillBeDisposed) {
  // The handle must not keep the bus's handler (and what it holds) alive, nor reach into the
  // bus once it is gone.
  auto captured = std::make_shared<int>(0);
  Subscriber s;
  {
    EventService bus;
    s = bus.Subscribe<UpdateEvent::Available>([captured] {});
    EXPECT_EQ(captured.use_count(), 2);
  }
  EXPECT_EQ(captured.use_count(), 1);
  EXPECT_NO_THROW(s.Dispose());
  EXPECT_NO_THROW(s.Dispose());
}

TEST_F(EventServiceTest, ReplayingSubscribeGetsRememberedEqualEventFirst) {
  bus_.PublishAsync(Beacon(1));
  std::vector<std::string> seen;
  auto record = [&](const Beacon& b) { seen.push_back("beacon " + std::to_string(b.Id)); };

  bus_.Subscribe<Beacon>(record, Beacon(1));
  EXPECT_EQ(seen, std::vector<std::string>{"beacon 1"});

  seen.clear();
  bus_.Subscribe<Beacon>(record, Beacon(2));  // nothing equal remembered: only subscribes
  EXPECT_TRUE(seen.empty());

  bus_.PublishAsync(Beacon(3));  // both subscriptions receive later publications
  EXPECT_EQ(seen, (std::vector<std::string>{"beacon 3", "beacon 3"}));
}

TEST_F(EventServiceTest, ExpiredEventIsNeitherRememberedNorReplayed) {
  Beacon published(1);
  bus_.PublishAsync(published);
  *published.expired = true;
  std::atomic<int> count{0};
  bus_.Subscribe<Beacon>(CountBeacon(count), Beacon(1));
  EXPECT_EQ(count, 0);

  // Expired already when published: current subscribers get it, late ones do not.
  bus_.PublishAsync(Beacon(7, /*expired=*/true));
  EXPECT_EQ(count, 1);
  std::atomic<int> late{0};
  bus_.Subscribe<Beacon>(CountBeacon(late), Beacon(7));
  EXPECT_EQ(late, 0);
}

TEST_F(EventServiceTest, PublishingEqualEventTwiceReplaysOnce) {
  bus_.PublishAsync(Beacon(1));
  bus_.PublishAsync(Beacon(1));
  std::atomic<int> count{0};
  bus_.Subscribe<Beacon>(CountBeacon(count), Beacon(1));
  EXPECT_EQ(count, 1);
}

TEST_F(EventServiceTest, FailingReplayedCallStillSubscribes) {
  bus_.PublishAsync(Beacon(1));
  std::atomic<int> count{0};
  EXPECT_NO_THROW(bus_.Subscribe<Beacon>(
      [&count](const Beacon&) {
        ++count;
        throw std::runtime_error("ignored");
      },
      Beacon(1)));
  EXPECT_THROW(bus_.PublishAsync(Beacon(2)), std::runtime_error);
  EXPECT_EQ(count, 2);
}

TEST_F(EventServiceTest, DatabaseReadyIsReplayedWhileFresh) {
  using Ready = domain::events::DbEvent::Ready;
  const auto now = std::chrono::system_clock::now();
  bus_.PublishAsync(Ready(now - std::chrono::seconds(5)));
  bus_.PublishAsync(Ready(now - std::chrono::seconds(11)));
  std::vector<bool> replayed;
  for (auto age : {std::chrono::seconds(5), std::chrono::seconds(11)}) {
    bool called = false;
    bus_.Subscribe<Ready>([&called](const Ready&) { called = true; }, Ready(now - age));
    replayed.push_back(called);
  }
  EXPECT_EQ(replayed, (std::vector<bool>{true, false}));
}

// Given a replayable publication racing a replaying subscription, we should deliver it to
// that subscriber exactly once: replayed or published, never both or neither.
TEST(EventServiceRaceTest, ReplayingSubscribeRacingPublicationGetsEventOnce) {
  constexpr int kRounds = 2000;
  int wrong = 0;
  for (int round = 0; round < kRounds; ++round) {
    EventService bus;
    std::atomic<int> count{0};
    fakes::Latch go(2);
    std::thread publisher([&] {
      go.arrive_and_wait();
      bus.PublishAsync(Beacon(1));
    });
    go.arrive_and_wait();
    Subscriber s = bus.Subscribe<Beacon>([&count](const Beacon&) { ++count; }, Beacon(1));
    publisher.join();
    if (count != 1) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "rounds with the event lost or doubled";
}

TEST(EventServiceRaceTest, ConcurrentSubscriptionsAreAllKept) {
  EventService bus;
  constexpr int kThreads = 6;
  constexpr int kEach = 200;
  std::atomic<int> calls{0};
  fakes::Latch go(kThreads);
  std::vector<std::thread> threads;
  std::vector<Subscriber> kept[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      go.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        auto s = bus.Subscribe<UpdateEvent::Available>([&calls] { ++calls; });
        if (i % 2 == 0) {
          s.Dispose();  // removals race the additions too
        } else {
          kept[t].push_back(std::move(s));
        }
        bus.PublishAsync(UpdateEvent::Available("during"));
      }
    });
  }
  for (auto& t : threads) t.join();
  calls = 0;
  bus.PublishAsync(UpdateEvent::Available("after"));
  EXPECT_EQ(calls, kThreads * kEach / 2);
}

TEST(EmptyEventServiceTest, DeliversNothing) {
  EmptyEventService bus;
  int calls = 0;
  Subscriber s = bus.Subscribe<UpdateEvent::Available>([&calls] { ++calls; });
  bus.PublishAsync(UpdateEvent::Available("1"));
  EXPECT_EQ(calls, 0);
  s.Dispose();
}

}  // namespace
}  // namespace quillbend::application
