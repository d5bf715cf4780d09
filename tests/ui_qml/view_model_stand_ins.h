// Stand-ins for the view models the views bind, with the same property and command names. A
// test sets their flags from QML and reads `Calls`, the commands run in order. The add and
// cancel commands also flip IsAdding, as the real ones do, so a view can be clicked through.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <QString>
#include <QStringList>

namespace quillbend::fakes {

// The pattern editor of an add form: whether it is open.
class StandInEditor : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool IsEditing MEMBER is_editing_ NOTIFY Changed)

 signals:
  void Changed();

 private:
  bool is_editing_ = false;
};

// A settings value or an add form: one flag that QML reads as Value or IsValid; as an add
// form, also its pattern editor.
class StandInFlag : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Value MEMBER value_ NOTIFY Changed)
  Q_PROPERTY(bool IsValid MEMBER value_ NOTIFY Changed)
  Q_PROPERTY(QObject* Editor READ Editor CONSTANT)

 public:
  QObject* Editor() { return &editor_; }

 signals:
  void Changed();

 private:
  bool value_ = false;
  StandInEditor editor_;
};

class StandInListViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* Items MEMBER items_ CONSTANT)
  Q_PROPERTY(QObject* Selection MEMBER selection_ NOTIFY Changed)
  Q_PROPERTY(int SelectionIndex MEMBER selection_index_ NOTIFY Changed)
  Q_PROPERTY(QObject* ToAdd READ ToAdd CONSTANT)
  Q_PROPERTY(bool IsAdding MEMBER is_adding_ NOTIFY Changed)
  Q_PROPERTY(bool HaveSelection MEMBER have_selection_ NOTIFY Changed)
  Q_PROPERTY(bool SelectionIsFirst MEMBER selection_is_first_ NOTIFY Changed)
  Q_PROPERTY(bool SelectionIsLast MEMBER selection_is_last_ NOTIFY Changed)
  Q_PROPERTY(bool IsSelectionCatchAll MEMBER is_selection_catch_all_ NOTIFY Changed)
  Q_PROPERTY(QStringList Calls MEMBER calls_ NOTIFY Changed)

 public:
  QObject* ToAdd() { return &to_add_; }

  Q_INVOKABLE void HandleBeginAddClicked() { Record("BeginAdd", true); }
  Q_INVOKABLE void HandleCancelAddClicked() { Record("CancelAdd", false); }
  Q_INVOKABLE void HandleConfirmAddClicked() { Record("ConfirmAdd", false); }
  Q_INVOKABLE void HandleDeleteClicked() { Record("Delete", is_adding_); }
  Q_INVOKABLE void HandlePromoteClicked() { Record("Promote", is_adding_); }
  Q_INVOKABLE void HandleDemoteClicked() { Record("Demote", is_adding_); }

 signals:
  void Changed();

 private:
  void Record(const QString& call, bool adding) {
    calls_.append(call);
    is_adding_ = adding;
    emit Changed();
  }

  QObject* items_ = nullptr;
  QObject* selection_ = nullptr;
  int selection_index_ = -1;
  StandInFlag to_add_;
  bool is_adding_ = false;
  bool have_selection_ = false;
  bool selection_is_first_ = false;
  bool selection_is_last_ = false;
  bool is_selection_catch_all_ = false;
  QStringList calls_;
};

class StandInTheme : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* DarkMode READ DarkMode CONSTANT)

 public:
  QObject* DarkMode() { return &dark_mode_; }

 private:
  StandInFlag dark_mode_;
};

// What a stand-in's commands leave behind: `Calls`, the commands run in order.
class StandInCommands : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList Calls MEMBER calls_ NOTIFY Changed)

 signals:
  void Changed();

 protected:
  void Record(const QString& call) {
    calls_.append(call);
    emit Changed();
  }

 private:
  QStringList calls_;
};

class StandInSettingsViewModel : public StandInCommands {
  Q_OBJECT
  Q_PROPERTY(QString NextVersion MEMBER next_version_ NOTIFY Changed)
  Q_PROPERTY(bool IsDefaultBrowser MEMBER is_default_browser_ NOTIFY Changed)
  Q_PROPERTY(bool IsUpdateAvailable MEMBER is_update_available_ NOTIFY Changed)
  Q_PROPERTY(QObject* Theme READ Theme CONSTANT)
  Q_PROPERTY(QObject* AutoUpdate READ AutoUpdate CONSTANT)

 public:
  QObject* Theme() { return &theme_; }
  QObject* AutoUpdate() { return &auto_update_; }

  Q_INVOKABLE void HandleToggleDefaultBrowserClicked() { Record("ToggleDefaultBrowser"); }
  Q_INVOKABLE void HandleToggleAutoUpdateClicked() { Record("ToggleAutoUpdate"); }
  Q_INVOKABLE void HandleToggleDarkModeClicked() { Record("ToggleDarkMode"); }

 private:
  QString next_version_;
  bool is_default_browser_ = false;
  bool is_update_available_ = false;
  StandInTheme theme_;
  StandInFlag auto_update_;
};

// The main view's view model: the test text, the browser it would go to (only its
// CosmeticName is read), the update alert and the four tabs' stand-ins.
class StandInMainViewModel : public StandInCommands {
  Q_OBJECT
  Q_PROPERTY(QString LaunchUrl MEMBER launch_url_ NOTIFY Changed)
  Q_PROPERTY(QVariantMap BrowserToLaunch MEMBER browser_to_launch_ NOTIFY Changed)
  Q_PROPERTY(bool IsUpdateAvailable MEMBER is_update_available_ NOTIFY Changed)
  Q_PROPERTY(QObject* RuleViewModel READ Rules CONSTANT)
  Q_PROPERTY(QObject* BrowserPrefViewModel READ BrowserPrefs CONSTANT)
  Q_PROPERTY(QObject* FilterViewModel READ Filters CONSTANT)
  Q_PROPERTY(QObject* SettingsViewModel READ Settings CONSTANT)

 public:
  QObject* Rules() { return &rules_; }
  QObject* BrowserPrefs() { return &browser_prefs_; }
  QObject* Filters() { return &filters_; }
  QObject* Settings() { return &settings_; }

  Q_INVOKABLE void HandleLaunchClicked() { Record("Launch " + launch_url_); }
  Q_INVOKABLE void HandleRefreshClicked() { Record("Refresh"); }

 private:
  QString launch_url_;
  QVariantMap browser_to_launch_{{"CosmeticName", QString()}};
  bool is_update_available_ = false;
  StandInListViewModel rules_;
  StandInListViewModel browser_prefs_;
  StandInListViewModel filters_;
  StandInSettingsViewModel settings_;
};

}  // namespace quillbend::fakes
