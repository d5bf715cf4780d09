// The application object's requested theme variant, as the window's application provides it.
// The window registers its application here when it starts; until then, and in tests that do
// not register one, there is no application object.
#pragma once

#include <memory>
#include <optional>

namespace quillbend::ui {

enum class ThemeVariant { Light, Dark };

class IApplicationTheme {
 public:
  virtual ~IApplicationTheme() = default;
  // Nothing when no variant is requested (the platform's default).
  virtual std::optional<ThemeVariant> RequestedThemeVariant() const = 0;
  virtual void SetRequestedThemeVariant(ThemeVariant variant) = 0;
};

// The registered application object; null when none is registered. Any thread.
std::shared_ptr<IApplicationTheme> CurrentApplicationTheme();
// Registers (or with null, forgets) the application object.
void SetCurrentApplicationTheme(std::shared_ptr<IApplicationTheme> theme);

}  // namespace quillbend::ui
