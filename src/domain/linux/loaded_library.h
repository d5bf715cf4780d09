// A C library loaded when first needed instead of at the program's start, so that a run that
// never uses it never pays for loading it. LoadedApi keeps a table of its functions.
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

// The table `Api` of functions of `soname`, loaded and filled by `bind` on the first call (which
// answers whether it found them all) and kept for the process; null when the library or a
// function is missing. Thread-safe.
template <typename Api>
const Api* LoadedApi(const char* soname, bool (*bind)(const LoadedLibrary&, Api&)) {
  static const Api* const loaded = [&]() -> const Api* {
    static const LoadedLibrary library(soname);
    static Api api;
    return library.Loaded() && bind(library, api) ? &api : nullptr;
  }();
  return loaded;
}

}  // namespace quillbend::domain
