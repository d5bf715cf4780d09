// The built program against its database: every clicked link is a process of its own, and
// several may start on one new data folder at once; a link is routed by the stored rules.
#include <SQLiteCpp/Database.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "application/services/event_service.h"
#include "e2e/linux/program_runner.h"
#include "fakes/scoped_env.h"
#include "fakes/storage_fakes.h"
#include "fakes/stub_browser.h"
#include "infrastructure/data/sqlite_repo.h"
#include "infrastructure/db_config.h"

extern char** environ;

namespace quillbend {
namespace {

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

int ExitCode(pid_t pid) {
  // waitpid(-1) would wait for any child at all.
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Logs(const std::filesystem::path& data_dir) {
  std::string all;
  const auto folder = data_dir / "Quillbend" / "Logs";
  if (!std::filesystem::exists(folder)) return all;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

class NullLogger : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel) const override { return false; }
  void Write(application::LogLevel, std::string_view, const std::vector<std::string>&) override {}
};

TEST(StorageE2eTest, ManyLinkProcessesStartingOnOneNewDataFolderAllSucceed) {
  fakes::TempDataDir dir;
  // With nothing stored the links sync the installed browsers first: the machine's own stay
  // out of sight.
  fakes::ScopedEnv env;
  env.Set("HOME", (dir.Path() / "home").string());
  env.Set("XDG_DATA_DIRS", (dir.Path() / "system").string());
  env.Set("XDG_CONFIG_DIRS", (dir.Path() / "etc-xdg").string());
  constexpr int kLinks = 16;
  std::vector<pid_t> pids;
  for (int i = 0; i < kLinks; ++i) {
    pids.push_back(Spawn({fakes::QuillbendProgram(), "https://example.com/" + std::to_string(i)}));
    ASSERT_GT(pids.back(), 0);
  }
  for (const pid_t pid : pids) EXPECT_EQ(ExitCode(pid), 0) << "process " << pid;

  SQLite::Database db(infrastructure::DbConfig().Path(), SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet(R"(SELECT group_concat("Id") FROM "Migration")").getString(), "0,1");
  const std::string logs = Logs(dir.Path());
  EXPECT_THAT(logs, ::testing::Not(::testing::HasSubstr("Failed to initialize database")));
  EXPECT_THAT(logs, ::testing::Not(::testing::HasSubstr("[ERR]")));
}

TEST(StorageE2eTest, LinkIsRoutedByTheStoredRules) {
  fakes::TempDataDir dir;
  fakes::StubBrowser stub;
  {
    auto repo = std::make_shared<infrastructure::SqliteRepo>(
        std::make_shared<application::EventService>(), std::make_shared<NullLogger>());
    repo->InitAsync(infrastructure::DbConfig().Path());
    repo->Initialized().get();
    auto browser = std::make_shared<domain::Browser>("Stub", domain::BrowserType::Chrome,
                                                     fakes::StubBrowser::Program());
    ASSERT_TRUE(repo->Add(browser));
    auto profile = std::make_shared<domain::Profile>("Profile 1", "Work", browser->Id());
    repo->Add(profile);
    ASSERT_TRUE(repo->Add(
        std::make_shared<domain::Rule>(0, 10, "example.com/docs", domain::PatternType::Contains(),
                                       domain::RuleType::Url, browser->Id(), profile->Id())));
  }

  ASSERT_EQ(ExitCode(Spawn({fakes::QuillbendProgram(), "https://example.com/docs/a"})), 0);

  ASSERT_TRUE(stub.WaitForStart());
  const std::vector<std::string> args = stub.Args();
  EXPECT_THAT(args, ::testing::Contains("--profile-directory=Profile 1"));
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args.back(), "https://example.com/docs/a");
}

}  // namespace
}  // namespace quillbend
