#include "domain/has_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbend::domain {
namespace {

class Value : public HasProperties {};

class HasPropertiesTest : public testing::Test {
 protected:
  // Records "<handler>:<name>" and checks that the sender is the notifying object.
  HasProperties::PropertyChangedHandler Recorder(const std::string& tag) {
    return [this, tag](HasProperties& sender, const std::string& name) {
      EXPECT_EQ(&sender, &value_);
      calls_.push_back(tag + ":" + name);
    };
  }

  Value value_;
  std::vector<std::string> calls_;
};

TEST_F(HasPropertiesTest, CallsHandlersInOrderWithSenderAndName) {
  value_.AddPropertyChanged(Recorder("a"));
  value_.AddPropertyChanged(Recorder("b"));
  value_.OnPropertyChanged("Value");
  EXPECT_EQ(calls_, (std::vector<std::string>{"a:Value", "b:Value"}));
}

TEST_F(HasPropertiesTest, RemovedHandlerIsNoLongerCalled) {
  const auto a = value_.AddPropertyChanged(Recorder("a"));
  value_.AddPropertyChanged(Recorder("b"));
  EXPECT_TRUE(value_.RemovePropertyChanged(a));
  EXPECT_FALSE(value_.RemovePropertyChanged(a));
  value_.OnPropertyChanged("X");
  EXPECT_EQ(calls_, (std::vector<std::string>{"b:X"}));
}

TEST_F(HasPropertiesTest, HandlerMayDetachItselfWhileBeingCalled) {
  HasProperties::HandlerId self = 0;
  self = value_.AddPropertyChanged([&](HasProperties& sender, const std::string& name) {
    calls_.push_back("once:" + name);
    sender.RemovePropertyChanged(self);
  });
  value_.AddPropertyChanged(Recorder("b"));
  value_.OnPropertyChanged("X");
  value_.OnPropertyChanged("Y");
  EXPECT_EQ(calls_, (std::vector<std::string>{"once:X", "b:X", "b:Y"}));
}

}  // namespace
}  // namespace quillbend::domain
