// Tables the packer generated at build time from tiny folders (make_fixtures.sh), compiled and
// linked like the real one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/content/content_table.hpp"
#include "platform/content/embedded_content.hpp"
#include "platform/content/serve.hpp"

namespace content_fixture {
namespace one {
// Defined by the tables the packer generated; each namespace is one fixture folder.
platform::ContentRecord embedded_content_record();
}
namespace empty {
platform::ContentRecord embedded_content_record();
}
namespace names {
platform::ContentRecord embedded_content_record();
}
}  // namespace content_fixture

namespace {

// "<absent>" keeps a missing key apart from a present but empty file in failure messages.
std::string text(const std::optional<platform::ContentBytes>& bytes) {
    return bytes ? std::string(bytes->text()) : std::string("<absent>");
}

// One key needs a single displacement pair. A near-miss key finds nothing. With no .js file there
// are no script hashes. A request for a path that is not in the table is still answered 200 with
// /index.html.
TEST(GeneratedTable, OneFile) {
    const auto record = content_fixture::one::embedded_content_record();
    ASSERT_EQ(record.table.entries.size(), 1u);
    EXPECT_EQ(record.table.displacements.size(), 1u);
    EXPECT_EQ(record.table.find("/index.html"), &record.table.entries[0]);
    EXPECT_EQ(record.table.find("/index.htm"), nullptr);
    EXPECT_TRUE(record.script_hashes.empty());
    const platform::EmbeddedContent content(record);
    EXPECT_EQ(text(content.get("/index.html")), "<!DOCTYPE html><title>only</title>");
    const auto served = platform::serve_request(content, "tesmor://localhost/anything.js", "tesmor://localhost");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.key, "/index.html");
}

// With no files there is no /index.html to fall back on. Serving the root therefore answers 500,
// naming that file.
TEST(GeneratedTable, NoFile) {
    const auto record = content_fixture::empty::embedded_content_record();
    EXPECT_TRUE(record.table.entries.empty());
    EXPECT_TRUE(record.table.displacements.empty());
    EXPECT_TRUE(record.script_hashes.empty());
    EXPECT_EQ(record.page_map.hash_key, record.table.hash_key);
    EXPECT_EQ(record.table.find("/index.html"), nullptr);
    const platform::EmbeddedContent content(record);
    int visited = 0;
    content.iterate([&](std::string_view, std::span<const std::uint8_t>) { ++visited; });
    EXPECT_EQ(visited, 0);
    const auto served = platform::serve_request(content, "tesmor://localhost/", "tesmor://localhost");
    EXPECT_EQ(served.status, 500);
    EXPECT_EQ(served.body.text(), "asset not found: index.html");
}

TEST(GeneratedTable, NamesThatNeedEscapingSurviveByteForByte) {
    const auto record = content_fixture::names::embedded_content_record();
    const platform::EmbeddedContent content(record);
    struct Case {
        std::string key;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"/index.html", "<!DOCTYPE html><title>names</title>"},
        {"/quote\".txt", "quote"},
        {"/back\\slash.txt", "backslash"},
        {"/what?\?=.txt", "question"},
        {"/tab\tname.txt", "tab"},
        {"/space name.txt", "space"},
        {"/percent%41.txt", "percent"},
        {"/caf\xC3\xA9.txt", "accent"},
        {"/\\101\\060.txt", "octal"},
        {"/.hidden/.dot", "hidden"},
        {"/deep/er/still/file.js", "deep"},
        {"/empty.wav", ""},
    };
    EXPECT_EQ(record.table.entries.size(), cases.size());
    for (const auto& c : cases) {
        EXPECT_NE(record.table.find(c.key), nullptr) << c.key;
        EXPECT_EQ(text(content.get(c.key)), c.bytes) << c.key;
    }
    // 53 = 8 for "'sha256-", plus 44 base64 characters for the 32-byte digest, plus 1 for the
    // closing quote.
    ASSERT_EQ(record.script_hashes.size(), 1u);  // the one .js file
    EXPECT_EQ(record.script_hashes[0].value.size(), 53u);
}

}  // namespace
