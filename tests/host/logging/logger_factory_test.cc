// The configured logger factory: which entries reach the debug output and the log file, how
// they are rendered, and the production size limit.
#include "host/logging/logger_factory.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <ostream>

#include "domain/utf8_path.h"
#include "host/logging/log_platform.h"
#include "host/logging/logger_factory_setup.h"
#include "fakes/temp_dir.h"

namespace quillbend::host {
namespace {

using application::LogLevel;
using quillbend::fakes::ReadFile;
using quillbend::fakes::TempDir;

class ConfiguredFactory {
 public:
  explicit ConfiguredFactory(bool debug, std::string folder = "") {
    LogSettings settings;
    settings.is_debug = debug;
    settings.log_folder = folder.empty() ? domain::PathUtf8(dir_.path() / "Logs") : folder;
    settings.debug_output = std::make_shared<spdlog::sinks::ostream_sink_mt>(debug_output_);
    LoggerFactorySetup(settings).Configure(factory_);
  }

  LoggerFactory& factory() { return factory_; }
  std::string DebugOutput() const { return debug_output_.str(); }
  // The content of every log file, in name order.
  std::string FileOutput() const {
    std::string all;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "Logs", ec)) {
      files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) all += ReadFile(f);
    return all;
  }
  std::filesystem::path LogFolder() const { return dir_.path() / "Logs"; }

 private:
  TempDir dir_;
  std::ostringstream debug_output_;
  LoggerFactory factory_;
};

struct LevelCase {
  const char* name;
  bool debug;
  const char* category;
  LogLevel level;
  const char* u3;
  bool written;
  friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
};

class LoggerLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LoggerLevelTest, WritesToBothSinksOrNeither) {
  const LevelCase& c = GetParam();
  ConfiguredFactory configured(c.debug);
  auto logger = configured.factory().CreateLogger(c.category);
  logger->Log(c.level, "HandleStarted()");

  EXPECT_EQ(logger->IsEnabled(c.level), c.written);
  std::string line = std::string("[") + c.u3 + "] HandleStarted()" + kNewLine;
  std::string debug_line = std::string(" ") + c.u3 + "] HandleStarted()" + kNewLine;
  EXPECT_EQ(configured.FileOutput().ends_with(line), c.written) << configured.FileOutput();
  EXPECT_EQ(configured.DebugOutput().ends_with(debug_line), c.written) << configured.DebugOutput();
  if (!c.written) {
    EXPECT_EQ(configured.FileOutput(), "");
    EXPECT_EQ(configured.DebugOutput(), "");
  }
}

constexpr const char* kApp = "Quillbend.Ui.Infrastructure.QuillbendApp";
constexpr const char* kMicrosoft = "Microsoft.Extensions.Hosting.Internal.Host";

