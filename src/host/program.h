// The program's entry: runs the chosen mode and turns an error that ends it into a logged
// failure and a non-zero exit status.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ui_runtime.h"
#include "infrastructure/i_resolver.h"

namespace quillbend::host {

class Program {
 public:
  // `args` without the program's own name. `platform_resolver` defaults to the program's
  // composition, which syncs with the system before the first link when no browser is stored;
  // `ui` is the window program's UI toolkit. Returns the process's exit status;
  // never throws.
  static int Main(const std::vector<std::string>& args,
                  std::shared_ptr<infrastructure::IResolver> platform_resolver = nullptr,
                  std::shared_ptr<IUiRuntime> ui = nullptr);
};

}  // namespace quillbend::host
