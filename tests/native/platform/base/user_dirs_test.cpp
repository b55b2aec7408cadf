// The user's base directories: a variable counts only when absolute, and paths are bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/base/user_dirs.hpp"
#include "tests/native/support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;

// XDG_DATA_HOME counts only when it starts with "/". Otherwise the result is HOME joined with
// ".local/share". Bytes that are not UTF-8 pass into the path unchanged. ScopedEnv puts the
// environment back after each case, and a null value leaves the variable unset, as the case names
// say.
TEST(UserDirs, AbsoluteValuesAsTheyAreElseUnderTheHome) {
    const struct {
        const char* name;
        const char* home;
        const char* data_home;
        std::optional<fs::path> data_dir;
    } cases[] = {
        {"an absolute variable", "/home/p", "/data/here", fs::path("/data/here")},
        {"a relative variable is ignored", "/home/p", "reld", fs::path("/home/p/.local/share")},
        {"a dot-relative variable is ignored", "/home/p", "./reld", fs::path("/home/p/.local/share")},
        {"an empty variable", "/home/p", "", fs::path("/home/p/.local/share")},
        {"no variable", "/home/p", nullptr, fs::path("/home/p/.local/share")},
        {"a home that is no valid text", "/tmp/h\xe9l", nullptr, fs::path("/tmp/h\xe9l/.local/share")},
        {"a variable that is no valid text", "/home/p", "/d\xff", fs::path("/d\xff")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScopedEnv env;
        env.set("HOME", c.home);
        env.set("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(platform::user_base_directory("XDG_DATA_HOME", ".local/share"), c.data_dir);
    }
}

// An unset, empty or relative HOME must be replaced from the password database. The entry differs
// from machine to machine, so only its being absolute is checked.
TEST(UserDirs, ARelativeOrMissingHomeIsTakenFromThePasswordDatabase) {
    for (const char* home : {"relative/home", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(home ? home : "<unset>");
        test_support::ScopedEnv env("HOME", home);
        const auto found = platform::home_directory();
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->is_absolute()) << *found;
    }
}

}  // namespace
