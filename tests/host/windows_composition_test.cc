// The composition root: which roots exist, what each resolution creates, the three singletons
// under concurrency and failure, and disposal.
#include "host/windows_composition.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "application/contracts/i_native_message_service.h"
#include "application/contracts/roles/roles.h"
#include "application/services/config/settings.h"
#include "fakes/fakes.h"
#include "fakes/host_fakes.h"
#include "fakes/latch.h"
#include "host/quillbend_app.h"
#include "host/update/auto_updater.h"
#include "host/update/update_roots.h"

namespace quillbend::ui {
class ThemeService {};
}  // namespace quillbend::ui

namespace quillbend::host {
namespace {

using application::IEventService;
using application::ILaunchesUrls;
using application::INativeMessageService;
using application::IRepo;

class WindowsCompositionTest : public ::testing::Test {
 protected:
  WindowsCompositionTest() {
    WindowsComposition::Options options;
    options.CreateLoggerFactory = [this] {
      ++logger_factories_;
      return std::make_shared<LoggerFactory>();
    };
    options.CreateEventService = [this] {
      ++event_services_;
      return std::shared_ptr<IEventService>(events_);
    };
    options.CreateRepo = [this](std::shared_ptr<IEventService> events,
                                std::shared_ptr<application::ILogger> logger) {
      ++repos_;
      EXPECT_EQ(events, events_);
      EXPECT_NE(logger, nullptr);
      if (fail_next_repo_.exchange(false)) throw std::runtime_error("disk full");
      return std::shared_ptr<IRepo>(std::make_shared<fakes::FakeRepo>());
    };
    composition_ = std::make_shared<WindowsComposition>(std::move(options));
    resolver_ = std::make_shared<WindowsResolver>(composition_);
  }

  std::shared_ptr<fakes::RecordingEventBus> events_ = std::make_shared<fakes::RecordingEventBus>();
  std::atomic<int> logger_factories_{0};
  std::atomic<int> event_services_{0};
  std::atomic<int> repos_{0};
  std::atomic<bool> fail_next_repo_{false};
  std::shared_ptr<WindowsComposition> composition_;
  std::shared_ptr<WindowsResolver> resolver_;
};

TEST_F(WindowsCompositionTest, CreatingTheCompositionCreatesNoService) {
  EXPECT_EQ(logger_factories_ + event_services_ + repos_, 0);
}

TEST_F(WindowsCompositionTest, UnknownRootThrowsAndCreatesNothing) {
  try {
    resolver_->Get<ui::ThemeService>();
    FAIL() << "expected an error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Cannot resolve composition root of type quillbend::ui::ThemeService.");
  }
  EXPECT_EQ(logger_factories_ + event_services_ + repos_, 0);
}

TEST_F(WindowsCompositionTest, NativeMessageServiceNeedsNoRepository) {
  auto host = resolver_->Get<INativeMessageService>();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(logger_factories_, 1);
  EXPECT_EQ(event_services_, 1);
  EXPECT_EQ(repos_, 0);
  EXPECT_NE(resolver_->Get<INativeMessageService>(), host) << "a new host per resolution";
}

TEST_F(WindowsCompositionTest, EachLauncherIsNewAndSubscribedOnce) {
  auto first = resolver_->Get<ILaunchesUrls>();
  auto second = resolver_->Get<ILaunchesUrls>();
  EXPECT_NE(first, second);
  // Each follows the links browsers hand over, and the filter, rule, app and profile changes
  // (after which the window's URL test logs what it logged again), once.
  EXPECT_EQ(events_->SubscriptionsTo<domain::events::LaunchRequestEvent::FromBrowser>(), 2u);
  EXPECT_EQ(events_->SubscriptionsTo<domain::events::FilterEvent::Updated>(), 2u);
  EXPECT_EQ(events_->SubscriptionsTo<domain::events::RuleEvent::Updated>(), 2u);
  EXPECT_EQ(events_->SubscriptionsTo<domain::events::BrowserEvent::Removed>(), 2u);
  EXPECT_EQ(events_->SubscriptionsTo<domain::events::ProfileEvent::Added>(), 2u);
  EXPECT_EQ(events_->Subscriptions(), 26u) << "nothing else";
  // A launcher routes by the rule snapshot: the database opens only when that must be rebuilt.
  EXPECT_EQ(repos_, 0);
  EXPECT_EQ(event_services_, 1);
  EXPECT_EQ(logger_factories_, 1);
}

TEST_F(WindowsCompositionTest, EachSyncIsNewOverTheSharedRepository) {
  auto first = resolver_->Get<application::ISyncsSystem>();
  auto second = resolver_->Get<application::ISyncsSystem>();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(repos_, 1) << "the sync opens the database like every other root";
  EXPECT_EQ(event_services_, 1);
  EXPECT_EQ(logger_factories_, 1);
}

TEST_F(WindowsCompositionTest, SingletonsAreShared) {
  EXPECT_EQ(resolver_->Get<IRepo>(), resolver_->Get<IRepo>());
  EXPECT_EQ(resolver_->Get<IEventService>(), events_);
  EXPECT_NE(resolver_->Get<TypedLogger<QuillbendApp>>(),
            resolver_->Get<TypedLogger<QuillbendApp>>());
  EXPECT_EQ(repos_, 1);
  EXPECT_EQ(event_services_, 1);
  EXPECT_EQ(logger_factories_, 1);
}

TEST_F(WindowsCompositionTest, ConcurrentFirstResolutionsCreateOneRepository) {
  constexpr int kThreads = 8;
  fakes::Latch start(kThreads);
  std::vector<std::shared_ptr<IRepo>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = resolver_->Get<IRepo>();
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& repo : seen) EXPECT_EQ(repo, seen[0]);
  EXPECT_EQ(repos_, 1);
  EXPECT_EQ(event_services_, 1);
  EXPECT_EQ(logger_factories_, 1);
}

