// Drives the stand-in browser (tests/stubs/stub_browser.cc) from a test: a temporary folder for
// its record, the environment that tells it how to behave, and readers for what it recorded.
// One StubBrowser per test; it sets process-wide environment variables and restores them.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/scoped_env.h"
#include "fakes/temp_dir.h"

namespace quillbend::fakes {

class StubBrowser {
 public:
  StubBrowser() {
    record_ = dir_.path() / "argv";
    SetEnv("QUILLBEND_STUB_RECORD", record_.string());
    SetEnv("QUILLBEND_STUB_EXIT", "0");
    SetEnv("QUILLBEND_STUB_HOLD", "0");
  }
  ~StubBrowser() {
    if (std::optional<long> pid = Pid(); pid && held_) Kill(*pid);
  }
  StubBrowser(const StubBrowser&) = delete;
  StubBrowser& operator=(const StubBrowser&) = delete;

  // The built stub program.
  static std::string Program() { return QUILLBEND_STUB_BROWSER; }

  void ExitWith(int code) { SetEnv("QUILLBEND_STUB_EXIT", std::to_string(code)); }
  // The stub stays running until killed (the destructor kills it).
  void Hold() {
    held_ = true;
    SetEnv("QUILLBEND_STUB_HOLD", "1");
  }

  const std::filesystem::path& Dir() const { return dir_.path(); }
  bool Started() const { return std::filesystem::exists(record_); }

  // Waits (at most 10 s) until the stub has recorded its start; false when it never did.
  bool WaitForStart() const {
    for (int i = 0; i < 2000 && !Started(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Started();
  }

  // The arguments the stub received after its program name.
  std::vector<std::string> Args() const {
    std::vector<std::string> args;
    std::string current;
    for (char c : ReadFile(record_)) {
      if (c == '\0') {
        args.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    return args;
  }

  // "pid", "stdin" and "stdout" as the stub recorded them.
  std::map<std::string, std::string> Info() const {
    std::map<std::string, std::string> info;
    std::istringstream lines(ReadFile(record_.string() + ".info"));
    std::string key;
    std::string value;
    while (lines >> key >> value) info[key] = value;
    return info;
  }

  std::optional<long> Pid() const {
    auto info = Info();
    if (!info.count("pid")) return std::nullopt;
    return std::stol(info["pid"]);
  }

  // Ends the process `pid` at once.
  static void Kill(long pid) {
#ifdef _WIN32
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
      TerminateProcess(process, 1);
      CloseHandle(process);
    }
#else
    kill(static_cast<pid_t>(pid), SIGKILL);
#endif
  }

  // Set until the StubBrowser goes, then put back.
  void SetEnv(const std::string& name, const std::string& value) { env_.Set(name, value); }

 private:
  TempDir dir_;
  std::filesystem::path record_;
  bool held_ = false;
  ScopedEnv env_;
};

}  // namespace quillbend::fakes
