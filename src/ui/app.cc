#include "ui/app.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <string>
#include <string_view>

#include "application/contracts/i_repo.h"
#include "application/contracts/i_view_models.h"
#include "application/contracts/roles/roles.h"
#include "application/effect.h"
#include "application/services/threads.h"
#include "domain/events/events.h"
#include "ui/lost_window.h"
#include "ui/qt_main_context.h"

namespace quillbend::ui {

using domain::events::AppEvent;

namespace {

// Closing the main window ends the application. Qt's own quit once the last window has closed
// is a posted Quit event, which a window shown or an event loop entered on the GUI thread
// before its delivery takes back, and which an event-loop locker holds off: the close would be
// lost. This asks for the quit with a queued call that nothing takes back, once a close of the
// window has gone through (a refused one leaves it shown). A child of the window.
class QuitWhenClosed : public QObject {
 public:
  explicit QuitWhenClosed(QWindow* window) : QObject(window) { window->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [window = QPointer<QWindow>(static_cast<QWindow*>(watched))] {
            if (!window || !window->isVisible()) QCoreApplication::quit();
          },
          Qt::QueuedConnection);
    }
    return false;
  }
};

}  // namespace

App::App(std::shared_ptr<infrastructure::IResolver> resolver, std::function<void()> started,
         std::shared_ptr<application::ILogger> logger)
    : resolver_(std::move(resolver)),
      started_(std::move(started)),
      logger_(std::move(logger)),
      theme_(std::make_shared<AppTheme>()),
      startup_sync_(startup_sync_done_.get_future().share()) {}

App::~App() {
  if (CurrentApplicationTheme() == theme_) SetCurrentApplicationTheme(nullptr);
}

void App::Initialize() {
  QCoreApplication::setApplicationName("Quillbend");
  theme_->SetRequestedThemeVariant(ThemeVariant::Dark);
  SetCurrentApplicationTheme(theme_);
}

void App::OnFrameworkInitializationCompleted() {
  RegisterGuiThreadAsMain();
  events_ = resolver_->Get<application::IEventService>();

  auto done = std::make_shared<std::promise<void>>();
  startup_work_ = done->get_future().share();
  application::ThreadPool::Post([this, done] {
    RunStartupWork();
    done->set_value();
  });

  window_ = std::make_unique<MainWindow>(resolver_->Get<application::IMainViewModel>(), theme_);
  new QuitWhenClosed(window_->Window());
  // A window that another program destroyed is gone as a closed one is: the program ends the
  // same way.
  WatchForLostWindow(window_->Window(), [logger = logger_] {
    logger->LogDebug("The main window was destroyed by another program");
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    // Qt's event loop carries no exceptions: the runtime rethrows it once the
    // loop has ended.
    try {
      HandleShutdownRequested();
    } catch (...) {
      shutdown_error_ = std::current_exception();
    }
  });
}

void App::RunStartupWork() {
  // A failure ends the work; it is logged, and the window runs on without it.
  const auto fail = [this](std::string_view what) {
    std::exception_ptr error = std::current_exception();
    logger_->LogError(error, std::string(what) + ": {exception}",
                      application::DescribeException(error));
    startup_sync_done_.set_value();
  };
  std::shared_ptr<application::ISyncsSystem> sync;
  try {
    resolver_->Get<application::IRepo>()->Initialized().get();
  } catch (...) {
    fail("The database did not start");
    return;
  }
  try {
    sync = resolver_->Get<application::ISyncsSystem>();
  } catch (...) {
    fail("The system sync did not start");
    return;
  }
  // The sync runs on beside the rest of the start, and its failure is reported.
  application::ThreadPool::Post([this, sync] {
    try {
      sync->RunAndWait();
      logger_->LogDebug("The system sync is done");
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      logger_->LogError(error, "The system sync failed: {exception}",
                        application::DescribeException(error));
    }
    startup_sync_done_.set_value();
  });
  try {
    if (started_) started_();
    events_->PublishAsync(AppEvent::Started());
    logger_->LogDebug("AppEvent.Started is published");
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    logger_->LogError(error, "The window's start-up work failed: {exception}",
                      application::DescribeException(error));
  }
}

void App::HandleShutdownRequested() {
  auto published = std::make_shared<std::promise<void>>();
  std::future<void> done = published->get_future();
  application::ThreadPool::Post([events = events_, published] {
    try {
      events->PublishAsync(AppEvent::Stopped());
      published->set_value();
    } catch (...) {
      published->set_exception(std::current_exception());
    }
  });
  // A handler of AppEvent::Stopped must not wait for the GUI thread.
  done.get();
  logger_->LogDebug("AppEvent.Stopped is published");
}

}  // namespace quillbend::ui
