#include "application/effect.h"

#include <exception>

namespace quillbend::application {

bool Effect::Try(const std::function<void()>& action,
                 const std::function<void(std::exception_ptr)>& on_error) {
  std::exception_ptr error;
  try {
    action();
    return true;
  } catch (...) {
    error = std::current_exception();
  }
  // Outside the handler, so that an exception thrown by on_error is not mistaken for the
  // action's and reaches the caller.
  if (on_error) on_error(error);
  return false;
}

std::string DescribeException(const std::exception_ptr& error) {
  if (!error) return "Unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

}  // namespace quillbend::application
