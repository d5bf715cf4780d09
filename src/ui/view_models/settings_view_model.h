// The settings tab: whether the program is the registered browser (checked at once, then every
// CheckPeriod, and every FastCheckPeriod for FastCheckSpan after each click of the registration
// switch), the dark-mode and automatic-update switches, and the update notice.
//
// Owned by the GUI thread: its properties change there only. Checks and toggles run on the
// thread pool, the timer on the scheduler's thread; they hand their results to the GUI thread.
#pragma once

#include <QString>
#include <chrono>
#include <future>
#include <memory>

#include "application/contracts/i_config.h"
#include "application/contracts/i_event_service.h"
#include "application/contracts/i_view_models.h"
#include "application/contracts/roles/roles.h"
#include "ui/theme/config_value.h"
#include "ui/theme/theme_service.h"
#include "ui/timing/scheduler.h"
#include "ui/view_models/view_model_base.h"

namespace quillbend::ui {

// The clock and the periods of the registration checks.
struct CheckTiming {
  std::shared_ptr<IScheduler> Scheduler;  // null: the system's
  Duration CheckPeriod = std::chrono::seconds(10);
  Duration FastCheckPeriod = std::chrono::seconds(1);
  Duration FastCheckSpan = std::chrono::seconds(30);
};

class SettingsViewModel : public ViewModelBase, public application::ISettingsViewModel {
  Q_OBJECT
  Q_PROPERTY(QString NextVersion READ NextVersion NOTIFY NextVersionChanged)
  Q_PROPERTY(bool IsDefaultBrowser READ IsDefaultBrowser NOTIFY IsDefaultBrowserChanged)
  Q_PROPERTY(bool IsUpdateAvailable READ IsUpdateAvailable NOTIFY IsUpdateAvailableChanged)
  Q_PROPERTY(QObject* Theme READ Theme CONSTANT)
  Q_PROPERTY(QObject* AutoUpdate READ AutoUpdate CONSTANT)

 public:
  // `auto_update` is the "IsAutoUpdateEnabled" setting (an AutoUpdateConfig). Starts the
  // first check at once.
  SettingsViewModel(application::IEventService& events,
                    std::shared_ptr<application::ISetsDefaultBrowser> browser_service,
                    std::shared_ptr<ThemeService> theme,
                    std::shared_ptr<application::IConfig<bool>> auto_update,
                    CheckTiming timing = {});
  ~SettingsViewModel() override;

  const QString& NextVersion() const { return next_version_; }
  bool IsDefaultBrowser() const { return is_default_browser_; }
  bool IsUpdateAvailable() const { return is_update_available_; }
  ThemeService* Theme() const { return theme_.get(); }
  ConfigValue* AutoUpdate() const { return auto_update_; }
  Duration CheckPeriod() const;
  Duration FastCheckPeriod() const;

  // Asks the browser service on the thread pool; IsDefaultBrowser follows the answer. The
  // future gives the answer or the service's error.
  std::shared_future<bool> CheckDefaultBrowser();
  // Checks every FastCheckPeriod, starting at once, for FastCheckSpan from now, then every
  // CheckPeriod again; a later call starts the span anew.
  void CheckMoreOften();

  // Registers or unregisters the program, then checks more often; a failed toggle starts no
  // faster checks.
  Q_INVOKABLE void HandleToggleDefaultBrowserClicked();
  // Stores the negation of the automatic-update setting's cached value.
  Q_INVOKABLE void HandleToggleAutoUpdateClicked();
  Q_INVOKABLE void HandleToggleDarkModeClicked();

 signals:
  void NextVersionChanged();
  void IsDefaultBrowserChanged();
  void IsUpdateAvailableChanged();

 private:
  struct Core;

  void SetNextVersion(const QString& value);
  void SetIsDefaultBrowser(bool value);
  void SetIsUpdateAvailable(bool value);

  std::shared_ptr<Core> core_;
  std::shared_ptr<ThemeService> theme_;
  ConfigValue* auto_update_;  // a child
  QString next_version_;
  bool is_default_browser_ = false;
  bool is_update_available_ = false;
  application::Subscriber update_available_;
};

}  // namespace quillbend::ui
