// A user's machine for one test: a temporary home and data folder, a database seeded through
// the real repository, a stub browser (a shell script that appends its arguments to a file and
// fails for links holding "fail"), and the built program run with exactly that environment.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/services/empty_event_service.h"
#include "domain/browser.h"
#include "e2e/linux/program_runner.h"
#include "fakes/temp_dir.h"
#include "host/typed_logger.h"
#include "infrastructure/data/sqlite_repo.h"

namespace quillbend::fakes {

class E2eTest : public ::testing::Test {
 protected:
  E2eTest() {
    std::filesystem::create_directories(Home());
    env_ = {{"HOME", Home().string()},
            {"XDG_DATA_HOME", (root_.path() / "data").string()},
            {"XDG_CONFIG_HOME", (root_.path() / "config").string()},
            // The machine's own browsers and associations stay out of sight: a first link
            // syncs the installed browsers.
            {"XDG_DATA_DIRS", (root_.path() / "system").string()},
            {"XDG_CONFIG_DIRS", (root_.path() / "etc-xdg").string()},
            {"PATH", "/usr/bin:/bin"},
            {"LANG", "C.UTF-8"},
            // No notification server unless a test starts one.
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_.path() / "no-bus").string()}};
    WriteFile(Stub(),
              "#!/bin/sh\n"
              "IFS='|'\n"
              "printf '%s\\n' \"$*\" >> '" +
                  (root_.path() / "launches").string() +
                  "'\n"
                  "case \"$*\" in *fail*) exit 1;; esac\n"
                  "exit 0\n");
    chmod(Stub().c_str(), 0755);
  }

  std::filesystem::path Home() const { return root_.path() / "home"; }
  std::filesystem::path AppData() const { return root_.path() / "data" / "Quillbend"; }
  std::filesystem::path Stub() const { return root_.path() / "stub-browser.sh"; }

  // The repository on the test's database, open and migrated.
  std::shared_ptr<infrastructure::SqliteRepo> Repo() {
    if (!repo_) {
      repo_ = std::make_shared<infrastructure::SqliteRepo>(
          std::make_shared<application::EmptyEventService>(), std::make_shared<host::NullLogger>());
      repo_->InitAsync((AppData() / "app.db").string());
      repo_->Initialized().get();
    }
    return repo_;
  }

  // A browser whose command is the stub, with one profile and one rule sending links that
  // contain `pattern` to that profile.
  domain::BrowserPtr AddStubBrowser(const std::string& name, const std::string& pattern) {
    auto browser =
        std::make_shared<domain::Browser>(name, domain::BrowserType::Chrome, Stub().string());
    EXPECT_TRUE(Repo()->Add(browser));
    auto profile = std::make_shared<domain::Profile>("Profile 1", "Work", browser->Id());
    Repo()->Add(profile);
    auto rule = std::make_shared<domain::Rule>(0, 10, pattern, domain::PatternType::Contains(),
                                               domain::RuleType::Url, browser->Id(), profile->Id());
    EXPECT_TRUE(Repo()->Add(rule));
    return browser;
  }

  RunResult Run(const std::vector<std::string>& args, std::vector<std::string> input = {},
                std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    return RunProgram(QuillbendProgram(), args, env_, std::move(input), pause);
  }

  // Each stub start's arguments.
  std::vector<std::vector<std::string>> StubStarts() const {
    std::vector<std::vector<std::string>> launches;
    std::istringstream lines(ReadFile(root_.path() / "launches"));
    std::string line;
    while (std::getline(lines, line)) {
      std::vector<std::string> args;
      std::size_t start = 0;
      for (;;) {
        std::size_t bar = line.find('|', start);
        args.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      launches.push_back(args);
    }
    return launches;
  }

  // Every log file's text, in name order.
  std::string LogText() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(AppData() / "Logs", ec)) {
      files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& f : files) text += ReadFile(f);
    return text;
  }

  TempDir root_;
  std::map<std::string, std::string> env_;
  std::shared_ptr<infrastructure::SqliteRepo> repo_;
};

}  // namespace quillbend::fakes
