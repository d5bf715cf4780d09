// quillbend.exe under Windows (or Wine): a GUI program with the logo as its icon; a stand-in
// browser installed in the registry is found by the window mode's sync, then gets the links of
// the URL mode (started with standard handles and without, as a clicked link is) and of native
// messaging; an installed copy applies a waiting release and restarts into it, and uninstalls
// itself. The fixture's
// tests run as a fresh Windows user (a temporary Wine prefix): they need the data folder absent
// at their start, and remove the data folder and their registry entries at their end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "application/env.h"
#include "build_config.h"
#include "domain/utf8_path.h"
#include "domain/windows/wide.h"
#include "fakes/native_frames.h"
#include "fakes/stub_browser.h"
#include "fakes/temp_dir.h"
#include "fakes/windows/logo_icon.h"
#include "host/package/file_digest.h"
#include "host/package/install_layout.h"
#include "host/package/pending_release.h"
#include "host/windowless_ui.h"
#include "infrastructure/registry/i_registry.h"
#include "infrastructure/system/command_line.h"
#include "infrastructure/system/executable_path.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;
using infrastructure::RegistryHive;
using infrastructure::RegistryValue;
using ::testing::ElementsAre;

struct RunResult {
  int status = -1;
  std::string out;
};

// quillbend.exe lies one folder above the test program.
std::wstring Program() {
  fs::path tests = domain::Utf8Path(*infrastructure::ExecutablePath()).parent_path();
  return (tests.parent_path() / "quillbend.exe").wstring();
}

std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& args) {
  std::string command_line = infrastructure::QuoteArgument(domain::Narrow(program));
  for (const std::string& arg : args) command_line += " " + infrastructure::QuoteArgument(arg);
  return domain::Wide(command_line);
}

int WaitForExit(const PROCESS_INFORMATION& process) {
  WaitForSingleObject(process.hProcess, 120000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(code);
}

// Runs `program` with `args` as a browser runs its native-messaging host: standard input and
// output are pipes, the window hidden. Hands it `input` on standard input and collects standard
// output until it ends.
RunResult RunProgramAt(const std::wstring& program, const std::vector<std::string>& args,
                       const std::string& input = "") {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  CreatePipe(&in_read, &in_write, &inherit, 0);
  CreatePipe(&out_read, &out_write, &inherit, 0);
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring wide = CommandLine(program, args);
  RunResult result;
  const BOOL started =
      CreateProcessW(program.c_str(), wide.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process);
  CloseHandle(in_read);
  CloseHandle(out_write);
  if (!started) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    ADD_FAILURE() << "cannot start " << domain::Narrow(program);
    return result;
  }
  std::thread writer([in_write, &input] {
    DWORD written = 0;
    if (!input.empty()) {
      ::WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    }
    CloseHandle(in_write);
  });
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(out_read, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    result.out.append(buffer, read);
  }
  writer.join();
  CloseHandle(out_read);
  result.status = WaitForExit(process);
  return result;
}

RunResult RunProgram(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProgramAt(Program(), args, input);
}

