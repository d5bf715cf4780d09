// The window's view models as the composition hands them out. The window reaches their
// properties through its UI toolkit; nothing is called through these interfaces.
#pragma once

namespace quillbend::application {

class IMainViewModel {
 public:
  virtual ~IMainViewModel() = default;
};

class ISettingsViewModel {
 public:
  virtual ~ISettingsViewModel() = default;
};

class IBrowserPrefViewModel {
 public:
  virtual ~IBrowserPrefViewModel() = default;
};

}  // namespace quillbend::application
