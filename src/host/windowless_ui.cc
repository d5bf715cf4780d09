#include "host/windowless_ui.h"

#include <cstdio>

#include "application/contracts/i_repo.h"
#include "application/contracts/roles/roles.h"

namespace quillbend::host {

void WindowlessUi::SetUp(std::shared_ptr<infrastructure::IResolver> resolver,
                         std::function<void()> started,
                         std::shared_ptr<application::ILogger> logger,
                         const std::vector<std::string>&) {
  resolver_ = std::move(resolver);
  logger_ = std::move(logger);
  if (started) started();
}

int WindowlessUi::Run() {
  // Nothing else keeps the process alive, so the sync runs to its end before the process ends.
  resolver_->Get<application::IRepo>()->Initialized().get();
  resolver_->Get<application::ISyncsSystem>()->RunAndWait();
  if (logger_) logger_->LogWarning(kNoWindowMessage);
  std::fprintf(stderr, "Quillbend: %s\n", kNoWindowMessage);
  return 1;
}

}  // namespace quillbend::host
