// Environment options: what each variable's text means, and when it is read at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/native/support/scoped_env.hpp"
#include "src/desktop/env_options.hpp"

namespace tesmor {
namespace {

// Every option variable unset but those given, for one case; all given back after it.
class Env : public test_support::ScopedEnv {
public:
    // Clears all six option variables first, so nothing from the surrounding environment reaches a
    // case; an entry with no value stays unset rather than being set to empty.
    explicit Env(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
        for (const char* name : {"TESMOR_MULTI", "TESMOR_TITLE", "TESMOR_AUTO_LOGIN", "TESMOR_WIN_POS", "TESMOR_DS_ID",
                                 "TESMOR_DATA_DIR"}) {
            set(name, nullptr);
        }
        for (const auto& [name, value] : vars) {
            if (value) set(name, value->c_str());
        }
    }
};

// Only the exact texts true and 1 turn the mode on; case changes, surrounding whitespace, a
// trailing newline and other yes-like words all leave it off.
TEST(MultiInstance, OnlyExactTrueOrOne) {
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {
        {"true", true}, {"1", true},   {std::nullopt, false}, {"", false},   {"TRUE", false}, {"True", false},
        {"yes", false}, {"on", false}, {"0", false},          {" 1", false}, {"1 ", false},   {"true\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_multi_instance(c.value), c.on) << (c.value ? "'" + *c.value + "'" : "unset");
    }
}

TEST(MultiInstance, InvalidTextIsOff) {
    // A value that env_text rejects counts as unset, so the mode stays off although the text
    // begins with 1.
    Env env({{"TESMOR_MULTI", std::string("1\xff")}});
    EXPECT_FALSE(multi_instance_mode());
    EXPECT_FALSE(env_text("TESMOR_MULTI").has_value());
}

// A position is exactly two decimal numbers split by one comma. Whitespace around each number,
// signs and exponents pass, while hex, an inner space, a missing part or a third part fail.
TEST(WinPos, Parsing) {
    using P = std::optional<std::pair<double, double>>;
    const struct {
        const char* text;
        P expected;
    } cases[] = {
        {"100,200", std::pair{100.0, 200.0}},
        {" 100 , 200 ", std::pair{100.0, 200.0}},
        {"\t100,\t200\n", std::pair{100.0, 200.0}},
        {"1e2,5", std::pair{100.0, 5.0}},
        {"-10.5,+3", std::pair{-10.5, 3.0}},
        {"100;200", std::nullopt},
        {"100,", std::nullopt},
        {",200", std::nullopt},
        {"100,200,300", std::nullopt},
        {"ab,cd", std::nullopt},
        {"", std::nullopt},
        {"0x10,5", std::nullopt},
        {"1 0,5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_win_pos(c.text), c.expected) << c.text;
}

// An id is a whole number from 0 to 255. One leading plus, leading zeros and surrounding spaces
// pass; 256, negatives, fractions, a doubled sign and a value too long for any integer fail.
TEST(DsId, Parsing) {
    const struct {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"0", 0},
        {"255", 255},
        {"+7", 7},
        {" 12 ", 12},
        {"007", 7},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"ab", std::nullopt},
        {"++1", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto id = parse_ds_id(c.text);
        EXPECT_EQ(id ? std::optional<int>(*id) : std::nullopt, c.expected) << c.text;
    }
}

TEST(EnvOptions, DefaultsWithNothingSet) {
    Env env({});
    const auto o = read_env_options();
    EXPECT_FALSE(o.multi);
    // With nothing set, the title falls back to TESMOR and every other option is off or absent.
    EXPECT_EQ(o.title, "TESMOR");
    EXPECT_FALSE(o.auto_login);
    EXPECT_FALSE(o.position);
    EXPECT_FALSE(o.data_dir);
}

TEST(EnvOptions, EmptyTitleStaysEmptyAndEmptyTokenIsNone) {
    // A title set to empty is kept as empty rather than replaced by the default, while an empty
    // login token counts as no token.
    Env env({{"TESMOR_TITLE", ""}, {"TESMOR_AUTO_LOGIN", ""}});
    const auto o = read_env_options();
    EXPECT_EQ(o.title, "");
    EXPECT_FALSE(o.auto_login);
}

TEST(EnvOptions, MultiInstanceOnlyOptionsAreIgnoredOutsideIt) {
    // The position, id and directory are all valid, but multi-instance mode is off, so the
    // position and directory are dropped.
    Env env({{"TESMOR_WIN_POS", "100,200"}, {"TESMOR_DS_ID", "3"}, {"TESMOR_DATA_DIR", "/tmp/x"}});
    const auto o = read_env_options();
    EXPECT_FALSE(o.position);
    EXPECT_FALSE(o.data_dir);
}

// The directory is kept only when multi mode is on, the id parses within range and the directory
// text is not empty.
TEST(EnvOptions, DataDirNeedsAValidDsId) {
    const struct {
        std::optional<std::string> ds_id, dir;
        std::optional<std::string> expected;
    } cases[] = {
        {"3", "/tmp/a", "/tmp/a"}, {std::nullopt, "/tmp/a", std::nullopt}, {"256", "/tmp/a", std::nullopt},
        {"3", "", std::nullopt},   {"3", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new Env on each pass gives the variables back before the next case sets its own.
        Env env({{"TESMOR_MULTI", "1"}, {"TESMOR_DS_ID", c.ds_id}, {"TESMOR_DATA_DIR", c.dir}});
        EXPECT_EQ(read_env_options().data_dir, c.expected) << c.ds_id.value_or("unset");
    }
}

TEST(EnvOptions, MultiInstanceReadsPosition) {
    // The space after the comma in 30, 40 is accepted, as in the parsing table.
    Env env({{"TESMOR_MULTI", "true"}, {"TESMOR_WIN_POS", "30, 40"}, {"TESMOR_TITLE", "P2"}});
    const auto o = read_env_options();
    EXPECT_TRUE(o.multi);
    EXPECT_EQ(o.position, (std::pair{30.0, 40.0}));
    EXPECT_EQ(o.title, "P2");
}

}  // namespace
}  // namespace tesmor
