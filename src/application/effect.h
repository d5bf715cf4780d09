// Guarded calls: run an action and turn any exception into a false or fallback result.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace quillbend::application {

class Effect {
 public:
  // True when `action` returned normally. Otherwise `on_error` (when given) receives the
  // exception and the result is false. An exception thrown by `on_error` reaches the caller.
  static bool Try(const std::function<void()>& action,
                  const std::function<void(std::exception_ptr)>& on_error = nullptr);

  // The function's result, or `fallback` when it throws.
  template <typename T>
  static T Try(const std::function<T()>& function, T fallback) {
    try {
      return function();
    } catch (...) {
      return fallback;
    }
  }
};

// The message of a caught exception ("Unknown exception" for non-standard ones).
std::string DescribeException(const std::exception_ptr& error);

}  // namespace quillbend::application
