/*
 * Stores the requested variant and emits DarkChanged only when Dark actually flips.
 */
#include "ui/app_theme.h"

namespace quillbend::ui {

void AppTheme::SetRequestedThemeVariant(ThemeVariant variant) {
  const bool was_dark = Dark();
  variant_ = variant;
  if (Dark() != was_dark) emit DarkChanged();
}

}  // namespace quillbend::ui
