// The application's requested theme variant, which the window's Material theme follows: the
// theme service sets it, the window binds Dark.
//
// Lives on the GUI thread; the theme service reaches it there through the main-thread
// dispatcher.
#pragma once

#include <QObject>
#include <optional>

#include "ui/theme/application_theme.h"

namespace quillbend::ui {

class AppTheme : public QObject, public IApplicationTheme {
  Q_OBJECT
  Q_PROPERTY(bool Dark READ Dark NOTIFY DarkChanged)

 public:
  std::optional<ThemeVariant> RequestedThemeVariant() const override { return variant_; }
  void SetRequestedThemeVariant(ThemeVariant variant) override;
  // True unless Light is requested.
  bool Dark() const { return variant_.value_or(ThemeVariant::Dark) == ThemeVariant::Dark; }

 signals:
  void DarkChanged();

 private:
  std::optional<ThemeVariant> variant_;
};

}  // namespace quillbend::ui
