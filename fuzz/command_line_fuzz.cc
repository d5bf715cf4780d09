// The Windows command-line splitter on any text, and the quoter's round trip: arguments made
// from the input, each quoted and joined, split back into exactly those arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "infrastructure/system/command_line.h"

using namespace quillbend::infrastructure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)SplitCommandLine(text);

  // The input cut at each NUL byte gives the arguments (a command line cannot hold NUL).
  std::vector<std::string> arguments;
  std::string current;
  for (char c : text) {
    if (c == '\0') {
      arguments.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  arguments.push_back(current);

  std::vector<std::string> quoted;
  for (const std::string& argument : arguments) {
    const std::string one = QuoteArgument(argument);
    const std::vector<std::string> back = SplitCommandLine(one);
    if (back.size() != 1 || back[0] != argument) quillbend::fuzz::Fail("one argument lost");
    quoted.push_back(one);
  }
  if (SplitCommandLine(JoinArguments(quoted)) != arguments) {
    quillbend::fuzz::Fail("the joined arguments came back different");
  }
  return 0;
}
