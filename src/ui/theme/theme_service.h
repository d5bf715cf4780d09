// Applies the stored dark-mode setting as the application's requested theme variant: once the
// database is ready, and again on every change of the setting; ToggleDarkMode flips the
// setting.
//
// Owned by the GUI thread (QML reads DarkMode.Value). Its work runs on the thread pool and
// touches the application object only on the main thread, through Threads::Main, which must
// be registered before the first change is applied.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_theme_service.h"
#include "ui/theme/application_theme.h"
#include "ui/theme/config_value.h"

namespace quillbend::ui {

class ThemeService : public QObject, public application::IThemeService {
  Q_OBJECT
  Q_PROPERTY(QObject* DarkMode READ DarkModeValue CONSTANT)

 public:
  using ApplicationLookup = std::function<std::shared_ptr<IApplicationTheme>()>;

  // `dark_mode` is the "IsDarkMode" setting (a DarkModeConfig); `application` finds the
  // application object, by default the registered one.
  ThemeService(application::IEventService& events,
               std::shared_ptr<application::IConfig<bool>> dark_mode,
               ApplicationLookup application = CurrentApplicationTheme);
  ~ThemeService() override;

  application::IConfig<bool>& DarkMode() override { return dark_mode_->Config(); }
  ConfigValue* DarkModeValue() const { return dark_mode_; }
  std::shared_future<application::ConfigSetResult> ToggleDarkMode() override;

  // Requests Dark (true) or Light on the main thread; false when there is no application
  // object or that variant is requested already.
  bool ApplyThemeVariant(bool dark);
  // Whether the application requests Dark; also true without an application object or a
  // requested variant.
  bool IsDarkThemeActive();

 private:
  struct Core;
  std::shared_ptr<Core> core_;
  ConfigValue* dark_mode_;  // a child
  domain::HasProperties::HandlerId handler_;
  application::Subscriber ready_;
};

}  // namespace quillbend::ui