INSTANTIATE_TEST_SUITE_P(
    Levels, LoggerLevelTest,
    ::testing::Values(
        LevelCase{"DebugDroppedWhenSwitchOff", false, kApp, LogLevel::Debug, "DBG", false},
        LevelCase{"DebugWrittenWhenSwitchOn", true, kApp, LogLevel::Debug, "DBG", true},
        LevelCase{"InformationWritten", false, kApp, LogLevel::Information, "INF", true},
        LevelCase{"TraceDroppedEvenInDebug", true, kApp, LogLevel::Trace, "VRB", false},
        LevelCase{"CriticalIsFatal", false, kApp, LogLevel::Critical, "FTL", true},
        LevelCase{"MicrosoftInformationDropped", false, kMicrosoft, LogLevel::Information, "INF",
                  false},
        LevelCase{"MicrosoftDebugDroppedInDebug", true, kMicrosoft, LogLevel::Debug, "DBG", false},
        LevelCase{"MicrosoftWarningWritten", false, kMicrosoft, LogLevel::Warning, "WRN", true},
        LevelCase{"PrefixIsCaseSensitive", false, "microsoft.Lower", LogLevel::Information, "INF",
                  true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LoggerFactoryTest, RendersEachSinkByItsTemplate) {
  ConfiguredFactory configured(false);
  auto logger = configured.factory().CreateLogger("Quillbend.Application.Services.UrlLauncher");
  logger->LogInformation("Filtered URL: {url} -> {filteredUrl}", std::string("https://a/{b}"),
                         std::string("https://c/?q={{d}}"));

  const std::string message = "Filtered URL: https://a/{b} -> https://c/?q={{d}}";
  EXPECT_TRUE(std::regex_match(
      configured.FileOutput(),
      std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d \[INF\] )" +
                 std::regex_replace(message, std::regex(R"([.?{}/\\^$*+()|\[\]])"), R"(\$&)") +
                 kNewLine)))
      << configured.FileOutput();
  EXPECT_TRUE(
      std::regex_match(configured.DebugOutput(),
                       std::regex(std::string(R"(\[\d\d:\d\d:\d\d INF\] [^\r\n]*)") + kNewLine)))
      << configured.DebugOutput();
  EXPECT_TRUE(configured.DebugOutput().ends_with(message + kNewLine));
}

TEST(LoggerFactoryTest, AttachedErrorFollowsTheMessage) {
  ConfiguredFactory configured(false);
  auto logger = configured.factory().CreateLogger("NativeMessageService");
  logger->LogError(std::make_exception_ptr(std::runtime_error("unexpected end of input")),
                   "NativeMessageService.RunAsync(): Could not parse json message");
  EXPECT_TRUE(configured.FileOutput().ends_with(
      std::string("[ERR] NativeMessageService.RunAsync(): Could not parse json message") +
      kNewLine + "unexpected end of input" + kNewLine))
      << configured.FileOutput();
  EXPECT_TRUE(
      configured.DebugOutput().ends_with(std::string("unexpected end of input") + kNewLine));
}

TEST(LoggerFactoryTest, FactoryWithoutProviderDropsEverything) {
  LoggerFactory factory;
  auto logger = factory.CreateLogger("Quillbend.X");
  EXPECT_FALSE(logger->IsEnabled(LogLevel::Critical));
  EXPECT_NO_THROW(logger->LogError("nowhere"));
}

TEST(LoggerFactoryTest, UnwritableLogFolderDoesNotFailTheCaller) {
  TempDir dir;
  quillbend::fakes::WriteFile(dir.path() / "file", "");
  ConfiguredFactory configured(false, domain::PathUtf8(dir.path() / "file" / "Logs"));
  auto logger = configured.factory().CreateLogger("Quillbend.X");
  EXPECT_NO_THROW(logger->LogWarning("still going"));
  EXPECT_TRUE(configured.DebugOutput().ends_with(std::string("WRN] still going") + kNewLine));
}

TEST(LoggerFactoryTest, DayFileContinuesInNumberedFilePastTenMebibytes) {
  // Given entries of about 1 KiB written past 10,485,760 bytes, we should find the day's file
  // filled up to (not past) the limit and the rest in the day's "_001" file.
  ConfiguredFactory configured(false);
  auto logger = configured.factory().CreateLogger("Quillbend.X");
  const std::string payload(1000, 'x');
  constexpr int kEntries = 10'600;
  for (int i = 0; i < kEntries; ++i)
    logger->LogInformation("{n} {payload}", std::to_string(i), payload);

  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(configured.LogFolder())) {
    files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  const std::string day = files[0].stem().string();
  ASSERT_EQ(day.size(), 8u);
  EXPECT_EQ(files[1].filename().string(), day + "_001.log");
  auto first_size = std::filesystem::file_size(files[0]);
  EXPECT_LE(first_size, 10'485'760u);
  EXPECT_GT(first_size, 10'485'760u - 1100u);
  std::string all = configured.FileOutput();
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), kEntries);
}

}  // namespace
}  // namespace quillbend::host
