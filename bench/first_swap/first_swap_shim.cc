// Preloaded (LD_PRELOAD) into a program that draws with GLX: passes every glXSwapBuffers on to
// the real one and, after the first, writes the moment it returned (CLOCK_MONOTONIC, in
// nanoseconds, the clock of std::chrono::steady_clock) to the file that
// $QUILLBEND_FIRST_SWAP_FILE names. The window benchmark reads it, so that the window program
// and the minimal window are timed to their first frame in exactly the same way and without
// asking the X server anything while they start.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

using SwapBuffers = void (*)(void* display, unsigned long drawable);

std::atomic<bool> reported{false};

void Report() {
  if (reported.exchange(true)) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* path = std::getenv("QUILLBEND_FIRST_SWAP_FILE");
  if (!path) return;
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%lld\n",
                                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  // Written whole, then renamed into place, so that a reader never sees half a line.
  char temporary[4096];
  if (std::snprintf(temporary, sizeof temporary, "%s.part", path) >= int{sizeof temporary}) return;
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = write(fd, line, static_cast<std::size_t>(length)) == length;
  close(fd);
  if (written) rename(temporary, path);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(void* display,
                                                                      unsigned long drawable) {
  static const auto real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  if (real) real(display, drawable);
  Report();
}
