// A C library loaded when first needed instead of at the program's start, so that a run that
// never uses it never pays for loading it.
#pragma once

#include <dlfcn.h>

namespace quillbend::domain {

class LoadedLibrary {
 public:
  // Loads `soname` (for example "libsystemd.so.0"); Loaded() tells whether that worked.
  explicit LoadedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
  // Kept until the process ends: its functions may still be running on other threads.
  ~LoadedLibrary() = default;
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }

  // Sets `function` to the library's function `name`; false (and null) when it has none.
  template <typename Function>
  bool Bind(Function*& function, const char* name) const {
    function = handle_ == nullptr ? nullptr : reinterpret_cast<Function*>(dlsym(handle_, name));
    return function != nullptr;
  }

 private:
  void* handle_;
};

}  // namespace quillbend::domain
