/*
 * Checks that a result holds either a value, even one that can only be moved, or an error with its
 * kind and message, and that a result without a value still tells success from failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "base/Result.h"

using base::Error;
using base::ErrorKind;
using base::Result;

namespace {

Result<std::unique_ptr<int>> Parse(int n) {
    if (n < 0) return Error{ErrorKind::Malformed, "negative: " + std::to_string(n)};
    return std::make_unique<int>(n);
}

} // namespace

TEST(Result, CarriesAMoveOnlyValueOrTheError) {
    auto good = Parse(4);
    ASSERT_TRUE(good);
    // The result itself has to be moved for its value to be moved out; a unique_ptr cannot be
    // copied from it.
    std::unique_ptr<int> taken = *std::move(good);
    EXPECT_EQ(*taken, 4);

    const auto bad = Parse(-2);
    ASSERT_FALSE(bad.Ok());
    EXPECT_EQ(bad.Error().kind, ErrorKind::Malformed);
    EXPECT_EQ(bad.Error().message, "negative: -2");
}

TEST(Result, VoidAndBoolResults) {
    const Result<void> done;
    EXPECT_TRUE(done.Ok());
    const Result<void> failed = Error{ErrorKind::Io, "disk full"};
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Error().message, "disk full");

    // A false value is still a success; `if (r)` must not compile for it.
    static_assert(!std::is_constructible_v<bool, Result<bool>>);
    // is_constructible also counts explicit conversions, so the pair of checks covers a plain `if
    // (r)` for both types.
    static_assert(std::is_constructible_v<bool, Result<int>>);
    const Result<bool> no = false;
    EXPECT_TRUE(no.Ok());
    EXPECT_FALSE(*no);
}
