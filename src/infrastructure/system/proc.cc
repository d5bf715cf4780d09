#include "infrastructure/system/proc.h"

#include <stdexcept>
#include <string_view>

#include "application/effect.h"
#include "domain/unicode.h"
#include "infrastructure/system/command_line.h"

namespace quillbend::infrastructure {
namespace {

// Splits at "\n", "\r\n" and "\r" and keeps the lines that hold more than white space, trimmed.
std::vector<std::string> NonBlankLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = domain::unicode::Trim(text.substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace

bool ProcessExtensions::TryStart(Process& process) {
  return application::Effect::Try([&] { process.Start(); });
}

bool ProcessExtensions::TryStart(Process& process, std::exception_ptr& error) {
  return application::Effect::Try([&] { process.Start(); },
                                  [&](std::exception_ptr e) { error = std::move(e); });
}

bool ProcessExtensions::HasProcess(const Process& process) {
  return application::Effect::Try([&] { process.Handle(); });
}

bool Proc::RunAsync(const std::string& program, const std::vector<std::string>& arguments,
                    std::chrono::milliseconds grace_period, std::exception_ptr* start_error) {
  Result result = Run(program, arguments, /*capture=*/true, /*shell_execute=*/true, grace_period);
  if (start_error != nullptr) *start_error = result.StartError;
  return result.Success;
}

Proc::Result Proc::Run(const std::string& program, const std::vector<std::string>& arguments,
                       bool capture, bool shell_execute, std::chrono::milliseconds grace_period) {
  const bool redirect = capture && !shell_execute;
  Process process(ProcessStartInfo{.FileName = program,
                                   .Arguments = JoinArguments(arguments),
                                   .UseShellExecute = shell_execute,
                                   .RedirectStandardOutput = redirect,
                                   .RedirectStandardError = redirect,
                                   .CreateNoWindow = true});
  Result result;
  if (!ProcessExtensions::TryStart(process, result.StartError)) return result;
  if (!ProcessExtensions::HasProcess(process) || !capture) {
    result.Success = true;
    return result;
  }
  if (redirect) {
    std::string output;
    std::string error;
    process.ReadToEnd(output, error);
    result.OutputLines = NonBlankLines(output);
    result.ErrorLines = NonBlankLines(error);
    process.WaitForExit();
    result.Success = process.ExitCode() == 0;
    return result;
  }
  // Still running after the grace period: the program is up (a browser that stays open).
  result.Success = !process.WaitForExit(grace_period) || process.ExitCode() == 0;
  return result;
}

}  // namespace quillbend::infrastructure
