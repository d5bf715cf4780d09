// Find-and-replace on any link through up to three filters of any pattern type, pattern and
// template, and the URL unescaping of templates on its own.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "domain/browser.h"
#include "domain/find_replacer.h"
#include "domain/pattern_type.h"
#include "domain/regex.h"
#include "fuzz/fuzz_support.h"

using namespace quillbend::domain;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::vector<PatternType> types = PatternType::All();
  std::vector<FilterPtr> filters;
  const int count = input.ConsumeIntegralInRange(1, 3);
  for (int i = 0; i < count; ++i) {
    const PatternType& type = types[input.ConsumeIntegralInRange<size_t>(0, types.size() - 1)];
    std::string pattern = input.ConsumeRandomLengthString(64);
    std::string template_text = input.ConsumeRandomLengthString(64);
    filters.push_back(std::make_shared<Filter>(i + 1, i, true, "f", std::move(pattern), type,
                                               std::move(template_text)));
  }
  const std::string url = input.ConsumeRemainingBytesAsString();

  (void)FindReplacer::Unescape(url);
  try {
    const auto [changed, out] = Filter::Apply(filters, url);
    if (!changed && out != url) quillbend::fuzz::Fail("unchanged yet different");
  } catch (const RegexError&) {
  }
  return 0;
}
