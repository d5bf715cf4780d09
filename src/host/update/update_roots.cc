/*
 * Registers a factory that builds the update watch inside a holder along with its bus and
 * notifier.
 */
#include "host/update/update_roots.h"

#include <memory>

#include "host/update/auto_updater.h"

namespace quillbend::host::update {
namespace {

// The watch holds its bus and notifier by reference; they live beside it.
struct Watch {
  // events and notifier are declared before updater, so they are built before it takes references
  // to them and destroyed after it.
  Watch(std::shared_ptr<application::IEventService> e, std::shared_ptr<application::INotifies> n,
        std::shared_ptr<application::ILogger> logger)
      : events(std::move(e)),
        notifier(std::move(n)),
        updater(*events, *notifier, std::move(logger)) {}
  std::shared_ptr<application::IEventService> events;
  std::shared_ptr<application::INotifies> notifier;
  AutoUpdater updater;
};

}  // namespace

void AddUpdateRoots(WindowsComposition::Options& options) {
  options.ExtraRoots[typeid(AutoUpdater)] = [](WindowsComposition& composition) {
    auto watch =
        std::make_shared<Watch>(composition.EventServiceSingleton(), composition.NewNotifyService(),
                                composition.Logger(kAutoUpdaterCategory));
    // The aliasing pointer shares ownership of the whole Watch while pointing at its updater.
    return std::shared_ptr<void>(std::shared_ptr<AutoUpdater>(watch, &watch->updater));
  };
}

}  // namespace quillbend::host::update
