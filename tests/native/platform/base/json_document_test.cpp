// The bounded parse of outside JSON: documents within the depth bound as the library reads them,
// deeper ones refused in one pass, text that is not JSON discarded.

#include <gtest/gtest.h>

#include <string>

#include "platform/base/json_document.hpp"

namespace {

// For example, arrays(2) gives "[[]]", which is two levels deep.
std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// For example, objects(2) gives {"k":{"k":1}}, with one level for each object.
std::string objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
    return text + "1" + std::string(depth, '}');
}

// Each text is at most kMaxJsonDepth levels deep. In the wrapped case, the outer object counts as
// one level on top of the kMaxJsonDepth - 1 arrays. Results must equal what nlohmann::json::parse
// gives for the same text.
TEST(JsonDocument, ReadsWhatTheLibraryReadsWithinTheBound) {
    for (const std::string& text :
         {std::string(R"({"mode":"windowed","l":[1,{"a":null}]})"), std::string("7"), std::string("\"s\""),
          arrays(platform::kMaxJsonDepth), "{\"a\":" + arrays(platform::kMaxJsonDepth - 1) + "}",
          objects(platform::kMaxJsonDepth)}) {
        const auto doc = platform::parse_json_document(text);
        ASSERT_TRUE(doc.ok()) << text.substr(0, 40) << ": " << doc.error().message();
        EXPECT_EQ(*doc, nlohmann::json::parse(text)) << text.substr(0, 40);
    }
}

// The first two texts are one level past the bound. The 200000-deep ones must be refused with the
// same message instead of being parsed level by level. The message text is compared word for word,
// number included.
TEST(JsonDocument, RefusesDeeperDocumentsSayingSo) {
    for (const std::string& text :
         {arrays(platform::kMaxJsonDepth + 1), "{\"a\":" + arrays(platform::kMaxJsonDepth) + "}",
          "[1,{\"b\":" + arrays(200000) + "},2]", std::string(200000, '['), objects(200000),
          objects(platform::kMaxJsonDepth + 1)}) {
        const auto doc = platform::parse_json_document(text);
        ASSERT_FALSE(doc.ok()) << text.substr(0, 40);
        EXPECT_EQ(doc.error().message(), "nested deeper than 128 levels");
    }
}

// Empty text, text cut short, a trailing comma, a byte that is not UTF-8 and text after a complete
// value all still give an ok result. That result holds a discarded value rather than an error.
TEST(JsonDocument, TextThatIsNotJsonIsDiscarded) {
    for (const char* text : {"", "{", "[1,]", "\xff", "{\"a\":1} x"}) {
        const auto doc = platform::parse_json_document(text);
        ASSERT_TRUE(doc.ok()) << text;
        EXPECT_TRUE(doc->is_discarded()) << text;
    }
}

}  // namespace
