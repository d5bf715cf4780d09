// A whole `quillbend <url>` run (1,000 stored rules, 20 filters, a browser that exits at once)
// against a bare process start of the same kind, and native-messaging round trips per second
// through the real program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include <benchmark/benchmark.h>

#include "application/services/empty_event_service.h"
#include "build_config.h"
#include "domain/browser.h"
#include "e2e/linux/program_runner.h"
#include "fakes/temp_dir.h"
#include "host/typed_logger.h"
#include "infrastructure/data/sqlite_repo.h"

extern char** environ;

namespace {

using namespace quillbend;

constexpr char kBrowser[] = "/bin/true";
constexpr int kRules = 1000;
constexpr int kFilters = 20;
const std::string kUrl = "https://target.example/page?id=42";

// A data folder holding the stored rules and filters; the matching rule is the catch-all at the
// lowest priority, so every rule is tried.
class Machine {
 public:
  Machine() {
    env_ = {{"HOME", (dir_.path() / "home").string()},
            {"XDG_DATA_HOME", (dir_.path() / "data").string()},
            {"PATH", "/usr/bin:/bin"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_.path() / "no-bus").string()}};
    auto repo = std::make_shared<infrastructure::SqliteRepo>(
        std::make_shared<application::EmptyEventService>(), std::make_shared<host::NullLogger>());
    repo->InitAsync((dir_.path() / "data" / "Quillbend" / "app.db").string());
    repo->Initialized().get();
    auto browser = std::make_shared<domain::Browser>("True", domain::BrowserType::Custom, kBrowser);
    repo->Add(browser);
    for (int i = 0; i < kRules - 1; ++i) {
      repo->Add(std::make_shared<domain::Rule>(
          0, kRules - i, "site" + std::to_string(i) + ".example/*", domain::PatternType::Glob(),
          domain::RuleType::Url, browser->Id(), std::nullopt));
    }
    repo->Add(domain::Rule::CatchAll(*browser));
    for (int i = 0; i < kFilters; ++i) {
      repo->Add(std::make_shared<domain::Filter>(
          0, i, true, "filter " + std::to_string(i),
          "^https://wrap" + std::to_string(i) + R"(\.example/\?u=(.*)$)",
          domain::PatternType::Regex(), "unescape($1)"));
    }
  }
  const std::map<std::string, std::string>& env() const { return env_; }

 private:
  fakes::TempDir dir_;
  std::map<std::string, std::string> env_;
};

void BM_BareProcessStart(benchmark::State& state) {
  char* argv[] = {const_cast<char*>(kBrowser), nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, kBrowser, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BM_BareProcessStart)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QuillbendUrlRun(benchmark::State& state) {
  Machine machine;
  const std::string program = fakes::QuillbendProgram();
  for (auto _ : state) {
    auto result = fakes::RunProgram(program, {kUrl}, machine.env());
    if (result.status != 0) {
      state.SkipWithError(("quillbend failed: " + result.err).c_str());
      break;
    }
  }
}
BENCHMARK(BM_QuillbendUrlRun)->UseRealTime()->Unit(benchmark::kMillisecond);

// Writes `data` whole; false when the pipe broke.
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadExactly(int fd, std::size_t size) {
  char buffer[4096];
  while (size > 0) {
    ssize_t n = read(fd, buffer, std::min(size, sizeof buffer));
    if (n <= 0) return false;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void BM_NativeMessagingRoundTrip(benchmark::State& state) {
  Machine machine;
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    state.SkipWithError("pipe failed");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = fakes::QuillbendProgram();
  std::string origin = std::string("chrome-extension://") + build::kChromeExtensionId + "/";
  char* argv[] = {program.data(), origin.data(), nullptr};
  std::vector<std::string> env_text;
  for (const auto& [k, v] : machine.env()) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (spawned != 0) {
    state.SkipWithError("posix_spawn failed");
    return;
  }

  const std::string body = "{\"Url\":\"" + kUrl + "\"}";
  std::string frame(4, '\0');
  auto length = static_cast<std::int32_t>(body.size());
  std::memcpy(frame.data(), &length, 4);
  frame += body;
  const std::size_t reply_size = 4 + std::string("{\"Ok\":true,\"Url\":\"" + kUrl + "\"}").size();
  for (auto _ : state) {
    if (!WriteAll(in[1], frame) || !ReadExactly(out[0], reply_size)) {
      state.SkipWithError("the conversation broke off");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  close(in[1]);
  close(out[0]);
  waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_NativeMessagingRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
