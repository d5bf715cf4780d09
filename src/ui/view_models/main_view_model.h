// The main window's view model: the URL test (the text typed in the box and the browser the
// rules would send it to), the four tabs' view models, and the update alert.
//
// The text is matched as a launch of it would be (cleaned, rewritten by the enabled filters,
// then matched), so the button names the browser that pressing it starts. A match of typed text
// is announced, which selects its rule in the rules tab; a re-match after a rule or filter
// change is not, so that the selection stays on the row the user is editing.
//
// Owned by the GUI thread: its properties change there only. Matches run on the thread pool,
// and event handlers on the publishing thread; they hand their results to the GUI thread. Of
// several matches in flight only the one started last is shown, so the button always names the
// browser of the text in the box under the rules in force. A burst of rule or filter changes
// re-matches the text once or twice, not once per change (see CoalescedLoad).
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_view_models.h"
#include "application/contracts/roles/roles.h"
#include "domain/browser.h"
#include "ui/view_models/view_model_base.h"

namespace quillbend::ui {

class SettingsViewModel;

// What the window shows of a browser.
struct BrowserSummary {
  Q_GADGET
  Q_PROPERTY(QString Id MEMBER Id)
  Q_PROPERTY(QString CosmeticName MEMBER CosmeticName)
  Q_PROPERTY(QString Command MEMBER Command)

 public:
  QString Id;
  QString CosmeticName;
  QString Command;
};

class MainViewModel : public ViewModelBase, public application::IMainViewModel {
  Q_OBJECT
  Q_PROPERTY(QString LaunchUrl READ LaunchUrl WRITE SetLaunchUrl NOTIFY LaunchUrlChanged)
  Q_PROPERTY(quillbend::ui::BrowserSummary BrowserToLaunch READ BrowserToLaunchSummary NOTIFY
                 BrowserToLaunchChanged)
  Q_PROPERTY(bool IsUpdateAvailable READ IsUpdateAvailable NOTIFY IsUpdateAvailableChanged)
  Q_PROPERTY(QObject* SettingsViewModel READ SettingsObject CONSTANT)
  Q_PROPERTY(QObject* BrowserPrefViewModel READ BrowserPrefObject CONSTANT)
  Q_PROPERTY(QObject* RuleViewModel READ RuleObject CONSTANT)
  Q_PROPERTY(QObject* FilterViewModel READ FilterObject CONSTANT)

 public:
  // The tab view models are kept for the view model's life.
  MainViewModel(std::shared_ptr<application::IEventService> events,
                std::shared_ptr<application::ISyncsSystem> sync,
                std::shared_ptr<application::ILaunchesUrls> launcher,
                std::shared_ptr<ui::SettingsViewModel> settings,
                std::shared_ptr<ViewModelBase> browser_prefs, std::shared_ptr<ViewModelBase> rules,
                std::shared_ptr<ViewModelBase> filters);
  ~MainViewModel() override;

  // Subscribes to the update notice and to the rule and filter changes (which re-match the
  // text).
  // Called once, right after construction.
  void WireEvents();

  const QString& LaunchUrl() const { return launch_url_; }
  // A different text starts a match of it.
  void SetLaunchUrl(const QString& value);
  const domain::BrowserPtr& BrowserToLaunch() const { return browser_to_launch_; }
  BrowserSummary BrowserToLaunchSummary() const;
  bool IsUpdateAvailable() const { return is_update_available_; }
  QObject* SettingsObject() const;
  QObject* BrowserPrefObject() const { return browser_prefs_.get(); }
  QObject* RuleObject() const { return rules_.get(); }
  QObject* FilterObject() const { return filters_.get(); }

  // Opens LaunchUrl, exactly as typed, the way a clicked link is opened; returns at once.
  Q_INVOKABLE void HandleLaunchClicked();
  // Starts a rescan of the installed browsers and profiles; returns at once.
  Q_INVOKABLE void HandleRefreshClicked();
  // Starts an announced match of `text`; its browser becomes BrowserToLaunch unless a later
  // match has been started meanwhile. A failed match changes nothing.
  void OnLaunchUrlChanged(const QString& text);

 signals:
  void LaunchUrlChanged();
  void BrowserToLaunchChanged();
  void IsUpdateAvailableChanged();

 private:
  struct Core;

  void SetBrowserToLaunch(domain::BrowserPtr value);
  void SetIsUpdateAvailable(bool value);

  std::shared_ptr<Core> core_;
  std::shared_ptr<ui::SettingsViewModel> settings_;
  std::shared_ptr<ViewModelBase> browser_prefs_;
  std::shared_ptr<ViewModelBase> rules_;
  std::shared_ptr<ViewModelBase> filters_;
  QString launch_url_;
  domain::BrowserPtr browser_to_launch_;
  bool is_update_available_ = false;
};

}  // namespace quillbend::ui

Q_DECLARE_METATYPE(quillbend::ui::BrowserSummary)
