#include "ui/theme/theme_service.h"

#include <atomic>
#include <exception>

#include "application/services/threads.h"
#include "domain/events/events.h"

namespace quillbend::ui {

using application::ConfigSetResult;
using application::ThreadPool;
using application::Threads::Main;

// What the pool work needs, kept alive by that work.
struct ThemeService::Core {
  bool ApplyThemeVariant(bool dark) {
    if (closed || !application()) return false;
    if (dark == IsDarkThemeActive()) return false;
    Main::Invoke([&] {
      if (auto app = application()) {
        app->SetRequestedThemeVariant(dark ? ThemeVariant::Dark : ThemeVariant::Light);
      }
    });
    return true;
  }

  bool IsDarkThemeActive() {
    return Main::Invoke<bool>([this] {
      std::shared_ptr<IApplicationTheme> app = application();
      std::optional<ThemeVariant> variant = app ? app->RequestedThemeVariant() : std::nullopt;
      return !variant || *variant == ThemeVariant::Dark;
    });
  }

  std::shared_ptr<application::IConfig<bool>> config;
  ApplicationLookup application;
  std::atomic<bool> closed{false};  // set when the service goes away: queued loads apply nothing
};

ThemeService::ThemeService(application::IEventService& events,
                           std::shared_ptr<application::IConfig<bool>> dark_mode,
                           ApplicationLookup application)
    : core_(std::make_shared<Core>()), dark_mode_(new ConfigValue(dark_mode, this)) {
  core_->config = std::move(dark_mode);
  core_->application = std::move(application);
  // Change notices of the setting arrive on the main thread, where applying runs inline.
  handler_ = core_->config->AddPropertyChanged(
      [core = std::weak_ptr<Core>(core_)](domain::HasProperties&, const std::string&) {
        if (auto c = core.lock()) c->ApplyThemeVariant(c->config->Value());
      });
  // The handler only queues the load: waiting for it here could block the main thread, which
  // the load needs to apply the variant.
  ready_ = events.Subscribe<domain::events::DbEvent::Ready>(
      [core = core_](const domain::events::DbEvent::Ready&) {
        ThreadPool::Post([core] {
          try {
            core->ApplyThemeVariant(core->config->GetAsync());
          } catch (...) {
            // The theme in force stays.
          }
        });
      },
      domain::events::DbEvent::Ready::Instance());
}

ThemeService::~ThemeService() {
  core_->closed = true;
  ready_.Dispose();
  core_->config->RemovePropertyChanged(handler_);
}

std::shared_future<ConfigSetResult> ThemeService::ToggleDarkMode() {
  auto done = std::make_shared<std::promise<ConfigSetResult>>();
  std::shared_future<ConfigSetResult> result = done->get_future().share();
  ThreadPool::Post([core = core_, done] {
    try {
      done->set_value(core->config->SetAsync(!core->IsDarkThemeActive()));
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  return result;
}

bool ThemeService::ApplyThemeVariant(bool dark) { return core_->ApplyThemeVariant(dark); }

bool ThemeService::IsDarkThemeActive() { return core_->IsDarkThemeActive(); }

}  // namespace quillbend::ui
