#include "host/package/release_feed.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quillbend::host::package {
namespace {

const std::string kSha(64, 'a');

std::string Asset(const std::string& type, const std::string& version, const std::string& file,
                  const std::string& size = "10", const std::string& sha = "\"" + kSha + "\"") {
  return R"({"type":")" + type + R"(","version":")" + version + R"(","fileName":")" + file +
         R"(","size":)" + size + R"(,"sha256":)" + sha + "}";
}

std::string Feed(const std::string& assets) { return R"({"assets":[)" + assets + "]}"; }

TEST(ReleaseFeedTest, ReadsAssetsAndSkipsUnknownTypes) {
  std::string upper_sha(64, 'B');
  auto assets = ParseReleaseFeed(
      Feed(Asset("full", "1.3.0", "q-1.3.0-full") + "," +
           Asset("Delta", "1.3.0-beta", "q-1.3.0-delta", "5", "\"" + upper_sha + "\"") + "," +
           Asset("installer", "9.0.0", "setup.exe")));
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0].Type, AssetType::Full);
  EXPECT_EQ(assets[0].Version.ToString(), "1.3.0");
  EXPECT_EQ(assets[0].FileName, "q-1.3.0-full");
  EXPECT_EQ(assets[0].Size, 10u);
  EXPECT_EQ(assets[0].Sha256, kSha);
  EXPECT_EQ(assets[1].Type, AssetType::Delta);
  EXPECT_EQ(assets[1].Version.ToString(), "1.3.0-beta");
  EXPECT_EQ(assets[1].Sha256, std::string(64, 'b'));
}

TEST(ReleaseFeedTest, RejectsMalformedFeedsAndUnsafeFileNames) {
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "{"},
      {"no list", R"({"releases":[]})"},
      {"path up", Feed(Asset("full", "1.0.0", "../../bin/quillbend"))},
      {"sub-folder", Feed(Asset("full", "1.0.0", "a/b"))},
      {"hidden", Feed(Asset("full", "1.0.0", ".pending"))},
      {"switch-like", Feed(Asset("full", "1.0.0", "-rf"))},
      {"empty name", Feed(Asset("full", "1.0.0", ""))},
      {"bad version", Feed(Asset("full", "one", "q"))},
      {"negative size", Feed(Asset("full", "1.0.0", "q", "-1"))},
      {"text size", Feed(Asset("full", "1.0.0", "q", "\"10\""))},
      {"short digest", Feed(Asset("full", "1.0.0", "q", "10", "\"abc\""))},
      {"no digest", Feed(R"({"type":"full","version":"1.0.0","fileName":"q","size":1})")},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ParseReleaseFeed(text), std::runtime_error);
  }
}

TEST(ReleaseFeedTest, NewestFullReleaseIgnoresDeltasAndKeepsTheFirstOfEquals) {
  auto assets = ParseReleaseFeed(
      Feed(Asset("full", "1.9.0", "a") + "," + Asset("delta", "3.0.0", "b") + "," +
           Asset("full", "1.10.0", "c") + "," + Asset("full", "1.10.0+other", "d") + "," +
           Asset("full", "1.10.0-rc.1", "e")));
  auto newest = NewestFullRelease(assets);
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->FileName, "c");
  EXPECT_FALSE(NewestFullRelease(ParseReleaseFeed(Feed(Asset("delta", "3.0.0", "b")))));
}

}  // namespace
}  // namespace quillbend::host::package
