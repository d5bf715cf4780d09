// Sets or unsets environment variables for the object's life and then puts the earlier values
// back, last change first, so that later tests of the process see the environment they started
// with. Not thread-safe, as the environment itself is not.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "domain/windows/wide.h"
#endif

namespace quillbend::fakes {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Nothing (or a null pointer) unsets the variable.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    saved_.emplace_back(name, Get(name));
    Apply(name, value);
  }
  void Set(const std::string& name, const char* value) {
    Set(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  // For a test that reads what a program it starts says: the program's messages untranslated,
  // whatever language the user's desktop speaks (LANGUAGE outranks LC_ALL for messages).
  void UntranslatedMessages() {
    Set("LANGUAGE", nullptr);
    Set("LC_ALL", "C.UTF-8");
  }

 private:
#ifdef _WIN32
  // The wide functions keep UTF-8 text intact and change the process's own environment too,
  // which children and ExpandEnvironmentStrings read.
  static std::optional<std::string> Get(const std::string& name) {
    const wchar_t* old = ::_wgetenv(domain::Wide(name).c_str());
    return old ? std::optional<std::string>(domain::Narrow(old)) : std::nullopt;
  }
  static void Apply(const std::string& name, const std::optional<std::string>& value) {
    ::_wputenv_s(domain::Wide(name).c_str(), value ? domain::Wide(*value).c_str() : L"");
  }
#else
  static std::optional<std::string> Get(const std::string& name) {
    const char* old = ::getenv(name.c_str());
    return old ? std::optional<std::string>(old) : std::nullopt;
  }
  static void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
#endif

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace quillbend::fakes
