// The settings value behind IConfig<T>: a cached T for one key of the settings table, written
// through the repository and reloaded whenever the database announces that it is ready.
//
// Several instances of one setting may live side by side; each caches its own value and learns
// the stored one only by its own reload, GetAsync or SetAsync. Every method may run on any
// thread; every change of the cached value is announced on the main thread
// (Threads::Main::InvokeOrQueue). Work queued for this object after it is destroyed is dropped.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "application/contracts/i_config.h"
#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/services/threads.h"
#include "domain/config.h"
#include "domain/events/events.h"

namespace quillbend::application {

template <typename T>
class Config : public IConfig<T> {
 public:
  // `events` is used here only, to subscribe the reload (with replay, so an instance created
  // shortly after the database became ready loads at once).
  Config(std::string key, T default_value, std::shared_ptr<IRepo> repo, IEventService& events)
      : state_(std::make_shared<State>(std::move(key), std::move(default_value), std::move(repo),
                                       this)) {
    // A remembered event is replayed at once, inside Subscribe, on this thread. That reload
    // runs right here: waiting for pool work instead would hang when this is the main thread,
    // because the pool work waits for the main thread to take its change notice.
    auto replaying_on = std::make_shared<std::atomic<std::thread::id>>(std::this_thread::get_id());
    subscription_ = events.Subscribe<domain::events::DbEvent::Ready>(
        [weak = std::weak_ptr<State>(state_), replaying_on](const domain::events::DbEvent::Ready&) {
          auto state = weak.lock();
          if (!state) return;
          if (replaying_on->load() == std::this_thread::get_id()) {
            state->Load();
          } else {
            ReloadOnPool(state);
          }
        },
        domain::events::DbEvent::Ready::Instance());
    replaying_on->store(std::thread::id());
  }
  ~Config() override {
    subscription_.Dispose();
    std::lock_guard lock(state_->owner_mutex);
    state_->owner = nullptr;
  }

  const std::string& Key() const { return state_->key; }

  T Value() const override {
    std::lock_guard lock(state_->value_mutex);
    return state_->value;
  }

  T GetAsync() override { return state_->Load(); }

  ConfigSetResult SetAsync(T value) override {
    const T previous = state_->Set(value);
    try {
      const std::optional<domain::Config> stored = state_->repo->GetConfig(state_->key);
      const domain::Config row = domain::Config::From(state_->key, value);
      if (!stored) {
        // Another instance may insert the row meanwhile; InsertConfig replaces it then.
        state_->repo->InsertConfig(row);
        return ConfigSetResult::Added;
      }
      if (*stored == row) return ConfigSetResult::Unchanged;
      state_->repo->Update(row);
      return ConfigSetResult::Updated;
    } catch (...) {
      // The value was not stored: show the previous one again, unless another write has
      // replaced ours meanwhile.
      state_->Restore(value, previous);
      throw;
    }
  }

 protected:
  IRepo& Repository() const { return *state_->repo; }
  // Takes `value` as the cached value, announcing a change.
  void CacheValue(const T& value) { state_->Set(value); }

 private:
  // Shared with the reload subscription and the queued change notices, which may outlive the
  // object.
  struct State : std::enable_shared_from_this<State> {
    State(std::string k, T v, std::shared_ptr<IRepo> r, domain::HasProperties* o)
        : key(std::move(k)), repo(std::move(r)), value(std::move(v)), owner(o) {}

    // Stores `v`, announcing a change; returns the value it replaced.
    T Set(const T& v) {
      T previous;
      {
        std::lock_guard lock(value_mutex);
        previous = value;
        if (value == v) return previous;
        value = v;
      }
      Announce();
      return previous;
    }
    void Restore(const T& ours, const T& previous) {
      {
        std::lock_guard lock(value_mutex);
        if (!(value == ours) || value == previous) return;
        value = previous;
      }
      Announce();
    }
    T Load() {
      const std::optional<domain::Config> row = repo->GetConfig(key);
      T loaded;
      if (row) {
        loaded = domain::Config::Map<T>(*row);
      } else {
        std::lock_guard lock(value_mutex);
        loaded = value;
      }
      Set(loaded);
      return loaded;
    }
    void Announce() {
      Threads::Main::InvokeOrQueue([weak = this->weak_from_this()] {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard lock(state->owner_mutex);
        if (state->owner) state->owner->OnPropertyChanged("Value");
      });
    }

    const std::string key;
    const std::shared_ptr<IRepo> repo;
    std::mutex value_mutex;
    T value;
    std::mutex owner_mutex;
    domain::HasProperties* owner;  // null once the object is gone
  };

  // Runs the reload as pool work and waits for it, so that a publisher that waits for its
  // handlers (the repository's start) waits for the reload too. Its error reaches the
  // publisher.
  static void ReloadOnPool(const std::shared_ptr<State>& state) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    ThreadPool::Post([state, done] {
      try {
        state->Load();
        done->set_value();
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    finished.get();
  }

  std::shared_ptr<State> state_;
  Subscriber subscription_;
};

}  // namespace quillbend::application
