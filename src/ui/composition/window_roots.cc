/*
 * Builds the main view model's graph and registers it, together with the update roots, as extra
 * roots of the windows composition. BuildMainViewModel creates the theme service and the settings,
 * browser-preference, rule and filter view models, passes them to the main view model and wires
 * events only after that. WithWindowRoots adds a factory that gathers those services from the
 * composition each time IMainViewModel is resolved.
 */
#include "ui/composition/window_roots.h"

#include "application/contracts/i_view_models.h"
#include "application/services/config/settings.h"
#include "host/update/update_roots.h"
#include "infrastructure/browsers/browser_service.h"
#include "ui/theme/theme_service.h"
#include "ui/view_models/browser_pref_view_model.h"
#include "ui/view_models/filter_view_model.h"
#include "ui/view_models/rule_view_model.h"
#include "ui/view_models/settings_view_model.h"

namespace quillbend::ui {

// These are the logger categories for the rule and filter view models, passed to the services'
// Logger factory.
inline constexpr const char* kRuleViewModelCategory = "Quillbend.Ui.ViewModels.RuleViewModel";
inline constexpr const char* kFilterViewModelCategory = "Quillbend.Ui.ViewModels.FilterViewModel";

std::shared_ptr<MainViewModel> BuildMainViewModel(const WindowServices& s) {
  // Events must be non-null, because it is dereferenced here and the bus is passed by reference to
  // the theme service and both settings objects.
  auto& events = *s.Events;
  auto theme = std::make_shared<ThemeService>(
      events, std::make_shared<application::DarkModeConfig>(s.Repo, events));
  auto settings = std::make_shared<SettingsViewModel>(
      events, s.BrowserService, theme,
      std::make_shared<application::AutoUpdateConfig>(s.Repo, events));
  auto browser_prefs = std::make_shared<BrowserPrefViewModel>(s.Repo, s.Events);
  auto rules = std::make_shared<RuleViewModel>(s.Repo, s.Events, s.Logger(kRuleViewModelCategory));
  auto filters =
      std::make_shared<FilterViewModel>(s.Repo, s.Events, s.Logger(kFilterViewModelCategory));
  // Rules and filters are copied rather than moved because they are wired after construction,
  // while nothing here uses settings and browser_prefs again.
  auto main = std::make_shared<MainViewModel>(s.Events, s.Sync, s.Launcher, std::move(settings),
                                              std::move(browser_prefs), rules, filters);
  // Wiring waits until every view model exists, and the rules and filters are wired before the
  // main view model.
  rules->WireEvents();
  filters->WireEvents();
  main->WireEvents();
  return main;
}

host::WindowsComposition::Options WithWindowRoots(host::WindowsComposition::Options options) {
  // The update roots go in first, and the IMainViewModel entry then overwrites any entry under
  // that key.
  host::update::AddUpdateRoots(options);
  options.ExtraRoots[typeid(application::IMainViewModel)] = [](host::WindowsComposition& c) {
    WindowServices services;
    services.Events = c.EventServiceSingleton();
    services.Repo = c.RepoSingleton();
    services.Sync = std::static_pointer_cast<application::ISyncsSystem>(
        c.Get(typeid(application::ISyncsSystem)));
    services.Launcher = std::static_pointer_cast<application::ILaunchesUrls>(
        c.Get(typeid(application::ILaunchesUrls)));
    services.BrowserService = c.NewBrowserService();
    // The lambda captures the composition by reference. It is called only while BuildMainViewModel
    // runs inside this factory.
    services.Logger = [&c](const char* category) { return c.Logger(category); };
    return std::shared_ptr<void>(
        std::shared_ptr<application::IMainViewModel>(BuildMainViewModel(services)));
  };
  return options;
}

}  // namespace quillbend::ui
