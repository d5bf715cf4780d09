// A composition of the window without a machine behind it: the view models over do-nothing
// services (no browsers, no launches, no sync, an event bus that delivers nothing) and the real
// repository over the real database file, which the first root that needs it starts opening.
// Nothing is loaded into the lists, since the ready event is never delivered.
//
// Singletons (the bus and the repository) are created once under one re-entrant lock; reading
// one that exists takes no lock. Get may be called from any thread; build the main view model
// on the GUI thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <typeindex>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "infrastructure/i_resolver.h"

namespace quillbend::ui {

class DesignTimeComposition {
 public:
  DesignTimeComposition() = default;
  DesignTimeComposition(const DesignTimeComposition&) = delete;
  DesignTimeComposition& operator=(const DesignTimeComposition&) = delete;

  // IMainViewModel (a new graph), IEventService and IRepo (the singletons), ISyncsSystem and
  // ILaunchesUrls (new do-nothing services), INativeMessageService (a new real host) or
  // AutoUpdateConfig (a new setting). Throws std::logic_error
  // "Cannot resolve composition root of type <name>." for anything else.
  std::shared_ptr<void> Get(std::type_index type);

 private:
  std::shared_ptr<application::IEventService> EventServiceSingleton();
  std::shared_ptr<application::IRepo> RepoSingleton();

  std::recursive_mutex mutex_;
  std::atomic<std::shared_ptr<application::IEventService>> event_service_;
  std::atomic<std::shared_ptr<application::IRepo>> repo_;
};

class DesignTimeResolver : public infrastructure::IResolver {
 public:
  DesignTimeResolver() : composition_(std::make_shared<DesignTimeComposition>()) {}

 protected:
  std::shared_ptr<void> GetRoot(std::type_index type) override { return composition_->Get(type); }

 private:
  std::shared_ptr<DesignTimeComposition> composition_;
};

}  // namespace quillbend::ui