// Runs quillbend.exe with `args` as the shell runs a GUI program for a clicked link: without
// standard handles. Its exit status.
int RunWithoutHandles(const std::vector<std::string>& args) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three null
  PROCESS_INFORMATION process{};
  std::wstring wide = CommandLine(Program(), args);
  if (!CreateProcessW(Program().c_str(), wide.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start quillbend.exe";
    return -1;
  }
  return WaitForExit(process);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Given the built program, we should find a GUI program (Windows opens no console for it) whose
// icon 32512 is the logo at every size asked, and whose manifest asks for the common controls
// that load it.
TEST(WindowsProgramTest, IsAGuiProgramWithTheLogoAsItsIcon) {
  const std::string image = ReadBytes(fs::path(Program()));
  IMAGE_DOS_HEADER dos{};
  ASSERT_GE(image.size(), sizeof dos);
  std::memcpy(&dos, image.data(), sizeof dos);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  IMAGE_NT_HEADERS64 nt{};
  ASSERT_GE(image.size(), static_cast<std::size_t>(dos.e_lfanew) + sizeof nt);
  std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
  ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  HMODULE module = LoadLibraryExW(Program().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  for (int size : {32, 48, 256}) {
    HICON icon = nullptr;
    EXPECT_EQ(LoadIconScaledDown(module, L"#32512", size, &icon), S_OK) << size;
    EXPECT_TRUE(IsTheLogo(icon, size)) << size;
    if (icon != nullptr) DestroyIcon(icon);
  }
  // Without it, Windows gives the program the common controls 5, which lack the icon function:
  // the notices would show the generic icon.
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                         SizeofResource(module, manifest));
  EXPECT_THAT(
      text, ::testing::HasSubstr(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"));
  FreeLibrary(module);
}

constexpr char kApp[] = "Quillbend Stub Browser";
constexpr char kProgId[] = "QuillbendStubHTML";
constexpr char kCaps[] =
    "SOFTWARE\\Clients\\StartMenuInternet\\Quillbend Stub Browser\\Capabilities";

class WindowsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = domain::Utf8Path(application::Env::AppDataDir());
    if (fs::exists(data_)) {
      GTEST_SKIP() << "This user already has a data folder; the test needs a fresh user";
    }
    owns_data_ = true;
    // The stand-in browser as Chrome, in a folder whose name is not ASCII.
    browser_ = browsers_.path() / domain::Utf8Path("Café") / "chrome.exe";
    fs::create_directories(browser_.parent_path());
    fs::copy_file(domain::Utf8Path(StubBrowser::Program()), browser_);
    auto user = registry_->OpenBaseKey(RegistryHive::CurrentUser);
    user->CreateSubKey("SOFTWARE\\RegisteredApplications")
        ->SetValue(kApp, RegistryValue::String(kCaps));
    user->CreateSubKey(std::string(kCaps) + "\\URLAssociations")
        ->SetValue("https", RegistryValue::String(kProgId));
    user->CreateSubKey(std::string("SOFTWARE\\Classes\\") + kProgId + "\\shell\\open\\command")
        ->SetValue("", RegistryValue::String("\"" + domain::PathUtf8(browser_) + "\" \"%1\""));
  }

  void TearDown() override {
    if (!owns_data_) return;
    auto user = registry_->OpenBaseKey(RegistryHive::CurrentUser);
    if (auto apps = user->OpenSubKey("SOFTWARE\\RegisteredApplications", true)) {
      apps->DeleteValue(kApp, false);
      apps->DeleteValue("Quillbend", false);
    }
    for (const char* key : {"SOFTWARE\\Clients\\StartMenuInternet\\Quillbend Stub Browser",
                            "SOFTWARE\\Classes\\QuillbendStubHTML", "SOFTWARE\\Quillbend",
                            "SOFTWARE\\Classes\\QuillbendURL", "SOFTWARE\\Classes\\Quillbend"}) {
      user->DeleteSubKeyTree(key, false);
    }
    std::error_code error;
    fs::remove_all(data_, error);
  }

  std::shared_ptr<infrastructure::IRegistry> registry_ = infrastructure::CreatePlatformRegistry();
  StubBrowser stub_;
  TempDir browsers_;
  fs::path browser_;
  fs::path data_;
  bool owns_data_ = false;
};

std::string LogText(const fs::path& data) {
  std::string text;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(data / "Logs", error)) {
    text += ReadBytes(entry.path());
  }
  return text;
}

