// The window's application object: the start-up work's order and its failures, the shutdown
// that waits for AppEvent::Stopped's handlers, the main window and the view locator.
#include "ui/app.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickItem>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <typeindex>

#include "application/env.h"
#include "application/services/event_service.h"
#include "application/services/threads.h"
#include "fakes/fakes.h"
#include "fakes/recording_logger.h"
#include "fakes/sync_fakes.h"
#include "ui/composition/window_roots.h"
#include "ui/fakes/fake_launcher.h"
#include "ui/fakes/ui_storage.h"
#include "ui/view_locator.h"
#include "ui/view_models/view_model_base.h"

Q_IMPORT_QML_PLUGIN(QuillbendPlugin)

namespace quillbend::ui {
namespace {

using application::LogLevel;
using domain::events::AppEvent;
using fakes::WaitFor;
using V = std::vector<std::string>;

// Steps noted from several threads.
class Steps {
 public:
  void Add(std::string step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
  }
  V Get() {
    std::lock_guard lock(mutex_);
    return steps_;
  }

 private:
  std::mutex mutex_;
  V steps_;
};

class StepSync : public application::ISyncsSystem {
 public:
  explicit StepSync(Steps& steps) : steps_(steps) {}
  void Run() override { steps_.Add("sync queued"); }
  void RunAndWait() override {
    steps_.Add("sync");
    if (fail) throw std::runtime_error("Could not install native message handler");
  }
  void SyncWithSystem() override {}
  bool fail = false;

 private:
  Steps& steps_;
};

// The roots App resolves, over doubles.
class TestResolver : public infrastructure::IResolver {
 public:
  TestResolver() {
    fakes::UseGuiThreadAsMain();
    WindowServices services;
    services.Events = bus;
    services.Repo = repo;
    services.Sync = sync;
    services.Launcher = std::make_shared<fakes::ScriptedLauncher>();
    services.BrowserService = std::make_shared<fakes::FakeDefaultBrowser>();
    services.Logger = [this](const char*) { return logger; };
    main_view_model = BuildMainViewModel(services);
  }

  std::shared_ptr<application::EventService> bus = std::make_shared<application::EventService>();
  std::shared_ptr<fakes::FakeRepo> repo = std::make_shared<fakes::FakeRepo>();
  Steps steps;
  std::shared_ptr<StepSync> sync = std::make_shared<StepSync>(steps);
  std::shared_ptr<fakes::RecordingLogger> logger = std::make_shared<fakes::RecordingLogger>();
  std::shared_ptr<MainViewModel> main_view_model;

 protected:
  std::shared_ptr<void> GetRoot(std::type_index type) override {
    if (type == typeid(application::IEventService)) {
      return std::shared_ptr<application::IEventService>(bus);
    }
    if (type == typeid(application::IRepo)) {
      steps.Add("repository");
      return std::shared_ptr<application::IRepo>(repo);
    }
    if (type == typeid(application::ISyncsSystem)) {
      return std::shared_ptr<application::ISyncsSystem>(sync);
    }
    if (type == typeid(application::IMainViewModel)) {
      return std::shared_ptr<application::IMainViewModel>(main_view_model);
    }
    throw std::logic_error("not a root");
  }
};

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    resolver_->bus->Subscribe<AppEvent::Started>([this] { resolver_->steps.Add("started event"); });
  }
  ~AppTest() override {
    // The start-up work refers to the App: it ends first.
    if (app_ && app_->StartupWork().valid()) app_->StartupWork().wait();
    if (app_) app_->StartupSync().wait();
  }

  App& Start() {
    // The App registers the GUI thread itself.
    application::Threads::Main::ResetForTesting();
    app_ = std::make_unique<App>(
        resolver_, [this] { resolver_->steps.Add("started callback"); }, resolver_->logger);
    app_->Initialize();
    app_->OnFrameworkInitializationCompleted();
    return *app_;
  }
  std::vector<std::pair<std::string, std::string>> Errors() const {
    std::vector<std::pair<std::string, std::string>> errors;
    for (const auto& e : resolver_->logger->Entries()) {
      if (e.level == LogLevel::Error) errors.emplace_back(e.text, e.error_text);
    }
    return errors;
  }

