#include "host/windows_composition.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "application/env.h"
#include "application/services/config/settings.h"
#include "application/services/event_service.h"
#include "application/services/first_link_rule_source.h"
#include "application/services/native_message_service.h"
#include "application/services/system_sync_service.h"
#include "application/services/url_launcher.h"
#include "host/current_user_keys.h"
#include "host/desktop_service.h"
#include "host/host_paths.h"
#include "host/logging/logger_factory_setup.h"
#include "host/notify_service.h"
#include "host/stdio_streams.h"
#include "infrastructure/browsers/browser_registration.h"
#include "infrastructure/browsers/browser_service.h"
#include "infrastructure/data/rule_set_snapshot.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"
#include "infrastructure/registry/i_registry.h"
#include "infrastructure/system/executable_path.h"

namespace quillbend::host {

using application::IEventService;
using application::ILaunchesUrls;
using application::ILogger;
using application::INativeMessageService;
using application::IRepo;
using application::ISyncsSystem;

std::string TypeName(std::type_index type) {
  std::string name = type.name();
#if __has_include(<cxxabi.h>)
  int status = 0;
  char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled != nullptr) name = demangled;
  std::free(demangled);
#endif
  return name;
}

namespace {

WindowsComposition::Options WithDefaults(WindowsComposition::Options options) {
  if (!options.CreateLoggerFactory) {
    options.CreateLoggerFactory = [] {
      auto factory = std::make_shared<LoggerFactory>();
      LoggerFactorySetup().Configure(*factory);
      return factory;
    };
  }
  if (!options.CreateEventService) {
    options.CreateEventService = [] { return std::make_shared<application::EventService>(); };
  }
  if (!options.CreateRepo) {
    options.CreateRepo = [](std::shared_ptr<IEventService> events,
                            std::shared_ptr<ILogger> logger) {
      auto repo =
          std::make_shared<infrastructure::SqliteRepo>(std::move(events), std::move(logger));
      repo->StartInit(infrastructure::DbConfig().Path());
      return std::shared_ptr<IRepo>(repo);
    };
  }
  if (!options.OpenStreams) options.OpenStreams = OpenStdioStreams;
  return options;
}

}  // namespace

WindowsComposition::WindowsComposition() : WindowsComposition(Options{}) {}

WindowsComposition::WindowsComposition(Options options)
    : options_(WithDefaults(std::move(options))) {
  disposals_.reserve(1);
}

std::shared_ptr<LoggerFactory> WindowsComposition::LoggerFactorySingleton() {
  return Singleton(logger_factory_, [this] {
    auto factory = options_.CreateLoggerFactory();
    disposals_.push_back([factory] { factory->Dispose(); });
    return factory;
  });
}

std::shared_ptr<IEventService> WindowsComposition::EventServiceSingleton() {
  return Singleton(event_service_, [this] { return options_.CreateEventService(); });
}

std::shared_ptr<IRepo> WindowsComposition::RepoSingleton() {
  return Singleton(repo_, [this] {
    return options_.CreateRepo(EventServiceSingleton(), Logger(kSqliteRepoCategory));
  });
}

std::shared_ptr<ILogger> WindowsComposition::Logger(const char* category) {
  return LoggerFactorySingleton()->CreateLogger(category);
}

std::shared_ptr<infrastructure::BrowserService> WindowsComposition::NewBrowserService() {
  std::shared_ptr<infrastructure::IRegistry> registry =
      infrastructure::CreatePlatformRegistry(Logger(infrastructure::kPlatformRegistrationCategory));
  infrastructure::BrowserService::Collaborators browsers;
  browsers.Logger = Logger(kBrowserServiceCategory);
  browsers.Registry = registry;
  browsers.Writer = NewRegistration(registry);
  return std::make_shared<infrastructure::BrowserService>(std::move(browsers));
}

std::shared_ptr<infrastructure::BrowserRegistration> WindowsComposition::NewRegistration(
    std::shared_ptr<infrastructure::IRegistry> registry) {
  if (!registry) {
    registry = infrastructure::CreatePlatformRegistry(
        Logger(infrastructure::kPlatformRegistrationCategory));
  }
  NotifyService::Options writer_notify;
  writer_notify.Logger = Logger(kNotifyServiceCategory);
  return infrastructure::CreatePlatformRegistration(
      std::move(registry), std::make_shared<NotifyService>(std::move(writer_notify)),
      Logger(infrastructure::kPlatformRegistrationCategory), ProgramPath());
}

std::shared_ptr<application::INotifies> WindowsComposition::NewNotifyService() {
  NotifyService::Options notify;
  notify.Logger = Logger(kNotifyServiceCategory);
  return std::make_shared<NotifyService>(std::move(notify));
}

