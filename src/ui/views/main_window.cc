#include "ui/views/main_window.h"

#include <QIcon>
#include <QUrl>
#include <QVariantMap>
#include <stdexcept>

#include "application/env.h"
#include "application/services/threads.h"
#include "ui/views/click_sequence_filter.h"
#include "ui/views/scene_dump.h"

namespace quillbend::ui {

MainWindow::MainWindow(std::shared_ptr<application::IMainViewModel> view_model,
                       std::shared_ptr<AppTheme> theme)
    : view_model_(std::move(view_model)),
      theme_(std::move(theme)),
      engine_(std::make_unique<QQmlApplicationEngine>()) {
  auto* model = dynamic_cast<QObject*>(view_model_.get());
  if (!model) throw std::runtime_error("The main view model is no Qt object");
  // The Quillbend module lies in the program's resources.
  engine_->addImportPath("qrc:/");
  engine_->setInitialProperties(
      QVariantMap{{"viewModel", QVariant::fromValue(model)},
                  {"theme", QVariant::fromValue(static_cast<QObject*>(theme_.get()))}});
  engine_->load(QUrl("qrc:/Quillbend/qml/MainWindow.qml"));
  if (engine_->rootObjects().isEmpty()) throw std::runtime_error("The main window did not load");
  window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
  if (!window_) throw std::runtime_error("The main window's markup is no window");
  window_->setIcon(QIcon(":/Quillbend/assets/logo.png"));
  ClickSequenceFilter::Install(window_);
  SceneDump::InstallFromEnvironment(window_);
  SetTitle();
}

QString MainWindow::TitleFor(const std::string& version) {
  return QString::fromStdString("Quillbend | Version " + version + " ");
}

void MainWindow::SetTitle() {
  application::Threads::Main::Invoke(
      [this] { window_->setTitle(TitleFor(application::Env::Version())); });
}

}  // namespace quillbend::ui
