// The window's application object as the theme service sees it: records every variant it is
// asked for and the thread that asked.
#pragma once

#include <QThread>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/theme/application_theme.h"

namespace quillbend::fakes {

class FakeApplicationTheme : public ui::IApplicationTheme {
 public:
  // The application starts dark.
  explicit FakeApplicationTheme(std::optional<ui::ThemeVariant> requested = ui::ThemeVariant::Dark)
      : requested_(requested) {}

  std::optional<ui::ThemeVariant> RequestedThemeVariant() const override {
    std::lock_guard lock(mutex_);
    return requested_;
  }
  void SetRequestedThemeVariant(ui::ThemeVariant variant) override {
    std::lock_guard lock(mutex_);
    requested_ = variant;
    set_.push_back(variant);
    threads_.push_back(QThread::currentThread());
  }

  std::vector<ui::ThemeVariant> Set() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  std::vector<QThread*> Threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<ui::ThemeVariant> requested_;
  std::vector<ui::ThemeVariant> set_;
  std::vector<QThread*> threads_;
};

}  // namespace quillbend::fakes