TEST_F(WindowsE2eTest, ALinkReachesTheBrowserFoundInTheRegistryAndTheExtensionIsServed) {
  // The window mode, started from the Start menu (no standard handles), syncs the installed
  // browsers (the first gets the catch-all rule) and then says in the log that the window is
  // not built.
  EXPECT_EQ(RunWithoutHandles({"--ui"}), 1);
  EXPECT_TRUE(fs::exists(data_ / "app.db"));
  EXPECT_THAT(LogText(data_), ::testing::HasSubstr(host::WindowlessUi::kNoWindowMessage));
  // First start: the program registered itself.
  EXPECT_NE(registry_->OpenBaseKey(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Quillbend"),
            nullptr);

  const std::string link = "https://café.example/ü?q=1&r=日本";
  RunResult routed = RunProgram({link});
  EXPECT_EQ(routed.status, 0);
  EXPECT_EQ(routed.out, "");
  ASSERT_TRUE(stub_.WaitForStart());
  EXPECT_THAT(stub_.Args(), ElementsAre(link));

  // A clicked link: the shell starts the program without standard handles.
  {
    StubBrowser clicked;
    EXPECT_EQ(RunWithoutHandles({"https://example.com/clicked"}), 0);
    ASSERT_TRUE(clicked.WaitForStart());
    EXPECT_THAT(clicked.Args(), ElementsAre("https://example.com/clicked"));
  }

  // The companion extension, as a browser starts its host: a reply for each valid request,
  // exactly these bytes, none for a frame that is not JSON; the link routed.
  StubBrowser second;
  const std::string origin = std::string("chrome-extension://") + build::kChromeExtensionId + "/";
  RunResult served = RunProgram(
      {origin, "--parent-window=0"},
      Frame("{}") + Frame(R"({"Url":)") + Frame(R"({"url":"https://example.com/\"2\""})"));
  EXPECT_EQ(served.status, 0);
  EXPECT_EQ(served.out, Frame(R"({"Ok":true,"Url":""})") +
                            Frame(R"({"Ok":true,"Url":"https://example.com/\"2\""})"));
  ASSERT_TRUE(second.WaitForStart());
  EXPECT_THAT(second.Args(), ElementsAre("https://example.com/%222%22"));
}

// Given a copy installed by "--install" and a newer release waiting in the data folder (the
// stand-in browser as its program), we should find the copy's program replaced by the release
// on its next start, and the release started in its place with the same arguments.
TEST_F(WindowsE2eTest, InstalledCopyAppliesTheWaitingReleaseAndRestartsIntoIt) {
  TempDir programs;
  const fs::path folder = programs.path() / domain::Utf8Path("Quillbend é");
  RunResult installed = RunProgram({"--install", domain::PathUtf8(folder)});
  ASSERT_EQ(installed.status, 0);
  const fs::path copy = folder / "quillbend.exe";
  ASSERT_TRUE(fs::is_regular_file(copy));
  EXPECT_TRUE(host::package::InstallLocator(copy).IsInstalled());
  EXPECT_EQ(ReadFile(copy), ReadFile(fs::path(Program())));

  const std::string release = ReadFile(domain::Utf8Path(StubBrowser::Program()));
  host::package::ReleaseFile file{"quillbend-99.0.0-full.exe", release.size(), ""};
  const fs::path download = host::package::DownloadPath(data_, file);
  WriteFile(download, release);
  file.Sha256 = host::package::Sha256OfFile(download);
  host::package::ReleaseAsset asset;
  asset.Version = host::package::SemanticVersion::Parse("99.0.0");
  asset.Files[std::string(host::package::kProgramPart)] = file;
  host::package::WritePendingRelease(data_, asset);

  // A switch that the program itself would not hand to any browser.
  RunResult updated = RunProgramAt(copy.wstring(), {"--after-update"});
  EXPECT_EQ(updated.status, 0);
  ASSERT_TRUE(stub_.WaitForStart());
  EXPECT_THAT(stub_.Args(), ElementsAre("--after-update"));
  // The release got the browser's pipes.
  EXPECT_EQ(stub_.Info()["stdin"], "other");
  EXPECT_EQ(stub_.Info()["stdout"], "other");
  EXPECT_EQ(ReadFile(copy), release);
  EXPECT_FALSE(fs::exists(host::package::PendingRecordPath(data_)));
  EXPECT_FALSE(fs::exists(download));
}

// Given a copy installed by "--install" that registered itself and its extension's host at its
// first start, uninstalling it should remove the keys, the manifest and the copy (the running
// program once it has ended), and keep the data folder.
TEST_F(WindowsE2eTest, InstalledCopyUninstallsItselfAndKeepsTheDataFolder) {
  TempDir programs;
  const fs::path folder = programs.path() / domain::Utf8Path("Quillbend é");
  ASSERT_EQ(RunProgram({"--install", domain::PathUtf8(folder)}).status, 0);
  const fs::path copy = folder / "quillbend.exe";
  EXPECT_EQ(RunProgramAt(copy.wstring(), {"--ui"}).status, 1);
  auto user = registry_->OpenBaseKey(RegistryHive::CurrentUser);
  const std::string host_key =
      "SOFTWARE\\Google\\Chrome\\NativeMessagingHosts\\com.harrowmint.quillbend.extension";
  const fs::path manifest = domain::Utf8Path(application::Env::AppDataDir() +
                                             "\\NativeMessagingHosts\\Chrome\\"
                                             "com.harrowmint.quillbend.extension.json");
  ASSERT_NE(user->OpenSubKey("SOFTWARE\\Quillbend"), nullptr);
  ASSERT_NE(user->OpenSubKey(host_key), nullptr);
  ASSERT_TRUE(fs::exists(manifest));

  const RunResult uninstalled = RunProgramAt(copy.wstring(), {"--uninstall"});

  EXPECT_EQ(uninstalled.status, 0);
  // Standard output is in text mode: each line ends in CR LF.
  for (const std::string& line :
       {"Removed " + domain::PathUtf8(manifest) + "\r\n",
        "Removed HKEY_CURRENT_USER\\" + host_key + "\r\n", std::string("quillbend.exe")}) {
    EXPECT_THAT(uninstalled.out, ::testing::HasSubstr(line));
  }
  for (const char* key :
       {"SOFTWARE\\Quillbend", "SOFTWARE\\Classes\\QuillbendURL", "SOFTWARE\\Classes\\Quillbend"}) {
    EXPECT_EQ(user->OpenSubKey(key), nullptr) << key;
  }
  EXPECT_EQ(user->OpenSubKey(host_key), nullptr);
  EXPECT_FALSE(fs::exists(manifest));
  EXPECT_FALSE(fs::exists(folder / "quillbend.install"));
  EXPECT_TRUE(fs::exists(data_ / "app.db"));
  // The program goes once it has ended, and its folder with it.
  for (int i = 0; i < 600 && fs::exists(folder); ++i) Sleep(100);
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace quillbend::fakes
