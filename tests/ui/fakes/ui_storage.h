// What the window's tests share: the GUI thread registered as the main thread, waiting while
// the GUI thread keeps serving its events, and a real repository on a temporary database.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>
#include <stdexcept>

#include "application/services/event_service.h"
#include "application/services/threads.h"
#include "fakes/storage_fakes.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"
#include "ui/qt_main_context.h"

namespace quillbend::fakes {

// Registers the test's (GUI) thread as the main thread unless a main thread is registered.
inline void UseGuiThreadAsMain() {
  try {
    application::Threads::Main::EnsureSet();
    return;
  } catch (const std::logic_error&) {
  }
  ASSERT_TRUE(ui::RegisterGuiThreadAsMain());
}

// The first argument of each signal a spy caught: the property names of PropertyChanging or
// PropertyChanged, in order.
inline QStringList SpyNames(const QSignalSpy& spy) {
  QStringList names;
  for (const auto& args : spy) names << args.at(0).toString();
  return names;
}

// Serves the GUI thread's events until `done` holds; false after ten seconds without.
inline bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10'000); }

// Work on other threads may need the GUI thread (the settings' change notices), so the
// database opens on the pool while this thread keeps serving events.
class TempRepo {
 public:
  TempRepo() {
    UseGuiThreadAsMain();
    Open();
  }

  TempDataDir dir;
  std::shared_ptr<application::EventService> bus;
  std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
  std::shared_ptr<infrastructure::SqliteRepo> repo;

 private:
  void Open() {
    bus = std::make_shared<application::EventService>();
    repo = std::make_shared<infrastructure::SqliteRepo>(bus, logger);
    repo->StartInit(infrastructure::DbConfig().Path());
    std::shared_future<void> ready = repo->Initialized();
    ASSERT_TRUE(WaitFor(
        [&] { return ready.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ready.get();
  }
};

}  // namespace quillbend::fakes
