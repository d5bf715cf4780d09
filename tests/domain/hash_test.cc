#include "domain/hash.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fakes/case_names.h"

namespace quillbend::domain {
namespace {

struct HashCase {
  std::string text;
  std::string hex;
  friend void PrintTo(const HashCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
  }
};

class HashComputeTest : public testing::TestWithParam<HashCase> {};

TEST_P(HashComputeTest, GivesLowerCaseHexSha1OfUtf8Bytes) {
  EXPECT_EQ(Hash::Compute(GetParam().text), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    KnownDigests, HashComputeTest,
    testing::Values(HashCase{"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                    HashCase{"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                    HashCase{"Gr\xC3\xBC\xC3\x9F"
                             "e",
                             "f649751d6e1bb46f8c86a8e0300237c33df07074"},
                    HashCase{R"(C:\Program Files\Google\Chrome\Application\chrome.exe)",
                             "3e4d1a088c1f6d498c84f3c86de73ce49f82a104"},
                    HashCase{std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"}),
    fakes::NumberedCaseName([](const HashCase& c) { return c.text; }));

}  // namespace
}  // namespace quillbend::domain
