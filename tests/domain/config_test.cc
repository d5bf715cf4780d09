#include "domain/config.h"

#include <gtest/gtest.h>

#include "domain/browser.h"

namespace quillbend::domain {
namespace {

TEST(ConfigTest, EqualWhenAllThreeTextsAreEqual) {
  const Config base{"IsAutoUpdateEnabled", "True", "bool"};
  EXPECT_EQ(base, (Config{"IsAutoUpdateEnabled", "True", "bool"}));
  EXPECT_NE(base, (Config{"isautoupdateenabled", "True", "bool"}));
  EXPECT_NE(base, (Config{"IsAutoUpdateEnabled", "true", "bool"}));
  EXPECT_NE(base, (Config{"IsAutoUpdateEnabled", "True", "string"}));
  EXPECT_EQ(Config(), (Config{"", "", ""}));
}

TEST(ConfigTest, TextFormNamesTheMembers) {
  EXPECT_EQ((Config{"DarkMode", "False", "bool"}).ToString(),
            "Config { Id = DarkMode, Value = False, Type = bool }");
}

TEST(IdKeyTest, TextFormIsTheValueOrEmpty) {
  EXPECT_EQ(BrowserIdKey{"abc"}.ToString(), "abc");
  EXPECT_EQ(BrowserIdKey{}.ToString(), "");
  EXPECT_EQ(ProfileIdKey{"abc-Default"}.ToString(), "abc-Default");
  EXPECT_EQ(ProfileIdKey{}.ToString(), "");
  EXPECT_EQ(BrowserIdKey{"a"}, BrowserIdKey{"a"});
  EXPECT_NE(BrowserIdKey{"a"}, BrowserIdKey{"A"});
  EXPECT_NE(BrowserIdKey{""}, BrowserIdKey{});
}

}  // namespace
}  // namespace quillbend::domain
