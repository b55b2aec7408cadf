// The process's own arguments as the kernel keeps them, and the splitting of that form.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/command_line.hpp"

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsTheKernelsFormAtEachNul) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view raw;
        Args args;
    } cases[] = {
        {""sv, {}},
        {"prog\0"sv, {"prog"}},
        {"prog\0--flag\0value\0"sv, {"prog", "--flag", "value"}},
        {"prog\0\0last\0"sv, {"prog", "", "last"}},  // an empty argument is kept
        {"prog\0unended"sv, {"prog", "unended"}},    // the last NUL may be missing
        {"\0"sv, {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::split_command_line(c.raw), c.args) << c.raw;
}

TEST(CommandLine, TheOwnArgumentsAreThoseTheProgramWasStartedWith) {
    const Args own = platform::own_command_line();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own, ::testing::internal::GetArgvs());
}

}  // namespace
