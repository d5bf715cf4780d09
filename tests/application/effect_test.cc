#include "application/effect.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quillbend::application {
namespace {

TEST(EffectTest, ActionFormAnswersWhetherActionReturned) {
  std::vector<std::string> reported;
  auto report = [&](std::exception_ptr e) { reported.push_back(DescribeException(e)); };

  EXPECT_TRUE(Effect::Try([] {}, report));
  EXPECT_TRUE(reported.empty());

  EXPECT_FALSE(Effect::Try([] { throw std::runtime_error("disk gone"); }, report));
  EXPECT_EQ(reported, std::vector<std::string>{"disk gone"});

  EXPECT_FALSE(Effect::Try([] { throw 42; }, report));  // not a std::exception
  EXPECT_EQ(reported.back(), "Unknown exception");

  EXPECT_FALSE(Effect::Try([] { throw std::runtime_error("no callback"); }));
}

TEST(EffectTest, ErrorOfCallbackReachesCaller) {
  auto rethrow_as_logic = [](std::exception_ptr) { throw std::logic_error("from callback"); };
  EXPECT_THROW(Effect::Try([] { throw std::runtime_error("x"); }, rethrow_as_logic),
               std::logic_error);
}

TEST(EffectTest, FallbackFormGivesFallbackOnlyWhenFunctionThrows) {
  EXPECT_EQ(Effect::Try<int>([]() -> int { throw std::runtime_error("x"); }, 5), 5);
  EXPECT_EQ(Effect::Try<int>([] { return 7; }, 5), 7);
  EXPECT_EQ(Effect::Try<std::string>([]() -> std::string { throw 1; }, "fallback"), "fallback");
}

}  // namespace
}  // namespace quillbend::application
