/*
 * Resolves the design-time roots by type. The event bus and the repository are created lazily,
 * checked once without a lock and again under the recursive mutex, so only one of each is ever
 * stored. Every other service and the main view model are built anew on each Get. The repository
 * is created over the singleton bus and starts opening the database as soon as it is made.
 */
#include "ui/composition/design_time_composition.h"

#include <stdexcept>

#include "application/contracts/i_native_message_service.h"
#include "application/contracts/i_view_models.h"
#include "application/contracts/roles/empty_roles.h"
#include "application/services/config/settings.h"
#include "application/services/empty_browser_service.h"
#include "application/services/empty_event_service.h"
#include "application/services/native_message_service.h"
#include "host/stdio_streams.h"
#include "host/typed_logger.h"
#include "host/windows_composition.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"
#include "ui/composition/window_roots.h"

namespace quillbend::ui {

using application::IEventService;
using application::IRepo;

// The first load skips the lock once the bus exists. The second load, under the lock, keeps a
// thread that waited from replacing a bus that another thread has just stored.
std::shared_ptr<IEventService> DesignTimeComposition::EventServiceSingleton() {
  if (auto existing = event_service_.load()) return existing;
  std::lock_guard lock(mutex_);
  if (auto existing = event_service_.load()) return existing;
  auto created = std::make_shared<application::EmptyEventService>();
  event_service_.store(created);
  return created;
}

// This uses the same double check as the bus. The lock is recursive because creating the
// repository calls EventServiceSingleton, which takes the same mutex on this thread when the bus
// does not exist yet.
std::shared_ptr<IRepo> DesignTimeComposition::RepoSingleton() {
  if (auto existing = repo_.load()) return existing;
  std::lock_guard lock(mutex_);
  if (auto existing = repo_.load()) return existing;
  auto created = std::make_shared<infrastructure::SqliteRepo>(EventServiceSingleton(),
                                                              std::make_shared<host::NullLogger>());
  // Opening starts before the repository is published, so every caller receives one that has
  // already begun initialising on the configured database path.
  created->StartInit(infrastructure::DbConfig().Path());
  repo_.store(created);
  return created;
}

std::shared_ptr<void> DesignTimeComposition::Get(std::type_index type) {
  if (type == typeid(IEventService)) return EventServiceSingleton();
  if (type == typeid(IRepo)) return RepoSingleton();
  // Each branch converts to a pointer of the exact interface requested, so the void pointer holds
  // that interface's address and a cast back to that type finds it.
  if (type == typeid(application::ISyncsSystem)) {
    return std::shared_ptr<application::ISyncsSystem>(
        std::make_shared<application::EmptySystemSyncService>());
  }
  if (type == typeid(application::ILaunchesUrls)) {
    return std::shared_ptr<application::ILaunchesUrls>(
        std::make_shared<application::EmptyLaunchService>());
  }
  if (type == typeid(application::INativeMessageService)) {
    return std::shared_ptr<application::INativeMessageService>(
        std::make_shared<application::NativeMessageService>(
            EventServiceSingleton(), std::make_shared<host::NullLogger>(),
            host::NativeMessageSetup(host::OpenStdioStreams)));
  }
  // This root is a concrete type, so no conversion to a base is needed before it becomes a void
  // pointer.
  if (type == typeid(application::AutoUpdateConfig)) {
    return std::make_shared<application::AutoUpdateConfig>(RepoSingleton(),
                                                           *EventServiceSingleton());
  }
  // The graph gets do-nothing sync, launch and browser services and a null logger for every
  // category, but the same bus and repository singletons as the other roots.
  if (type == typeid(application::IMainViewModel)) {
    WindowServices services;
    services.Events = EventServiceSingleton();
    services.Repo = RepoSingleton();
    services.Sync = std::make_shared<application::EmptySystemSyncService>();
    services.Launcher = std::make_shared<application::EmptyLaunchService>();
    services.BrowserService = std::make_shared<application::EmptyBrowserService>();
    services.Logger = [](const char*) { return std::make_shared<host::NullLogger>(); };
    return std::shared_ptr<void>(
        std::shared_ptr<application::IMainViewModel>(BuildMainViewModel(services)));
  }
  // Any other type is an error and is reported with the type's name.
  throw std::logic_error("Cannot resolve composition root of type " + host::TypeName(type) + ".");
}

}  // namespace quillbend::ui
