#include <windows.h>

#include <atomic>
#include <string>
#include <system_error>
#include <utility>

#include "host/package/package_platform.h"

namespace quillbend::host::package {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what, const fs::path& path) {
  throw fs::filesystem_error(
      what, path, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

}  // namespace

void CommitFile(const fs::path& staged, const fs::path& target) {
  HANDLE file = CreateFileW(staged.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot open", staged);
  BOOL flushed = FlushFileBuffers(file);
  CloseHandle(file);
  if (!flushed) Fail("cannot flush", staged);
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (MoveFileExW(staged.c_str(), target.c_str(), flags)) return;
  // A running program cannot be replaced, but it can be renamed: move it aside first and put
  // it back when the new file cannot take its place.
  fs::path aside = target;
  aside += ".old-" + UniqueSuffix();
  if (!MoveFileExW(target.c_str(), aside.c_str(), flags)) Fail("cannot move aside", target);
  if (!MoveFileExW(staged.c_str(), target.c_str(), flags)) {
    DWORD error = GetLastError();
    MoveFileExW(aside.c_str(), target.c_str(), flags);
    SetLastError(error);
    Fail("cannot replace", target);
  }
  // The old program stays until nothing runs it any more.
  if (!DeleteFileW(aside.c_str())) {
    MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

FileLock::FileLock(fs::path path) : path_(std::move(path)), handle_(0) {
  // Opened with no sharing, the file admits one holder; it goes when its one handle closes,
  // also when the holder dies.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE;
  int pending_deletes = 0;
  for (;;) {
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      return;
    }
    const DWORD error = GetLastError();
    // Held by another process; or just let go, the file being deleted as its handle closes.
    if (error != ERROR_SHARING_VIOLATION &&
        (error != ERROR_ACCESS_DENIED || ++pending_deletes > 20)) {
      Fail("cannot lock", path_);
    }
    Sleep(error == ERROR_SHARING_VIOLATION ? 20 : 5);
  }
}

FileLock::~FileLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

bool RemoveProgramFile(const fs::path& program) {
  if (DeleteFileW(program.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
    Fail("cannot delete", program);
  }
  // The running program: a command processor deletes it once this process has ended, trying
  // once a second for half a minute, and then the folder when nothing else is left in it. A path
  // that the command line cannot quote for it goes at the next restart of Windows instead.
  const std::wstring file = program.wstring();
  const std::wstring folder = program.parent_path().wstring();
  if (file.find_first_of(L"%\"") == std::wstring::npos) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      const std::wstring cmd = std::wstring(system, length) + L"\\cmd.exe";
      std::wstring command_line = L"cmd.exe /d /q /s /c \"for /l %i in (1,1,30) do if exist \"" +
                                  file + L"\" (ping -n 2 127.0.0.1 >nul & del /f /q \"" + file +
                                  L"\" 2>nul) & rd \"" + folder + L"\" 2>nul\"";
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      if (CreateProcessW(cmd.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                         CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return false;
      }
    }
  }
  if (!MoveFileExW(program.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    Fail("cannot delete", program);
  }
  return false;
}

void RestartProcess(const fs::path& executable, const std::vector<std::string>&) {
  // The new program gets this process's own command line and standard handles; this process
  // waits for it and ends with its exit status, so the caller sees one run. The handles are
  // passed on explicitly: Windows copies them of its own accord to console programs only.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring command_line = GetCommandLineW();
  if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  ExitProcess(status);
}

}  // namespace quillbend::host::package
