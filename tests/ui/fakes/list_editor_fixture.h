// A list editor's world in the ui tests: the GUI thread registered as Threads::Main, a real
// event bus, and the real SQLite repository over a new database in a temporary data folder,
// behind a forwarding repository whose switches make removals and filter inserts fail.
//
// Start() opens the database from another thread while the GUI thread spins, as the window's
// start-up does, so a view model wired before it receives DbEvent::Ready directly and loads.
// Seed() writes rows through a second repository on its own bus ("another process"), so the
// view models see nothing until they load.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "application/services/event_service.h"
#include "fakes/storage_fakes.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"
#include "ui/fakes/ui_storage.h"

namespace quillbend::fakes {

class ListEditorFixture : public ::testing::Test {
 protected:
  ListEditorFixture() { UseGuiThreadAsMain(); }

  void Start() {
    std::thread init([this] { repo_->InitAsync(infrastructure::DbConfig().Path()); });
    ASSERT_TRUE(WaitFor([this] {
      return repo_->Initialized().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    init.join();
    repo_->Initialized().get();
  }

  // A repository of its own over the same database file; its events reach nobody here.
  infrastructure::SqliteRepo& Seed() {
    if (!seeder_) {
      seeder_ = std::make_shared<infrastructure::SqliteRepo>(
          std::make_shared<application::EventService>(), logger_);
      seeder_->InitAsync(infrastructure::DbConfig().Path());
      seeder_->Initialized().get();
    }
    return *seeder_;
  }

  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> lines;
    for (const auto& e : logger_->At(application::LogLevel::Error)) {
      lines.push_back(application::RenderTemplate(e.message_template, e.args));
    }
    return lines;
  }

  TempDataDir dir_;
  std::shared_ptr<application::EventService> bus_ = std::make_shared<application::EventService>();
  std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
  std::shared_ptr<infrastructure::SqliteRepo> repo_ =
      std::make_shared<infrastructure::SqliteRepo>(bus_, logger_);
  std::shared_ptr<ForwardingRepo> store_ = std::make_shared<ForwardingRepo>(repo_);
  std::shared_ptr<infrastructure::SqliteRepo> seeder_;
};

}  // namespace quillbend::fakes
