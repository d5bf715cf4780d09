// The window's roots in the program's composition: the main view model with its whole graph
// of tab view models (IMainViewModel) and the update watch (AutoUpdater).
//
// Build them on the GUI thread: the view models belong to the thread that creates them.
#pragma once

#include <functional>
#include <memory>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "host/windows_composition.h"
#include "ui/view_models/main_view_model.h"

namespace quillbend::ui {

// What the main view model's graph is built over.
struct WindowServices {
  std::shared_ptr<application::IEventService> Events;
  std::shared_ptr<application::IRepo> Repo;
  std::shared_ptr<application::ISyncsSystem> Sync;
  std::shared_ptr<application::ILaunchesUrls> Launcher;
  std::shared_ptr<application::ISetsDefaultBrowser> BrowserService;
  // A logger of the given category.
  std::function<std::shared_ptr<application::ILogger>(const char* category)> Logger;
};

// A new main view model over new settings, apps, rules and filters view models (the settings
// over a new theme service and new dark-mode and automatic-update settings); the rules, the
// filters and then the main view model are wired to the bus.
std::shared_ptr<MainViewModel> BuildMainViewModel(const WindowServices& services);

// `options` with the window's roots added.
host::WindowsComposition::Options WithWindowRoots(host::WindowsComposition::Options options = {});

}  // namespace quillbend::ui
