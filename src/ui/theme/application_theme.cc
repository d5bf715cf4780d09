#include "ui/theme/application_theme.h"

#include <atomic>

namespace quillbend::ui {
namespace {

std::atomic<std::shared_ptr<IApplicationTheme>>& Current() {
  static std::atomic<std::shared_ptr<IApplicationTheme>> current;
  return current;
}

}  // namespace

std::shared_ptr<IApplicationTheme> CurrentApplicationTheme() { return Current().load(); }

void SetCurrentApplicationTheme(std::shared_ptr<IApplicationTheme> theme) {
  Current().store(std::move(theme));
}

}  // namespace quillbend::ui
