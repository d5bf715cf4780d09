#include "host/package/release_feed.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quillbend::host::package {
namespace {

const std::string kSha(64, 'a');

std::string File(const std::string& file, const std::string& size = "10",
                 const std::string& sha = "\"" + kSha + "\"") {
  return R"({"fileName":")" + file + R"(","size":)" + size + R"(,"sha256":)" + sha + "}";
}

std::string AssetOf(const std::string& type, const std::string& version, const std::string& files) {
  return R"({"type":")" + type + R"(","version":")" + version + R"(","files":{)" + files + "}}";
}

// A release of the program alone.
std::string Asset(const std::string& type, const std::string& version, const std::string& file,
                  const std::string& size = "10", const std::string& sha = "\"" + kSha + "\"") {
  return AssetOf(type, version, R"("program":)" + File(file, size, sha));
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
  EXPECT_EQ(assets[0].Program(), (ReleaseFile{"q-1.3.0-full", 10, kSha}));
  EXPECT_EQ(assets[1].Type, AssetType::Delta);
  EXPECT_EQ(assets[1].Version.ToString(), "1.3.0-beta");
  EXPECT_EQ(assets[1].Program().Sha256, std::string(64, 'b'));
}

TEST(ReleaseFeedTest, ReadsBothProgramsOfARelease) {
  std::string sha2(64, 'c');
  auto assets = ParseReleaseFeed(Feed(AssetOf("full", "2.0.0",
                                              R"("program":)" + File("q-2.0.0") + R"(,"window":)" +
                                                  File("qw-2.0.0", "20", "\"" + sha2 + "\""))));
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].Program(), (ReleaseFile{"q-2.0.0", 10, kSha}));
  EXPECT_EQ(assets[0].Files.at("window"), (ReleaseFile{"qw-2.0.0", 20, sha2}));
  // The record written for a download reads back the same.
  EXPECT_EQ(AssetFromJson(AssetToJson(assets[0])), assets[0]);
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
      {"no digest", Feed(AssetOf("full", "1.0.0", R"("program":{"fileName":"q","size":1})"))},
      {"no files", Feed(R"({"type":"full","version":"1.0.0"})")},
      {"files as a list", Feed(R"({"type":"full","version":"1.0.0","files":[]})")},
      {"window alone", Feed(AssetOf("full", "1.0.0", R"("window":)" + File("w")))},
      {"unknown part",
       Feed(AssetOf("full", "1.0.0", R"("program":)" + File("q") + R"(,"../x":)" + File("x")))},
      {"one file for two parts",
       Feed(AssetOf("full", "1.0.0", R"("program":)" + File("q") + R"(,"window":)" + File("q")))},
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
  EXPECT_EQ(newest->Program().FileName, "c");
  EXPECT_FALSE(NewestFullRelease(ParseReleaseFeed(Feed(Asset("delta", "3.0.0", "b")))));
}

}  // namespace
}  // namespace quillbend::host::package
