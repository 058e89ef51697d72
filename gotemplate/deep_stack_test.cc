#include "gotemplate/deep_stack.h"

#include <stdexcept>

#include "gtest/gtest.h"

namespace gotemplate {
namespace {

// The work has ended, and its effects are visible, once the call returns.
TEST(DeepStackTest, WaitsForTheWork) {
  int result = 0;
  EXPECT_TRUE(RunOnDeepStack("T", [&](size_t) { result = 42; }).ok());
  EXPECT_EQ(result, 42);
}

TEST(DeepStackTest, PassesExceptionsOn) {
  EXPECT_THROW(RunOnDeepStack("T", [](size_t) { throw std::runtime_error("x"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace gotemplate
