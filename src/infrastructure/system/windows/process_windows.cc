// Process on Windows: CreateProcessW for a program, ShellExecuteExW for anything else. Only the
// child's three standard handles are inherited, and a console program gets no console window.
// windows.h comes first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "domain/windows/wide.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/process.h"

namespace quillbend::infrastructure {
namespace {

constexpr std::size_t kMaxCommandLine = 32767;

[[noreturn]] void Fail(const std::string& what, DWORD error = GetLastError()) {
  throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle& operator=(HANDLE handle) {
    Close();
    handle_ = handle;
    return *this;
  }
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void Close() {
    if (valid()) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

bool IsProgramFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  DWORD kind = 0;
  return GetBinaryTypeW(path.c_str(), &kind) != 0;
}

// The full path of `name` when it is a program: a path to one, or a name that the system's
// search order finds (".exe" added when the name has no extension).
std::optional<std::wstring> FindProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const std::wstring wide = domain::Wide(name);
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = SearchPathW(nullptr, wide.c_str(), L".exe", static_cast<DWORD>(buffer.size()),
                                buffer.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      std::wstring path(buffer.data(), n);
      if (IsProgramFile(path)) return path;
      return std::nullopt;
    }
    buffer.resize(n + 1);
  }
}

// An inheritable pipe: the read end stays here, the write end goes to the child.
void MakePipe(OwnedHandle& read_end, OwnedHandle& write_end) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) Fail("CreatePipe");
  SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
}

void ReadAll(HANDLE handle, std::string& text) {
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
}

}  // namespace

struct Process::Impl {
  OwnedHandle process;
  DWORD id = 0;
  OwnedHandle output;
  OwnedHandle error;
  bool exited = false;
  int exit_code = -1;

  void StartProgram(const std::wstring& program, const ProcessStartInfo& info) {
    // The program's own name first, quoted so that the child splits it back whole, then the
    // argument text as given.
    std::wstring command_line = domain::Wide(QuoteArgument(domain::Narrow(program)));
    if (!info.Arguments.empty()) command_line += L" " + domain::Wide(info.Arguments);
    // Windows takes at most 32,767 UTF-16 units, the terminating zero included; said here, so
    // that the caller hears the cause and not whatever error the system picks.
    if (command_line.size() >= kMaxCommandLine) {
      throw std::system_error(std::make_error_code(std::errc::argument_list_too_long),
                              "Cannot run '" + domain::Narrow(program) + "'");
    }

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr));
    OwnedHandle null_output(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr));
    if (!null_input.valid() || !null_output.valid()) Fail("CreateFileW NUL");
    OwnedHandle output_write;
    OwnedHandle error_write;
    if (info.RedirectStandardOutput) MakePipe(output, output_write);
    if (info.RedirectStandardError) MakePipe(error, error_write);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input.get();
    startup.StartupInfo.hStdOutput =
        info.RedirectStandardOutput ? output_write.get() : null_output.get();
    startup.StartupInfo.hStdError =
        info.RedirectStandardError ? error_write.get() : null_output.get();

    // Only these handles reach the child, whatever else this process has made inheritable.
    std::vector<HANDLE> inherited{startup.StartupInfo.hStdInput};
    for (HANDLE h : {startup.StartupInfo.hStdOutput, startup.StartupInfo.hStdError}) {
      if (h != inherited.back() && h != inherited.front()) inherited.push_back(h);
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
      Fail("InitializeProcThreadAttributeList");
    }
    DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
    if (info.CreateNoWindow) flags |= CREATE_NO_WINDOW;
    const bool listed = UpdateProcThreadAttribute(
                            attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                            inherited.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION created{};
    const BOOL ok = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                   flags, nullptr, nullptr, &startup.StartupInfo, &created);
    const DWORD error_code = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!ok) Fail("Cannot run '" + domain::Narrow(program) + "'", error_code);
    (void)listed;
    CloseHandle(created.hThread);
    process = created.hProcess;
    id = created.dwProcessId;
  }

  // True when the shell started a process for it (it may hand the item to one that runs).
  bool StartWithShell(const std::string& item, const ProcessStartInfo& info) {
    const std::wstring file = domain::Wide(item);
    const std::wstring parameters = domain::Wide(info.Arguments);
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    execute.lpVerb = L"open";
    execute.lpFile = file.c_str();
    execute.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute)) Fail("No program could open '" + item + "'");
    if (execute.hProcess == nullptr) return false;
    process = execute.hProcess;
    id = GetProcessId(execute.hProcess);
    return true;
  }
};

Process::Process(ProcessStartInfo start_info)
    : start_info_(std::move(start_info)), impl_(std::make_unique<Impl>()) {}

// The handles close; a child still running goes on.
Process::~Process() = default;

bool Process::Start() {
  if (impl_->process.valid()) throw std::logic_error("The process was already started");
  const ProcessStartInfo& info = start_info_;
  if (std::optional<std::wstring> program = FindProgram(info.FileName)) {
    impl_->StartProgram(*program, info);
    return true;
  }
  if (info.UseShellExecute) return impl_->StartWithShell(info.FileName, info);
  Fail("Cannot run '" + info.FileName + "'", ERROR_FILE_NOT_FOUND);
}

long Process::Handle() const {
  if (!impl_->process.valid()) {
    throw std::logic_error("No process is associated with this object");
  }
  return static_cast<long>(impl_->id);
}

void Process::ReadToEnd(std::string& standard_output, std::string& standard_error) {
  // Both at once, so that a child that fills one pipe cannot block on it.
  std::thread errors;
  if (impl_->error.valid()) {
    errors = std::thread([this, &standard_error] { ReadAll(impl_->error.get(), standard_error); });
  }
  if (impl_->output.valid()) ReadAll(impl_->output.get(), standard_output);
  if (errors.joinable()) errors.join();
  impl_->output.Close();
  impl_->error.Close();
}

bool Process::WaitForExit(std::chrono::milliseconds timeout) {
  Handle();
  if (impl_->exited) return true;
  const auto count = timeout.count() < 0 ? 0 : timeout.count();
  const DWORD wait =
      count >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(count);
  if (WaitForSingleObject(impl_->process.get(), wait) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(impl_->process.get(), &code);
  impl_->exit_code = static_cast<int>(code);
  impl_->exited = true;
  return true;
}

void Process::WaitForExit() {
  Handle();
  if (impl_->exited) return;
  WaitForSingleObject(impl_->process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(impl_->process.get(), &code);
  impl_->exit_code = static_cast<int>(code);
  impl_->exited = true;
}

int Process::ExitCode() const {
  if (!impl_->exited) throw std::logic_error("The process has not exited");
  return impl_->exit_code;
}

}  // namespace quillbend::infrastructure
