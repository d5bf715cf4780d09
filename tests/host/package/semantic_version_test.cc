#include "host/package/semantic_version.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quillbend::host::package {
namespace {

struct ParseCase {
  std::string text;
  std::string normalized;
};

TEST(SemanticVersionTest, ParsesOneToFourPartsWithLabels) {
  const ParseCase cases[] = {
      {"1.2.3", "1.2.3"},
      {"1.2", "1.2.0"},  // missing parts count as 0
      {"7", "7.0.0"},
      {"1.2.3.4", "1.2.3"},  // a fourth part is ignored
      {"1.2.3-beta", "1.2.3-beta"},
      {"1.2-rc.1", "1.2.0-rc.1"},
      {"1.2.3-beta.2+build.77", "1.2.3-beta.2"},
      {"1.2.3+abc", "1.2.3"},
      {"1.2.3-x-y", "1.2.3-x-y"},
      {"0.10.0", "0.10.0"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SemanticVersion::Parse(c.text).ToString(), c.normalized);
  }
}

TEST(SemanticVersionTest, RejectsTextsThatAreNotVersions) {
  for (const char* text :
       {"", "Unknown Version", "1..2", "1.2.3.4.5", "1.2.x", "-1.2.3", "1.2.3-", "1.2.3-beta..1",
        "1.2.3+", "1.2.3-be ta", "v1.2.3", "99999999999999999999.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(SemanticVersion::Parse(text), std::invalid_argument);
  }
}

// Each version is lower than the next one.
TEST(SemanticVersionTest, OrdersByPrecedence) {
  const char* ascending[] = {
      "1.0.0",      "1.2.3-alpha",  "1.2.3-alpha.1", "1.2.3-alpha.beta",
      "1.2.3-beta", "1.2.3-beta.2", "1.2.3-beta.11", "1.2.3-rc.1",
      "1.2.3",      "1.3.0-beta",   "1.3.0",         "1.9.0",
      "1.10.0",     "2.0.0",
  };
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    EXPECT_LT(SemanticVersion::Parse(ascending[i]), SemanticVersion::Parse(ascending[i + 1]));
    EXPECT_GT(SemanticVersion::Parse(ascending[i + 1]), SemanticVersion::Parse(ascending[i]));
  }
}

TEST(SemanticVersionTest, EqualVersionsIgnoreMissingPartsAndBuildMetadata) {
  const std::pair<const char*, const char*> equal[] = {
      {"1.2", "1.2.0"}, {"1.2.3+a", "1.2.3+b"}, {"1.2.3.9", "1.2.3"}};
  for (const auto& [a, b] : equal) {
    SCOPED_TRACE(std::string(a) + " == " + b);
    EXPECT_EQ(SemanticVersion::Parse(a), SemanticVersion::Parse(b));
  }
}

}  // namespace
}  // namespace quillbend::host::package
