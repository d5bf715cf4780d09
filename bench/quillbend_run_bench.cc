// What a clicked link costs against the floor of starting a browser, in one run:
// - BM_Floor: a small program that starts /bin/true and waits (bench/floor), run the way the
//   desktop runs `quillbend <url>`;
// - BM_QuillbendUrlRun/N: one `quillbend <url>` run with N stored rules (half of them Regex, the
//   rest the other four types), 20 filters and a catch-all rule after them, so every rule is
//   tried and the link goes to /bin/true; the rule snapshot is in place (the first run wrote it);
// - BM_NativeMessagingNoMatch: round trips per second of the extension host with 1,000 rules and
//   links that match none of them;
// - BM_NativeMessagingLaunch vs BM_SpawnTrue: links that start /bin/true through the extension
//   host, against starting /bin/true and waiting for it from here;
// - BM_SnapshotRebuild/N: after a rule change, rebuilding the snapshot of N rules;
// - BM_QuillbendUrlRunAgainstFloor/N: the floor and one `quillbend <url>` run with N rules taking
//   turns, so that both see the same load: the time is the run's, the counters give the floor's
//   (floor_us) and the ratio of the two sums (x_floor).
// The machine is shared: run it more than once (--benchmark_repetitions) and compare medians.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>

#include <benchmark/benchmark.h>

#include "application/services/empty_event_service.h"
#include "build_config.h"
#include "domain/browser.h"
#include "e2e/linux/program_runner.h"
#include "fakes/temp_dir.h"
#include "host/typed_logger.h"
#include "infrastructure/data/rule_set_snapshot.h"
#include "infrastructure/data/sqlite_repo.h"

extern char** environ;

namespace {

using namespace quillbend;

constexpr char kBrowser[] = "/bin/true";
constexpr int kFilters = 20;
const std::string kUrl = "https://target.example/page?id=42";

// The pattern of the i-th generated rule: every other one a Regex, the rest the other types
// in turn (a glob with a '.' needs the engine, one without does not). None matches kUrl.
std::pair<std::string, domain::PatternType> RulePattern(int i) {
  const std::string n = std::to_string(i);
  if (i % 2 == 0) {
    return {"^https?://(www\\.)?site" + n + "\\.example/(docs|wiki)/[0-9]+",
            domain::PatternType::Regex()};
  }
  switch ((i / 2) % 5) {
    case 0:
      return {"https://site" + n + ".example/", domain::PatternType::StartsWith()};
    case 1:
      return {"/page" + n + ".html", domain::PatternType::EndsWith()};
    case 2:
      return {"site" + n + ".example", domain::PatternType::Contains()};
    case 3:
      return {"*site" + n + "-example/*", domain::PatternType::Glob()};
    default:
      return {"*.site" + n + ".example/*", domain::PatternType::Glob()};
  }
}

// A data folder holding `rules` rules and 20 filters, and, when `catch_all`, the catch-all rule
// to /bin/true after them.
class Machine {
 public:
  Machine(int rules, bool catch_all) {
    env_ = {{"HOME", (dir_.path() / "home").string()},
            {"XDG_DATA_HOME", (dir_.path() / "data").string()},
            {"XDG_DATA_DIRS", (dir_.path() / "system").string()},
            {"XDG_CONFIG_DIRS", (dir_.path() / "etc-xdg").string()},
            {"PATH", "/usr/bin:/bin"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_.path() / "no-bus").string()}};
    repo_ = std::make_shared<infrastructure::SqliteRepo>(
        std::make_shared<application::EmptyEventService>(), std::make_shared<host::NullLogger>());
    repo_->InitAsync(DbPath());
    repo_->Initialized().get();
    auto browser = std::make_shared<domain::Browser>("True", domain::BrowserType::Custom, kBrowser);
    repo_->Add(browser);
    for (int i = 0; i < rules; ++i) {
      auto [pattern, type] = RulePattern(i);
      repo_->Add(std::make_shared<domain::Rule>(0, rules - i, pattern, type, domain::RuleType::Url,
                                                browser->Id(), std::nullopt));
    }
    if (catch_all) repo_->Add(domain::Rule::CatchAll(*browser));
    for (int i = 0; i < kFilters; ++i) {
      repo_->Add(std::make_shared<domain::Filter>(
          0, i, true, "filter " + std::to_string(i),
          "^https://wrap" + std::to_string(i) + R"(\.example/\?u=(.*)$)",
          domain::PatternType::Regex(), "unescape($1)"));
    }
  }
  const std::map<std::string, std::string>& env() const { return env_; }
  std::string DbPath() const { return (dir_.path() / "data" / "Quillbend" / "app.db").string(); }
  std::shared_ptr<infrastructure::SqliteRepo> repo() const { return repo_; }

