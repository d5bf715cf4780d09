// The window program. `quillbend` runs it in its own place for a UI start, with the same
// arguments and environment; it runs the whole UI start.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/program.h"
#include "host/stdio_streams.h"

int main(int argc, char** argv) {
  quillbend::host::PrepareStandardStreams();
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = quillbend::host::Program::Main(args);
  // As in `quillbend`: pool work ends with the process, no static object is destroyed under it.
  std::fflush(nullptr);
  std::quick_exit(status);
}
