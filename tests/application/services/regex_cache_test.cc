/*
 * Tests for RegexCache: it keeps compiled expressions keyed by their text, hands the same shared
 * object back on a hit, and drops the least recently used entry when full. An expression is only
 * JIT-compiled once it has been looked up more than once. Capacity can be raised but not lowered.
 * Invalid patterns throw and are not stored. Two threaded tests start all threads together on a
 * latch to check that racing lookups share one copy and that eviction never returns an entry for
 * another text.
 */
#include "application/services/regex_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/latch.h"

namespace quillbend::application {
namespace {

TEST(RegexCacheTest, ReusesCompiledExpressionAndDropsLeastRecentlyUsed) {
  RegexCache cache(2);
  auto a = cache.Get("a+");
  auto b = cache.Get("b+");
  // The cache hands back the same shared object, so pointer equality shows no recompilation.
  EXPECT_EQ(cache.Get("a+"), a);  // a is now the most recent
  auto c = cache.Get("c+");       // drops b
  EXPECT_EQ(cache.Size(), 2u);
  EXPECT_EQ(cache.Get("a+"), a);
  EXPECT_EQ(cache.Get("c+"), c);
  // b was evicted, so this Get compiles a new object.
  EXPECT_NE(cache.Get("b+"), b) << "b should have been compiled again";
  EXPECT_TRUE(cache.Get("a+")->Search("xaay"));
}

TEST(RegexCacheTest, CachedExpressionBecomesMachineCodeOnItsSecondUse) {
  RegexCache cache;
  EXPECT_TRUE(cache.Get("a+")->Search("xaay"));
  // After two lookups the expression is still interpreted; by the fourth it is JIT-compiled.
  EXPECT_FALSE(cache.Get("a+")->IsJitCompiled()) << "a process routing one link pays no JIT";
  EXPECT_TRUE(cache.Get("a+")->Search("xaay"));
  EXPECT_TRUE(cache.Get("a+")->IsJitCompiled());
}

TEST(RegexCacheTest, CapacityGrowsOnRequestAndNeverShrinks) {
  RegexCache cache(2);
  // Raising the capacity to 3 holds, and asking for 1 later does not lower it, so three entries
  // fit and a is not evicted.
  cache.EnsureCapacity(3);
  cache.EnsureCapacity(1);
  auto a = cache.Get("a");
  cache.Get("b");
  cache.Get("c");
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_EQ(cache.Get("a"), a);
}

TEST(RegexCacheTest, InvalidExpressionThrowsEveryTimeAndIsNotKept) {
  RegexCache cache;
  // Each lookup compiles again and throws again, so a failure is never cached.
  EXPECT_THROW(cache.Get("(open"), domain::RegexError);
  EXPECT_THROW(cache.Get("(open"), domain::RegexError);
  EXPECT_EQ(cache.Size(), 0u);
}

TEST(RegexCacheTest, DefaultCapacityKeepsALargeRuleSet) {
  RegexCache cache;
  std::vector<std::shared_ptr<const domain::Regex>> first;
  // All 1000 expressions must still be cached, so the default capacity is at least 1000.
  for (int i = 0; i < 1000; ++i) first.push_back(cache.Get("rule" + std::to_string(i)));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(cache.Get("rule" + std::to_string(i)), first[i]);
}

TEST(RegexCacheTest, ConcurrentUsersShareOneCompiledCopyPerText) {
  RegexCache cache;
  constexpr int kThreads = 6;
  fakes::Latch go(kThreads);
  std::vector<std::set<const domain::Regex*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The latch releases all six threads together so their first lookups miss at the same time.
      go.arrive_and_wait();
      for (int i = 0; i < 200; ++i) seen[t].insert(cache.Get("shared").get());
    });
  }
  for (auto& th : threads) th.join();
  std::set<const domain::Regex*> all;
  for (const auto& s : seen) all.insert(s.begin(), s.end());
  // Every thread, across all 200 lookups, must have seen the same address.
  EXPECT_EQ(all.size(), 1u) << "a racing miss must hand out the copy that was kept";
}

TEST(RegexCacheTest, EvictionUnderConcurrentUseKeepsEntriesConsistent) {
  RegexCache cache(8);
  constexpr int kThreads = 6;
  fakes::Latch go(kThreads);
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      go.arrive_and_wait();
      for (int i = 0; i < 300; ++i) {
        // Twenty texts cycle through a capacity of 8, so entries are evicted all the time. For
        // example t = 0, i = 3 gives "p1".
        std::string text = "p" + std::to_string((i * 7 + t) % 20);
        if (cache.Get(text)->Pattern() != text) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  // No thread ever got an expression whose pattern differed from the text it asked for.
  EXPECT_EQ(std::count(wrong.begin(), wrong.end(), 0), kThreads);
  EXPECT_LE(cache.Size(), 8u);
}

}  // namespace
}  // namespace quillbend::application
