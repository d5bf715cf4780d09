#include "host/program.h"

#include <cstdio>
#include <exception>

#include "application/effect.h"
#include "host/quillbend_app.h"
#include "host/windows_composition.h"

namespace quillbend::host {

int Program::Main(const std::vector<std::string>& args,
                  std::shared_ptr<infrastructure::IResolver> platform_resolver,
                  std::shared_ptr<IUiRuntime> ui) {
  std::unique_ptr<QuillbendApp> app;
  try {
    if (!platform_resolver) {
      WindowsComposition::Options options;
      options.SyncBeforeFirstLink = true;
      platform_resolver = std::make_shared<WindowsResolver>(
          std::make_shared<WindowsComposition>(std::move(options)));
    }
    app = std::make_unique<QuillbendApp>(platform_resolver, application::Env::Platform(),
                                         std::move(ui));
    app->InitAsync(args);
    if (app->ShowUi()) return app->RunUi();
    return 0;
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    std::string text = application::DescribeException(error);
    if (app && app->Logger().IsEnabled(application::LogLevel::Error)) {
      app->Logger().LogError(error, "Quillbend stopped on an error");
    } else {
      std::fprintf(stderr, "Quillbend stopped on an error: %s\n", text.c_str());
    }
    return 1;
  }
}

}  // namespace quillbend::host