application::NativeMessageService::Setup NativeMessageSetup(
    application::ByteStreamOpener open_streams, std::shared_ptr<ILogger> registry_logger) {
  application::NativeMessageService::Setup setup;
  setup.platform = application::Env::Platform();
  setup.app_data_dir = application::Env::AppDataDir();
  setup.home_dir = application::Env::HomeDir();
  setup.config_dir = application::Env::RoamingAppData();
  setup.program_path = ProgramPath();
  setup.registry = std::make_shared<RegistryCurrentUserKeys>([registry_logger] {
    return std::shared_ptr<infrastructure::IRegistry>(
        infrastructure::CreatePlatformRegistry(registry_logger));
  });
  setup.open_streams = std::move(open_streams);
  return setup;
}

std::shared_ptr<application::NativeMessageService> WindowsComposition::NewNativeMessageService() {
  return std::make_shared<application::NativeMessageService>(
      EventServiceSingleton(), Logger(kNativeMessageServiceCategory),
      NativeMessageSetup(options_.OpenStreams,
                         Logger(infrastructure::kPlatformRegistrationCategory)));
}

std::shared_ptr<void> WindowsComposition::Get(std::type_index type) {
  if (type == typeid(IEventService)) return EventServiceSingleton();
  if (type == typeid(IRepo)) return RepoSingleton();
  if (type == typeid(TypedLogger<QuillbendApp>)) {
    return std::make_shared<TypedLogger<QuillbendApp>>(Logger(kQuillbendAppCategory));
  }
  if (type == typeid(ILaunchesUrls)) {
    // The launcher only starts browsers: its browser service gets no registry or writer, so a
    // clicked link never reads the registry store.
    infrastructure::BrowserService::Collaborators launching;
    launching.Logger = Logger(kBrowserServiceCategory);
    // Links are routed by the rule snapshot beside the database; the repository is made (and
    // the database opened) only when the snapshot must be rebuilt. The composition outlives
    // the launchers it hands out.
    std::shared_ptr<application::IRuleSetSource> rules =
        std::make_shared<infrastructure::RuleSetSnapshot>(
            infrastructure::DbConfig().Path(), [this] { return RepoSingleton(); },
            Logger(kUrlLauncherCategory));
    if (options_.SyncBeforeFirstLink) {
      rules = std::make_shared<application::FirstLinkRuleSource>(
          std::move(rules),
          [this] {
            // A rule set read from the snapshot file has not opened the database; the sync
            // works on it as the window's does, once it is open.
            RepoSingleton()->Initialized().get();
            return std::static_pointer_cast<ISyncsSystem>(Get(typeid(ISyncsSystem)));
          },
          Logger(kUrlLauncherCategory));
    }
    auto launcher = std::make_shared<application::UrlLauncher>(
        nullptr, NewNotifyService(),
        std::make_shared<infrastructure::BrowserService>(std::move(launching)),
        std::shared_ptr<application::IDesktopService>(MakeDesktopService()),
        EventServiceSingleton(), Logger(kUrlLauncherCategory), application::RegexCache::Shared(),
        std::move(rules));
    launcher->Init();
    return std::shared_ptr<ILaunchesUrls>(launcher);
  }
  if (type == typeid(INativeMessageService)) {
    return std::shared_ptr<INativeMessageService>(NewNativeMessageService());
  }
  if (type == typeid(ISyncsSystem)) {
    // The setting keeps no reference to the bus beyond its construction.
    auto last_asked = std::make_shared<application::LastAskedToBeDefaultBrowser>(
        RepoSingleton(), *EventServiceSingleton(), std::make_shared<application::SystemTime>());
    return std::shared_ptr<ISyncsSystem>(std::make_shared<application::SystemSyncService>(
        NewBrowserService(), NewBrowserService(), NewNativeMessageService(), std::move(last_asked),
        RepoSingleton()));
  }
  if (type == typeid(application::AutoUpdateConfig)) {
    // The setting keeps no reference to the bus beyond its construction.
    return std::make_shared<application::AutoUpdateConfig>(RepoSingleton(),
                                                           *EventServiceSingleton());
  }
  if (auto extra = options_.ExtraRoots.find(type); extra != options_.ExtraRoots.end()) {
    return extra->second(*this);
  }
  throw std::logic_error("Cannot resolve composition root of type " + TypeName(type) + ".");
}

void WindowsComposition::Dispose() {
  std::vector<std::function<void()>> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(disposals_);
    disposals_.reserve(1);
    logger_factory_.store(nullptr);
    event_service_.store(nullptr);
    repo_.store(nullptr);
  }
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
    }
  }
}

}  // namespace quillbend::host
