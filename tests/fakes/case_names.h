// Readable names for the cases of parameterised suites. Without them a case is named by its
// position and shown as raw bytes, which differ between builds, so that `ctest -R`,
// `--gtest_filter` and `--rerun-failed` cannot pick it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillbend::fakes {

// `text` as a part of a test name: letters and digits kept, every run of other characters one
// '_' (none at either end); "Empty" when nothing is left.
inline std::string TestNameOf(std::string_view text) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? "Empty" : name;
}

// Names each case after its `name` member, or its `label` member.
struct CaseName {
  template <typename P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    if constexpr (requires { info.param.name; }) {
      return TestNameOf(info.param.name);
    } else {
      return TestNameOf(info.param.label);
    }
  }
};

// Names each case by its position and the text `pick(case)`, for tables whose cases are their
// input: "3_a_b_c". The position keeps names apart whose texts differ only in punctuation.
template <typename Pick>
auto NumberedCaseName(Pick pick) {
  return [pick](const auto& info) {
    return std::to_string(info.index) + "_" + TestNameOf(pick(info.param));
  };
}

}  // namespace quillbend::fakes
