// Delegates made from plain functions.
#include "core/base/delegate.h"
#include "core/base/types.h"

#include <gtest/gtest.h>

namespace {

// ------------------------------------------------ plain-function delegates

i32 g_lastArgument = 0;
// Keeps its argument in a global, so the test can check what the function was given as well as the
// result.
i32 Twice(i32 v) {
    g_lastArgument = v;
    return v * 2;
}
i32 Thrice(i32 v) { return v * 3; }

TEST(PlainFunctionDelegate, CallsItsFunctionWithTheArgumentAndComparesByFunction) {
    using D = Delegate<i32(i32)>;
    const D twice = D::FromFunction(&Twice);
    ASSERT_TRUE(twice.IsBound());
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(g_lastArgument, 21);
    // Calls the static invoker directly with the function passed as an untyped pointer: 5 goes
    // through Thrice and gives 15.
    EXPECT_EQ(D::InvokePlainFunction(reinterpret_cast<void*>(&Thrice), nullptr, 5), 15);
    const D copy = twice;
    EXPECT_TRUE(copy == twice);
    EXPECT_FALSE(D::FromFunction(&Thrice) == twice);
    const D none = D::FromFunction(nullptr);
    EXPECT_FALSE(none.IsBound());
    // Calling an unbound delegate is allowed and yields 0.
    EXPECT_EQ(none(3), 0);
}

}  // namespace
