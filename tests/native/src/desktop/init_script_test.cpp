// The initialization script's text: server line, token line, bridge, in that order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/desktop/init_script.hpp"
#include "src/desktop/json_string.hpp"
#include "config/shell.hpp"

namespace tesmor {
namespace {

TEST(JsonString, Escapes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"it's", "\"it's\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"\x7f", "\"\x7f\""},
        {" ", "\" \""},  // the first character after the controls
        {"/</script>", "\"/</script>\""},
        {"\xc3\xa9\xe2\x80\xa8\xf0\x9f\x8e\xb2", "\"\xc3\xa9\xe2\x80\xa8\xf0\x9f\x8e\xb2\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.in), c.out) << c.in;
}

TEST(JsonString, RoundTripsThroughAJsonParser) {
    std::string every;
    // Every byte from 1 to 127, plus one two-byte UTF-8 sequence, must come back unchanged from a
    // real JSON parser.
    for (int c = 1; c < 128; ++c) every += static_cast<char>(c);
    every += "\xc3\xa9";
    EXPECT_EQ(nlohmann::json::parse(json_string(every)).get<std::string>(), every);
}

TEST(InitScript, ServerLine) {
    EXPECT_EQ(server_origin_script(), "window.__SERVER_URL__ = \"" + std::string(default_server_origin()) + "\";\n");
    EXPECT_TRUE(default_server_origin().starts_with("https://"));
    EXPECT_FALSE(default_server_origin().ends_with("/"));
}

TEST(InitScript, TokenLineKeepsTheValueInOneStatement) {
    // The token goes in as a double-quoted literal, so the apostrophe needs no escape, and a
    // storage failure is caught inside its own line.
    EXPECT_EQ(token_script("ab\"c'd\\e\nf"),
              "try{localStorage.setItem('tesmor_token',\"ab\\\"c'd\\\\e\\nf\");}catch(e){}\n");
}

TEST(InitScript, PartsInOrder) {
    const std::string without = initialization_script(std::nullopt);
    EXPECT_EQ(without, server_origin_script() + std::string(bridge_script()));
    // The bridge begins with a line feed, so an empty line separates it from the server line.
    EXPECT_NE(without.find(";\n\n"), std::string::npos);
    // An empty token adds no token line, the same as having no token.
    EXPECT_EQ(initialization_script(std::string()), without);

    const std::string with = initialization_script(std::string("tok"));
    EXPECT_EQ(with, server_origin_script() + token_script("tok") + std::string(bridge_script()));
}

TEST(InitScript, BridgeBeginsAndEndsWithALineFeed) {
    // Asserted first, so front and back are never read from an empty string.
    ASSERT_FALSE(bridge_script().empty());
    EXPECT_EQ(bridge_script().front(), '\n');
    EXPECT_EQ(bridge_script().back(), '\n');
}

}  // namespace
}  // namespace tesmor