 private:
  fakes::TempDir dir_;
  std::map<std::string, std::string> env_;
  std::shared_ptr<infrastructure::SqliteRepo> repo_;
};

void RunEach(benchmark::State& state, const std::string& program,
             const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  for (auto _ : state) {
    auto result = fakes::RunProgram(program, args, env);
    if (result.status != 0) {
      state.SkipWithError(("run failed: " + result.err).c_str());
      break;
    }
  }
}

void BM_Floor(benchmark::State& state) {
  const std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}};
  RunEach(state, QUILLBEND_BENCH_FLOOR, {}, env);
}
BENCHMARK(BM_Floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_QuillbendUrlRun(benchmark::State& state) {
  Machine machine(static_cast<int>(state.range(0)), /*catch_all=*/true);
  const std::string program = fakes::QuillbendProgram();
  // The first link writes the snapshot; wait until its stamps have settled, as they have for
  // every link but the first after a change.
  fakes::RunProgram(program, {kUrl}, machine.env());
  usleep(20'000);
  fakes::RunProgram(program, {kUrl}, machine.env());
  RunEach(state, program, {kUrl}, machine.env());
}
BENCHMARK(BM_QuillbendUrlRun)
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_QuillbendUrlRunAgainstFloor(benchmark::State& state) {
  Machine machine(static_cast<int>(state.range(0)), /*catch_all=*/true);
  const std::string program = fakes::QuillbendProgram();
  fakes::RunProgram(program, {kUrl}, machine.env());
  usleep(20'000);
  fakes::RunProgram(program, {kUrl}, machine.env());
  const std::map<std::string, std::string> floor_env = {{"PATH", "/usr/bin:/bin"}};
  using Clock = std::chrono::steady_clock;
  Clock::duration floor_total{};
  Clock::duration run_total{};
  for (auto _ : state) {
    const auto start = Clock::now();
    const int floor_status = fakes::RunProgram(QUILLBEND_BENCH_FLOOR, {}, floor_env).status;
    const auto middle = Clock::now();
    const fakes::RunResult run = fakes::RunProgram(program, {kUrl}, machine.env());
    const auto end = Clock::now();
    if (floor_status != 0 || run.status != 0) {
      state.SkipWithError(("run failed: " + run.err).c_str());
      break;
    }
    floor_total += middle - start;
    run_total += end - middle;
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  if (state.iterations() > 0 && floor_total.count() > 0) {
    state.counters["floor_us"] =
        std::chrono::duration<double, std::micro>(floor_total).count() / state.iterations();
    state.counters["x_floor"] =
        std::chrono::duration<double>(run_total) / std::chrono::duration<double>(floor_total);
  }
}
BENCHMARK(BM_QuillbendUrlRunAgainstFloor)
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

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

// One extension conversation over 1,000 rules, a frame per iteration.
void Conversation(benchmark::State& state, bool catch_all) {
  Machine machine(1000, catch_all);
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
  auto envp = fakes::SpawnStrings::Envp(machine.env());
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
  // The first frame builds the snapshot.
  if (!WriteAll(in[1], frame) || !ReadExactly(out[0], reply_size)) state.SkipWithError("no reply");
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

void BM_NativeMessagingNoMatch(benchmark::State& state) { Conversation(state, false); }
BENCHMARK(BM_NativeMessagingNoMatch)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_NativeMessagingLaunch(benchmark::State& state) { Conversation(state, true); }
BENCHMARK(BM_NativeMessagingLaunch)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SpawnTrue(benchmark::State& state) {
  char* argv[] = {const_cast<char*>(kBrowser), nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, kBrowser, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    waitpid(pid, nullptr, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpawnTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A rule's pattern changes (not timed), then the next link's look at the snapshot finds it out
// of date and rebuilds it (timed): the database read, every expression compiled and
// serialised, the candidate index, the file written.
void BM_SnapshotRebuild(benchmark::State& state) {
  Machine machine(static_cast<int>(state.range(0)), /*catch_all=*/true);
  application::RegexCache cache;
  infrastructure::RuleSetSnapshot snapshot(
      machine.DbPath(), [&] { return std::shared_ptr<application::IRepo>(machine.repo()); },
      nullptr, cache);
  snapshot.Current();
  domain::RulePtr changed = machine.repo()->GetRules().front();
  int change = 0;
  for (auto _ : state) {
    state.PauseTiming();
    changed->SetPattern("changed" + std::to_string(++change) + ".example");
    machine.repo()->Update(changed);
    state.ResumeTiming();
    auto set = snapshot.Current();
    if (set->RuleCount() != static_cast<std::size_t>(state.range(0)) + 1) {
      state.SkipWithError("the rebuilt set lost rules");
      break;
    }
  }
}
BENCHMARK(BM_SnapshotRebuild)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
