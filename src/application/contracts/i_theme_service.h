// The window's theme switch: the stored dark-mode setting and a flip of it. The theme itself
// follows the setting.
#pragma once

#include <future>

#include "application/contracts/i_config.h"

namespace quillbend::application {

class IThemeService {
 public:
  virtual ~IThemeService() = default;
  // The "IsDarkMode" setting the theme follows.
  virtual IConfig<bool>& DarkMode() = 0;
  // Stores the negation of the theme in force, on the thread pool; the future gives the
  // write's result or its error.
  virtual std::shared_future<ConfigSetResult> ToggleDarkMode() = 0;
};

}  // namespace quillbend::application
