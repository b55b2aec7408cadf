// Results: a failure passes on to a Result of any value type, and the propagation helpers stop
// at the first failure.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/result.hpp"

namespace {

using platform::Error;
using platform::make_error;
using platform::Result;

// The Error from make_error converts into a failed Result<int>; the default message lets callers
// that only need a failure skip naming one.
Result<int> number(bool ok, const char* message = "no number") {
    if (!ok) return make_error(message);
    return 7;
}

// Returning r.error() builds a failed Result<std::string>, and the test checks that it stays a
// failure and never becomes a string value holding the message.
Result<std::string> text_of(const Result<int>& r) {
    if (!r) return r.error();
    return std::to_string(*r);
}

// The same message is carried through int, std::string, void and std::vector<int> results, with
// each conversion built only from the previous Error.
TEST(Result, AFailurePassesOnToEveryValueTypeWithItsMessage) {
    const auto failed = number(false, "the number is missing");
    const Result<std::string> as_text = text_of(failed);
    ASSERT_FALSE(as_text.ok()) << "an error must not become a string value";
    EXPECT_EQ(as_text.error().message(), "the number is missing");

    const Result<void> as_void = as_text.error();
    ASSERT_FALSE(as_void.ok());
    EXPECT_EQ(as_void.error().message(), "the number is missing");

    const Result<std::vector<int>> as_list = as_void.error();
    ASSERT_FALSE(as_list.ok());
    EXPECT_EQ(as_list.error().message(), "the number is missing");

    // A string value stays a value.
    const Result<std::string> value = std::string("seven");
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, "seven");
    EXPECT_EQ(text_of(number(true)).value(), "7");
}

// An error is no string: it cannot be taken, compared or returned as one by mistake.
static_assert(!std::is_convertible_v<Error, std::string>);
static_assert(!std::is_convertible_v<Error, std::string_view>);
// Building a string result from a string_view is refused too, so a view of a message cannot slip
// in as a value.
static_assert(!std::is_constructible_v<Result<std::string>, std::string_view>);

// The message can be read from a const result and from an rvalue one. value_or gives its fallback,
// here 3, whenever the result holds an error.
TEST(Result, TheErrorHoldsItsMessage) {
    const Result<int> r = make_error("cannot read /x: No such file or directory");
    EXPECT_EQ(r.error().message(), "cannot read /x: No such file or directory");
    EXPECT_EQ("while loading: " + r.error().message(), "while loading: cannot read /x: No such file or directory");
    Result<int> moved = make_error("gone");
    EXPECT_EQ(std::move(moved).error().message(), "gone");
    EXPECT_EQ(r.value_or(3), 3);
}

// ran records each name before the step decides, so the test sees exactly which steps were
// reached. The value of step is the count of names recorded so far.
struct Steps {
    std::vector<std::string> ran;

    Result<int> step(const std::string& name, bool ok) {
        ran.push_back(name);
        if (!ok) return make_error(name + " failed");
        return int(ran.size());
    }
    Result<void> check(const std::string& name, bool ok) {
        ran.push_back(name);
        if (!ok) return make_error(name + " failed");
        return {};
    }

    // Each PLATFORM_TRY either binds the value or returns the failure from chain at once. When all
    // three pass, a is 1 and c is 3, since "second" is recorded between them, giving "1,3".
    Result<std::string> chain(bool first, bool second, bool third) {
        PLATFORM_TRY(const int a, step("first", first));
        PLATFORM_TRY_VOID(check("second", second));
        PLATFORM_TRY(const int c, step("third", third));
        return std::to_string(a) + "," + std::to_string(c);
    }
};

TEST(Result, PropagationReturnsTheFirstFailureAndRunsNothingAfterIt) {
    struct Case {
        bool first, second, third;
        const char* result;  // the value, or the error
        std::vector<std::string> ran;
    };
    // In the third case, third is false as well, but its step never runs, because the failure of
    // second returns first.
    for (const auto& c : {Case{true, true, true, "1,3", {"first", "second", "third"}},
                          Case{false, true, true, "first failed", {"first"}},
                          Case{true, false, false, "second failed", {"first", "second"}},
                          Case{true, true, false, "third failed", {"first", "second", "third"}}}) {
        Steps steps;
        const auto r = steps.chain(c.first, c.second, c.third);
        EXPECT_EQ(r.ok(), c.first && c.second && c.third) << c.result;
        // One string stands for the expected value or the expected message, depending on whether
        // the chain succeeded.
        EXPECT_EQ(r.ok() ? *r : r.error().message(), c.result);
        EXPECT_EQ(steps.ran, c.ran) << c.result;
    }
}

// unique_ptr cannot be copied, so unbox compiling shows that PLATFORM_TRY moves the value out of
// the result.
Result<std::unique_ptr<int>> boxed(bool ok) {
    if (!ok) return make_error("no box");
    return std::make_unique<int>(5);
}

Result<int> unbox(bool ok) {
    PLATFORM_TRY(auto box, boxed(ok));
    return *box + 1;
}

// Given an existing variable, PLATFORM_TRY assigns to it instead of declaring one. On a failure it
// returns before assigning anything.
Result<void> assign_into(int& target, bool ok) {
    PLATFORM_TRY(target, number(ok, "not assigned"));
    return {};
}

TEST(Result, PropagationMovesValuesAndAssignsToExistingVariables) {
    EXPECT_EQ(unbox(true).value(), 6);
    EXPECT_EQ(unbox(false).error().message(), "no box");

    int target = 0;
    EXPECT_TRUE(assign_into(target, true).ok());
    EXPECT_EQ(target, 7);
    target = 1;
    EXPECT_EQ(assign_into(target, false).error().message(), "not assigned");
    EXPECT_EQ(target, 1) << "a failure leaves the target as it was";
}

}  // namespace
