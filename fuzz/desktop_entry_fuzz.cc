// The desktop-entry parser and the Exec splitter on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"

using namespace quillbend::infrastructure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The whole input as an Exec value too: real Exec lines are where the quoting rules bite.
  const auto arguments = SplitExec(text);
  const auto program = ExecProgram(text);
  if (program && !arguments) quillbend::fuzz::Fail("a program from broken quoting");
  if (const auto entry = ParseDesktopEntry(text)) {
    const auto entry_arguments = SplitExec(entry->exec);
    const auto entry_program = ExecProgram(entry->exec);
    if (entry_program && !entry_arguments) quillbend::fuzz::Fail("a program from broken quoting");
  }
  return 0;
}
