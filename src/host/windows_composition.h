// The composition root of the program: plain construction code for every root the host and
// the window resolve, and the three shared singletons (the logger factory, the event bus and
// the repository).
//
// Singletons are created at the first resolution that needs one, under one re-entrant lock
// (creating the repository creates the event bus and a logger inside it); reading one that
// exists takes no lock. Every other object is created anew at each resolution. Creating the
// composition creates no service. Get may be called from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "application/contracts/byte_streams.h"
#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "application/services/native_message_service.h"
#include "host/logging/logger_factory.h"
#include "host/typed_logger.h"
#include "infrastructure/i_resolver.h"

namespace quillbend::infrastructure {
class BrowserRegistration;
class BrowserService;
class IRegistry;
}  // namespace quillbend::infrastructure

namespace quillbend::host {

class QuillbendApp;

// Logger categories: the logging class's full name.
inline constexpr const char* kQuillbendAppCategory = "Quillbend.Ui.Infrastructure.QuillbendApp";
inline constexpr const char* kUrlLauncherCategory = "Quillbend.Application.Services.UrlLauncher";
inline constexpr const char* kNativeMessageServiceCategory =
    "Quillbend.Application.Services.NativeMessageService";
inline constexpr const char* kSqliteRepoCategory = "Quillbend.Infrastructure.Data.SqliteRepo";
inline constexpr const char* kBrowserServiceCategory =
    "Quillbend.Infrastructure.Services.Windows.BrowserService";
inline constexpr const char* kNotifyServiceCategory = "Quillbend.Windows.NotifyService";
inline constexpr const char* kAutoUpdaterCategory = "Quillbend.Ui.Infrastructure.AutoUpdater";

class WindowsComposition {
 public:
  // Builds a root that lives in a layer above the host (the window's view models, the update
  // watch) from the composition's building blocks.
  using RootFactory = std::function<std::shared_ptr<void>(WindowsComposition&)>;

  // How the singletons and the conversation's streams come into being. Every member has a
  // default that builds the program's own; tests replace some.
  struct Options {
    // A logger factory configured by LoggerFactorySetup.
    std::function<std::shared_ptr<LoggerFactory>()> CreateLoggerFactory;
    // An EventService.
    std::function<std::shared_ptr<application::IEventService>()> CreateEventService;
    // A SqliteRepo whose initialisation with DbConfig's path is queued on the thread pool.
    std::function<std::shared_ptr<application::IRepo>(std::shared_ptr<application::IEventService>,
                                                      std::shared_ptr<application::ILogger>)>
        CreateRepo;
    // Standard input and output.
    application::ByteStreamOpener OpenStreams;
    // Further roots by type; the window program adds its own. None by default.
    std::map<std::type_index, RootFactory> ExtraRoots;
    // Whether a launcher that finds no browser stored first runs the comparison part of the
    // system sync (FirstLinkRuleSource): the program that receives links, whose first links
    // may come before any window start has synced. The window syncs at its own start.
    bool SyncBeforeFirstLink = false;
  };

  WindowsComposition();
  explicit WindowsComposition(Options options);
  WindowsComposition(const WindowsComposition&) = delete;
  WindowsComposition& operator=(const WindowsComposition&) = delete;

  // The root of `type`: IEventService, IRepo (the singletons), ILaunchesUrls (a new
  // UrlLauncher, already Init-ed, routing by the rule snapshot), INativeMessageService (a new
  // host), ISyncsSystem (a new SystemSyncService, each of its two browser roles a browser service
  // of its own) or TypedLogger<QuillbendApp> (a new logger), AutoUpdateConfig (a new setting) or
  // one of Options::ExtraRoots. Throws std::logic_error "Cannot resolve composition root of type
  // <name>." for anything else.
  std::shared_ptr<void> Get(std::type_index type);

  // Takes the registered disposals and the singletons away, then disposes what was
  // registered, last first; an error of one disposal is swallowed. Later resolutions create
  // new singletons.
  void Dispose();

  // Building blocks of the extra roots.
  std::shared_ptr<application::IEventService> EventServiceSingleton();
  std::shared_ptr<application::IRepo> RepoSingleton();
  std::shared_ptr<application::ILogger> Logger(const char* category);
  // The browser service over the platform's registry, with the platform's registration as a
  // browser for this executable (the registry on Windows, the desktop's files on Linux).
  std::shared_ptr<infrastructure::BrowserService> NewBrowserService();
  // The platform's registration as a browser for this executable, over `registry` (the
  // platform's registry when null).
  std::shared_ptr<infrastructure::BrowserRegistration> NewRegistration(
      std::shared_ptr<infrastructure::IRegistry> registry = nullptr);
  std::shared_ptr<application::INotifies> NewNotifyService();
  std::shared_ptr<application::NativeMessageService> NewNativeMessageService();

 private:
  std::shared_ptr<LoggerFactory> LoggerFactorySingleton();

  template <typename T, typename Create>
  std::shared_ptr<T> Singleton(std::atomic<std::shared_ptr<T>>& field, Create create) {
    if (auto existing = field.load()) return existing;
    std::lock_guard lock(mutex_);
    if (auto existing = field.load()) return existing;
    std::shared_ptr<T> created = create();
    field.store(created);
    return created;
  }

  Options options_;
  std::recursive_mutex mutex_;
  std::atomic<std::shared_ptr<LoggerFactory>> logger_factory_;
  std::atomic<std::shared_ptr<application::IEventService>> event_service_;
  std::atomic<std::shared_ptr<application::IRepo>> repo_;
  // Guarded by mutex_.
  std::vector<std::function<void()>> disposals_;
};

class WindowsResolver : public infrastructure::IResolver {
 public:
  explicit WindowsResolver(std::shared_ptr<WindowsComposition> composition)
      : composition_(std::move(composition)) {}

 protected:
  std::shared_ptr<void> GetRoot(std::type_index type) override { return composition_->Get(type); }

 private:
  std::shared_ptr<WindowsComposition> composition_;
};

// The native-messaging host's setup for this program on this machine, over `open_streams`.
// `registry_logger` (may be null) hears of a damaged registry store.
application::NativeMessageService::Setup NativeMessageSetup(
    application::ByteStreamOpener open_streams,
    std::shared_ptr<application::ILogger> registry_logger = nullptr);

// The readable full name of a type ("quillbend::host::ThemeService").
std::string TypeName(std::type_index type);

}  // namespace quillbend::host
