// A stand-in browser for tests. Its behaviour comes from the environment:
//   QUILLBEND_STUB_RECORD  file that receives argv[1..], each followed by a NUL byte; beside it
//                          "<file>.info" receives "pid N", "stdin null|other" and
//                          "stdout null|other", one per line. Both appear whole (written to a
//                          temporary file, then renamed).
//   QUILLBEND_STUB_EXIT    exit code (default 0).
//   QUILLBEND_STUB_HOLD    when "1", stays running (up to a minute) until killed.
//   QUILLBEND_STUB_INSTANCE  a folder: the stub then acts as a browser that keeps one running
//                          instance there. A start that finds none becomes it: it writes its pid
//                          to "<folder>/pid", takes QUILLBEND_STUB_STARTUP_MS (default 500) to
//                          come up, appends its link (the last argument) and a line break to
//                          "<folder>/links", and runs on (up to a minute) until killed. A start
//                          while it comes up loses its link; a start once it is up hands its
//                          link over (appended to "links" after the others) and exits 0.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifdef _WIN32
// The NUL device is a character device that is not a console.
bool IsNullDevice(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR && !GetConsoleMode(handle, &mode);
}
constexpr char kNullDevice[] = "NUL";
bool StdinIsNull() { return IsNullDevice(STD_INPUT_HANDLE); }
bool StdoutIsNull() { return IsNullDevice(STD_OUTPUT_HANDLE); }
long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}
#else
bool IsDevNull(int fd) {
  struct stat target {};
  struct stat null_device {};
  return fstat(fd, &target) == 0 && stat("/dev/null", &null_device) == 0 &&
         target.st_dev == null_device.st_dev && target.st_ino == null_device.st_ino;
}
constexpr char kNullDevice[] = "/dev/null";
bool StdinIsNull() { return IsDevNull(STDIN_FILENO); }
bool StdoutIsNull() { return IsDevNull(STDOUT_FILENO); }
long ProcessId() { return static_cast<long>(getpid()); }
#endif

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void WriteWhole(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(PathOf(temporary), std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::error_code error;
  std::filesystem::rename(PathOf(temporary), PathOf(path), error);
}

std::string Variable(const char* name) {
#ifdef _WIN32
  std::wstring wide(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wide.c_str());
  return value != nullptr ? Utf8(value) : std::string();
#else
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
#endif
}

void AppendLine(const std::string& file, const std::string& line) {
  std::ofstream out(PathOf(file), std::ios::binary | std::ios::app);
  out << line << '\n';
}

int RunAsInstance(const std::string& folder, const std::string& link) {
  if (!std::filesystem::create_directory(PathOf(folder + "/running"))) {
    if (std::filesystem::exists(PathOf(folder + "/up"))) AppendLine(folder + "/links", link);
    return 0;
  }
  WriteWhole(folder + "/pid", std::to_string(ProcessId()));
  // Detached from its starter's output, as a browser that stays open is.
  std::FILE* detached = std::freopen(kNullDevice, "w", stderr);
  (void)detached;
  const std::string startup = Variable("QUILLBEND_STUB_STARTUP_MS");
  std::this_thread::sleep_for(
      std::chrono::milliseconds(startup.empty() ? 500 : std::atoi(startup.c_str())));
  AppendLine(folder + "/links", link);
  WriteWhole(folder + "/up", "");
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 0;
}

int Run(const std::vector<std::string>& argv) {
  if (const std::string folder = Variable("QUILLBEND_STUB_INSTANCE"); !folder.empty()) {
    return RunAsInstance(folder, argv.size() > 1 ? argv.back() : "");
  }
  if (const std::string record = Variable("QUILLBEND_STUB_RECORD"); !record.empty()) {
    std::string args;
    for (std::size_t i = 1; i < argv.size(); ++i) {
      args += argv[i];
      args += '\0';
    }
    std::string info = "pid " + std::to_string(ProcessId()) + "\n";
    info += std::string("stdin ") + (StdinIsNull() ? "null" : "other") + "\n";
    info += std::string("stdout ") + (StdoutIsNull() ? "null" : "other") + "\n";
    WriteWhole(record + ".info", info);
    WriteWhole(record, args);
  }
  if (Variable("QUILLBEND_STUB_HOLD") == "1") std::this_thread::sleep_for(std::chrono::seconds(60));
  const std::string code = Variable("QUILLBEND_STUB_EXIT");
  return code.empty() ? 0 : std::atoi(code.c_str());
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i]));
  return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv, argv + argc)); }
#endif