  std::shared_ptr<TestResolver> resolver_ = std::make_shared<TestResolver>();
  std::unique_ptr<App> app_;
};

// Given a database that is still opening, the start-up work should wait for it, then start the
// sync, call the started callback and only then publish AppEvent::Started.
TEST_F(AppTest, StartupWorkWaitsForTheDatabaseThenSyncsAndAnnouncesTheStart) {
  std::promise<void> database;
  resolver_->repo->initialized_ = database.get_future().share();

  App& app = Start();

  EXPECT_EQ(app.StartupWork().wait_for(std::chrono::milliseconds(100)),
            std::future_status::timeout);
  EXPECT_EQ(resolver_->steps.Get(), V{"repository"}) << "nothing before the database is ready";
  database.set_value();
  app.StartupWork().wait();
  app.StartupSync().wait();

  V steps = resolver_->steps.Get();
  // The sync runs beside the rest: it only has to come after the database.
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0], "repository");
  V rest(steps.begin() + 1, steps.end());
  std::erase(rest, "sync");
  EXPECT_EQ(rest, (V{"started callback", "started event"}));
  EXPECT_EQ(Errors(), (std::vector<std::pair<std::string, std::string>>{}));
}

// Given a failing step, the start-up work should log it at Error with the failure; the window
// stays. A failed database ends the work; a failed sync does not hold up the rest.
TEST_F(AppTest, StartupFailuresAreLoggedAndTheWindowStays) {
  struct Case {
    const char* name;
    bool fail_database;
    bool fail_sync;
    V steps;
    std::pair<std::string, std::string> error;
  };
  const Case cases[] = {
      {"database",
       true,
       false,
       {"repository"},
       {"The database did not start: unable to open database file",
        "unable to open database file"}},
      {"sync",
       false,
       true,
       {"repository", "sync", "started callback", "started event"},
       {"The system sync failed: Could not install native message handler",
        "Could not install native message handler"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resolver_ = std::make_shared<TestResolver>();
    resolver_->bus->Subscribe<AppEvent::Started>([this] { resolver_->steps.Add("started event"); });
    if (c.fail_database) {
      std::promise<void> failed;
      failed.set_exception(
          std::make_exception_ptr(std::runtime_error("unable to open database file")));
      resolver_->repo->initialized_ = failed.get_future().share();
    }
    resolver_->sync->fail = c.fail_sync;

    App& app = Start();
    app.StartupWork().wait();
    app.StartupSync().wait();

    V steps = resolver_->steps.Get();
    std::sort(steps.begin() + 1, steps.end());
    V expected = c.steps;
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(Errors(), (std::vector<std::pair<std::string, std::string>>{c.error}));
    ASSERT_NE(app.Window(), nullptr);
    EXPECT_NE(app.Window()->Window(), nullptr);
    app_.reset();
  }
}

// Given a slow handler of AppEvent::Stopped, the shutdown should return only after it has run,
// on a thread other than the GUI thread; a failing handler's error reaches the caller.
TEST_F(AppTest, ShutdownWaitsForTheStoppedHandlers) {
  std::atomic<bool> handled{false};
  std::thread::id handler_thread;
  bool fail = false;
  resolver_->bus->Subscribe<AppEvent::Stopped>([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    handler_thread = std::this_thread::get_id();
    handled = true;
    if (fail) throw std::runtime_error("handler failed");
  });
  App& app = Start();

  app.HandleShutdownRequested();
  EXPECT_TRUE(handled);
  EXPECT_NE(handler_thread, std::this_thread::get_id());

  fail = true;
  EXPECT_THROW(app.HandleShutdownRequested(), std::runtime_error);
}

// Given the main window closed while the application runs, the application should quit, also
// when something takes Qt's own quit back before it is delivered: Qt posts a Quit event once the
// last window has closed, and drops it when an event loop is entered on the GUI thread or a
// window is shown meanwhile.
TEST_F(AppTest, ClosingTheMainWindowQuitsTheApplication) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
  };
  const Case cases[] = {
      {"nothing meanwhile", [] {}},
      {"an event loop entered",
       [] {
         QEventLoop nested;
         QTimer::singleShot(0, &nested, &QEventLoop::quit);
         nested.exec();
       }},
      {"a window shown",
       [] {
         QWindow other;
         other.show();
         other.hide();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App& app = Start();
    QQuickWindow* window = app.Window()->Window();
    window->show();
    QTimer::singleShot(0, window, [&] {
      window->close();
      c.meanwhile();
    });
    // A close that is not obeyed ends the loop with status 1.
    QTimer unanswered;
    unanswered.setSingleShot(true);
    QObject::connect(&unanswered, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    unanswered.start(std::chrono::seconds(10));
    EXPECT_EQ(QGuiApplication::exec(), 0);
    app.StartupWork().wait();
    app.StartupSync().wait();
    app_.reset();
  }
}

// Given the window, its size, icon and title should be the program's; the title ends in a blank.
TEST_F(AppTest, MainWindowIsTitledWithTheVersion) {
  App& app = Start();
  QQuickWindow* window = app.Window()->Window();
  EXPECT_EQ(window->width(), 800);
  EXPECT_EQ(window->height(), 450);
  EXPECT_FALSE(window->icon().isNull());
  EXPECT_EQ(window->title().toStdString(),
            "Quillbend | Version " + application::Env::Version() + " ");
  EXPECT_EQ(MainWindow::TitleFor("1.2.3").toStdString(), "Quillbend | Version 1.2.3 ");
  EXPECT_EQ(MainWindow::TitleFor(application::Env::VersionOf("")).toStdString(),
            "Quillbend | Version Unknown Version ");
  EXPECT_EQ(QCoreApplication::applicationName(), "Quillbend");
}

// Given the theme service's switch, the window's requested variant should follow, starting dark.
TEST_F(AppTest, TheApplicationStartsDarkAndItsThemeIsTheOneSwitched) {
  App& app = Start();
  EXPECT_EQ(app.Theme()->RequestedThemeVariant(), ThemeVariant::Dark);
  EXPECT_EQ(CurrentApplicationTheme(), app.Theme());
  QSignalSpy changed(app.Theme().get(), &AppTheme::DarkChanged);
  app.Theme()->SetRequestedThemeVariant(ThemeVariant::Light);
  app.Theme()->SetRequestedThemeVariant(ThemeVariant::Light);
  EXPECT_FALSE(app.Theme()->Dark());
  EXPECT_EQ(changed.count(), 1);
  app_.reset();
  EXPECT_EQ(CurrentApplicationTheme(), nullptr);
}

TEST(ViewLocatorTest, RecognisesViewModelsAndNamesAMissingView) {
  ViewModelBase view_model;
  QObject other;
  EXPECT_TRUE(ViewLocator::Match(&view_model));
  EXPECT_FALSE(ViewLocator::Match(&other));

  QQmlEngine engine;
  ViewLocator locator;
  EXPECT_EQ(locator.Build(nullptr, engine), nullptr);
  std::unique_ptr<QQuickItem> text(locator.Build(&view_model, engine));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->property("text").toString(),
            QString::fromUtf8("View for ViewModelBase wasn\u2019t registered"));

  locator.Register("ViewModelBase", [](QObject*, QQmlEngine&) { return new QQuickItem; });
  std::unique_ptr<QQuickItem> view(locator.Build(&view_model, engine));
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->property("text").isValid());
}

}  // namespace
}  // namespace quillbend::ui
