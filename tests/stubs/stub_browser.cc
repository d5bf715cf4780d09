// A stand-in browser for tests. Its behaviour comes from the environment:
//   QUILLBEND_STUB_RECORD  file that receives argv[1..], each followed by a NUL byte; beside it
//                          "<file>.info" receives "pid N", "stdin null|other" and
//                          "stdout null|other", one per line. Both appear whole (written to a
//                          temporary file, then renamed).
//   QUILLBEND_STUB_EXIT    exit code (default 0).
//   QUILLBEND_STUB_HOLD    when "1", stays running (up to a minute) until killed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool IsDevNull(int fd) {
  struct stat target {};
  struct stat null_device {};
  return fstat(fd, &target) == 0 && stat("/dev/null", &null_device) == 0 &&
         target.st_dev == null_device.st_dev && target.st_ino == null_device.st_ino;
}

void WriteWhole(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::rename(temporary.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* record = std::getenv("QUILLBEND_STUB_RECORD"); record != nullptr) {
    std::string args;
    for (int i = 1; i < argc; ++i) {
      args += argv[i];
      args += '\0';
    }
    std::string info = "pid " + std::to_string(getpid()) + "\n";
    info += std::string("stdin ") + (IsDevNull(STDIN_FILENO) ? "null" : "other") + "\n";
    info += std::string("stdout ") + (IsDevNull(STDOUT_FILENO) ? "null" : "other") + "\n";
    WriteWhole(std::string(record) + ".info", info);
    WriteWhole(record, args);
  }
  if (const char* hold = std::getenv("QUILLBEND_STUB_HOLD");
      hold != nullptr && hold == std::string("1")) {
    sleep(60);
  }
  const char* code = std::getenv("QUILLBEND_STUB_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
