#include "ui/qt_ui_runtime.h"

#include <QFont>
#include <QLoggingCategory>
#include <QQuickStyle>
#include <exception>
#include <stdexcept>

#include "host/update/auto_updater.h"
#include "ui/display.h"

namespace quillbend::ui {

QtUiRuntime::QtUiRuntime(int& argc, char** argv) : argc_(argc), argv_(argv) {}

QtUiRuntime::~QtUiRuntime() = default;

std::unique_ptr<QGuiApplication> QtUiRuntime::BuildUiApp(int& argc, char** argv) {
  QQuickStyle::setStyle("Material");
  QLoggingCategory::setFilterRules("*.debug=false\n*.info=false");
  auto gui = std::make_unique<QGuiApplication>(argc, argv);
  QGuiApplication::setFont(QFont("Inter"));
  return gui;
}

void QtUiRuntime::SetUp(std::shared_ptr<infrastructure::IResolver> resolver,
                        std::function<void()> started, std::shared_ptr<application::ILogger> logger,
                        const std::vector<std::string>&) {
  // Qt would abort without a word; the host logs this and ends with status 1.
  if (std::string missing = MissingDisplay(); !missing.empty()) throw std::runtime_error(missing);
  gui_ = BuildUiApp(argc_, argv_);
  app_ = std::make_unique<App>(std::move(resolver), std::move(started), std::move(logger));
  app_->Initialize();
  app_->OnFrameworkInitializationCompleted();
}

int QtUiRuntime::Run() {
  if (!app_) return 0;
  app_->Window()->Window()->show();
  const int status = QGuiApplication::exec();
  if (std::exception_ptr error = app_->ShutdownError()) std::rethrow_exception(error);
  return status;
}

void QtUiRuntime::WatchForUpdates(infrastructure::IResolver& resolver) {
  resolver.Get<host::update::AutoUpdater>()->WatchForUpdates();
}

bool QtUiRuntime::SubscribeActivation(std::function<void()>) { return false; }

}  // namespace quillbend::ui
