// The one top-level window: 800×450, the program's icon, the main view over the main view
// model as its content, titled "Quillbend | Version <version> " on the main thread. A click
// sequence on it acts once, on the control it began on (ClickSequenceFilter).
//
// Created and used on the GUI thread; SetTitle may be called from any thread once the main
// thread is registered.
#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>
#include <memory>
#include <string>

#include "application/contracts/i_view_models.h"
#include "ui/app_theme.h"

namespace quillbend::ui {

class MainWindow {
 public:
  // Loads the window's markup with the main view model and the theme, then sets the title.
  // Throws std::runtime_error when the markup does not load.
  MainWindow(std::shared_ptr<application::IMainViewModel> view_model,
             std::shared_ptr<AppTheme> theme);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // "Quillbend | Version " + `version` + " ".
  static QString TitleFor(const std::string& version);
  // Sets the title for Env::Version through Threads::Main::Invoke.
  void SetTitle();

  QQuickWindow* Window() const { return window_; }

 private:
  std::shared_ptr<application::IMainViewModel> view_model_;
  std::shared_ptr<AppTheme> theme_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window_ = nullptr;
};

}  // namespace quillbend::ui
