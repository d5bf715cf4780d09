// For a test program that runs Qt in its own process: made before the application, it keeps the
// program off the user's session. Qt's QML and shader caches (and Mesa's and fontconfig's) go to
// a folder of the run's own, removed at its end, instead of ~/.cache; and no display of the
// session is reachable, so that the offscreen platform draws without the session's X server.
// Tests that need a display start their own.
#pragma once

#include <stdlib.h>

#include "fakes/temp_dir.h"

namespace quillbend::fakes {

class TestSession {
 public:
  TestSession() {
    ::setenv("XDG_CACHE_HOME", (cache_.path() / "cache").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

 private:
  TempDir cache_;
};

}  // namespace quillbend::fakes