TEST_F(WindowsCompositionTest, FailedSingletonIsTriedAgain) {
  fail_next_repo_ = true;
  EXPECT_THROW(resolver_->Get<IRepo>(), std::runtime_error);
  auto repo = resolver_->Get<IRepo>();
  EXPECT_NE(repo, nullptr);
  EXPECT_EQ(resolver_->Get<IRepo>(), repo);
  EXPECT_EQ(repos_, 2);
}

TEST_F(WindowsCompositionTest, DisposeStartsTheSingletonsAfresh) {
  auto repo = resolver_->Get<IRepo>();
  composition_->Dispose();
  auto next = resolver_->Get<IRepo>();
  EXPECT_NE(next, repo);
  EXPECT_EQ(repos_, 2);
  EXPECT_EQ(logger_factories_, 2);
  EXPECT_EQ(event_services_, 2);
}

TEST(WindowsCompositionDisposeTest, DisposesTheLoggerFactory) {
  auto factory = std::make_shared<LoggerFactory>();
  auto provider_logger = std::make_shared<spdlog::logger>("test");
  factory->AddProvider(std::make_shared<LogProvider>(
      application::LogLevel::Information,
      std::vector<std::pair<std::string, application::LogLevel>>{}, provider_logger));
  WindowsComposition::Options options;
  options.CreateLoggerFactory = [factory] { return factory; };
  WindowsComposition composition(std::move(options));
  auto before = std::static_pointer_cast<TypedLogger<QuillbendApp>>(
      composition.Get(typeid(TypedLogger<QuillbendApp>)));
  EXPECT_TRUE(before->IsEnabled(application::LogLevel::Information));
  composition.Dispose();
  EXPECT_FALSE(factory->CreateLogger("x")->IsEnabled(application::LogLevel::Critical));
}

TEST_F(WindowsCompositionTest, EachAutoUpdateSettingIsNewOverTheSingletons) {
  auto first = resolver_->Get<application::AutoUpdateConfig>();
  auto second = resolver_->Get<application::AutoUpdateConfig>();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Key(), "IsAutoUpdateEnabled");
  EXPECT_TRUE(first->Value());
  EXPECT_EQ(repos_, 1);
  EXPECT_EQ(event_services_, 1);
}

TEST_F(WindowsCompositionTest, ExtraRootsAreBuiltFromTheComposition) {
  struct WindowRoot {
    std::shared_ptr<IRepo> repo;
  };
  WindowsComposition::Options options;
  options.CreateRepo = [](std::shared_ptr<IEventService>, std::shared_ptr<application::ILogger>) {
    return std::shared_ptr<IRepo>(std::make_shared<fakes::FakeRepo>());
  };
  options.CreateLoggerFactory = [] { return std::make_shared<LoggerFactory>(); };
  int built = 0;
  options.ExtraRoots[typeid(WindowRoot)] = [&built](WindowsComposition& composition) {
    ++built;
    return std::shared_ptr<void>(
        std::make_shared<WindowRoot>(WindowRoot{composition.RepoSingleton()}));
  };
  auto composition = std::make_shared<WindowsComposition>(std::move(options));
  WindowsResolver resolver(composition);

  auto first = resolver.Get<WindowRoot>();
  auto second = resolver.Get<WindowRoot>();
  EXPECT_EQ(built, 2);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->repo, second->repo);
  EXPECT_EQ(first->repo, resolver.Get<IRepo>());
}

TEST_F(WindowsCompositionTest, UpdateWatchIsARootOnlyWhereItIsAdded) {
  EXPECT_THROW(resolver_->Get<update::AutoUpdater>(), std::logic_error);

  WindowsComposition::Options options;
  options.CreateEventService = [this] { return std::shared_ptr<IEventService>(events_); };
  options.CreateLoggerFactory = [] { return std::make_shared<LoggerFactory>(); };
  update::AddUpdateRoots(options);
  WindowsResolver resolver(std::make_shared<WindowsComposition>(std::move(options)));
  auto first = resolver.Get<update::AutoUpdater>();
  auto second = resolver.Get<update::AutoUpdater>();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace quillbend::host
