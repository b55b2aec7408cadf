// The store's files: plain names only, whole writes, damaged and oversized files left alone.

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "platform/base/gobject.hpp"
#include "platform/plugins/store/key_value_store.hpp"
#include "tests/native/support/file_text.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace {

using platform::Json;
using platform::KeyValueStore;
using test_support::read_text;
using test_support::TempDir;
using test_support::write_text;

// A candidate store file name and whether store_file_path should accept it.
struct PathCase {
    const char* name;
    bool ok;
};

class StorePath : public ::testing::TestWithParam<PathCase> {};

// When a name is accepted, the path is the directory, a slash and the name, unchanged. When it is
// refused, the message must quote the name in backticks.
TEST_P(StorePath, OnlyPlainNames) {
    const auto r = platform::store_file_path("/data/app", GetParam().name);
    ASSERT_EQ(r.ok(), GetParam().ok) << GetParam().name;
    if (r.ok()) {
        EXPECT_EQ(*r, std::string("/data/app/") + GetParam().name);
    } else {
        EXPECT_NE(r.error().message().find("plain file name"), std::string::npos) << r.error().message();
        EXPECT_NE(r.error().message().find(std::string("`") + GetParam().name + "`"), std::string::npos)
            << r.error().message();
    }
}

// Leading dots and an inner ".." still count as plain names. Empty, ".", "..", and any name with a
// slash at its start, middle or end are refused.
INSTANTIATE_TEST_SUITE_P(Table, StorePath,
                         ::testing::Values(PathCase{"settings.json", true}, PathCase{".hidden.json", true},
                                           PathCase{"a..b", true}, PathCase{"", false}, PathCase{".", false},
                                           PathCase{"..", false}, PathCase{"../x.json", false},
                                           PathCase{"/etc/passwd", false}, PathCase{"sub/x.json", false},
                                           PathCase{"x/", false}));

// 255 characters are accepted. A 100000-character name is refused with a message under 300
// characters, so the message cannot quote the whole name.
TEST(StorePath, NamesLongerThanAFileNameAreRefusedQuotingTheirStart) {
    EXPECT_TRUE(platform::store_file_path("/data/app", std::string(255, 'n')).ok());
    const auto r = platform::store_file_path("/data/app", std::string(100000, 'n'));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("plain file name"), std::string::npos) << r.error().message();
    EXPECT_LT(r.error().message().size(), 300u) << r.error().message();
}

// The file and its nested directory do not exist yet, and open starts from the defaults. Keys keep
// their insertion order: "volume" comes from the defaults, then "name" follows; setting "volume"
// again keeps its place, and that order also holds in the saved file.
TEST(KeyValueStore, MissingFileStartsFromDefaultsAndSavesWhole) {
    TempDir dir;
    const std::string path = dir.file("nested/s.json");
    auto store = KeyValueStore::open(path, Json{{"volume", 5}}, false);
    ASSERT_TRUE(store.ok()) << store.error().message();
    EXPECT_EQ(store->length(), 1u);
    ASSERT_TRUE(store->set("name", "Zoë").ok());
    ASSERT_TRUE(store->set("volume", 7).ok());
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"volume", "name"}));
    ASSERT_TRUE(store->save().ok());

    // Reopening with empty defaults shows the values come from the saved file and not from
    // defaults.
    auto again = KeyValueStore::open(path, Json::object(), false);
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(*again->get("name"), "Zoë");
    EXPECT_EQ(*again->get("volume"), 7);
    EXPECT_EQ(Json::parse(read_text(path)), (Json{{"volume", 7}, {"name", "Zoë"}}));
}

TEST(KeyValueStore, EditingOperations) {
    TempDir dir;
    auto store = KeyValueStore::open(dir.file("s.json"), Json{{"a", 1}}, false);
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(store->set("b", Json::array({1, 2})).ok());
    EXPECT_TRUE(store->has("b"));
    EXPECT_EQ(store->get("missing"), nullptr);
    EXPECT_EQ(store->values(), (Json::array({1, Json::array({1, 2})})));
    EXPECT_EQ(store->entries(), Json::parse(R"([["a",1],["b",[1,2]]])"));
    // erase reports whether the key was present, so a second erase of the same key returns false.
    EXPECT_TRUE(store->erase("a"));
    EXPECT_FALSE(store->erase("a"));
    store->clear();
    EXPECT_EQ(store->length(), 0u);
    // clear empties the store, while reset restores the defaults given to open.
    store->reset();
    EXPECT_EQ(store->keys(), std::vector<std::string>{"a"});
}

TEST(KeyValueStore, DamagedFileIsAnErrorAndStaysUntouched) {
    TempDir dir;
    // Invalid JSON, an array, a string and an empty file are all refused with the same message,
    // and each file's text is left as it was.
    for (const char* text : {"{not json", "[1,2]", "\"text\"", ""}) {
        const std::string path = dir.file("bad.json");
        write_text(path, text);
        auto store = KeyValueStore::open(path, Json::object(), false);
        ASSERT_FALSE(store.ok()) << text;
        EXPECT_NE(store.error().message().find("does not hold a JSON object"), std::string::npos)
            << store.error().message();
        EXPECT_EQ(read_text(path), text);
    }
}

// Builds an object whose "a" holds depth nested arrays, depth + 1 levels in all; for example,
// nested(2) is {"a":[[]]}.
std::string nested(std::size_t depth) { return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}"; }

// nested(128) is 129 levels and is refused together with the huge case; nested(127) is exactly 128
// levels and opens. In "big" the string alone is kMaxStoreBytes long, so the file is over the
// bound.
TEST(KeyValueStore, TooDeepOrTooLargeFileIsAnErrorAndStaysUntouched) {
    TempDir dir;
    const std::string big = "{\"k\":\"" + std::string(platform::kMaxStoreBytes, 'x') + "\"}";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {nested(200000), "is nested deeper than 128 levels; it is left unchanged"},
        {nested(128), "is nested deeper than 128 levels; it is left unchanged"},
        {big, "is larger than 1 MiB; it is left unchanged"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("bad.json");
        write_text(path, c.text);
        auto store = KeyValueStore::open(path, Json::object(), false);
        ASSERT_FALSE(store.ok()) << c.error;
        EXPECT_NE(store.error().message().find(c.error), std::string::npos) << store.error().message();
        // The bound grows only with the path, so the message cannot echo the file's contents.
        EXPECT_LT(store.error().message().size(), 300u + path.size());
        EXPECT_EQ(read_text(path), c.text);
    }
    // Just inside the bounds: the object and 127 arrays in it.
    write_text(dir.file("deep.json"), nested(127));
    EXPECT_TRUE(KeyValueStore::open(dir.file("deep.json"), Json::object(), false).ok());
}

TEST(KeyValueStore, SetThatWouldOutgrowTheFileBoundIsRefusedAndChangesNothing) {
    TempDir dir;
    const std::string path = dir.file("s.json");
    auto store = KeyValueStore::open(path, Json::object(), false);
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(store->set("k", "small").ok());
    const std::string half(platform::kMaxStoreBytes / 2, 'x');
    ASSERT_TRUE(store->set("a", half).ok());
    // After "k" and the half-bound "a", a second half-bound value is refused both as a new key "b"
    // and as a replacement for "k". Either way, two halves plus the JSON around them exceed the
    // bound. The message quotes the key and the path.
    for (const char* key : {"b", "k"}) {
        const auto refused = store->set(key, half);
        ASSERT_FALSE(refused.ok()) << key;
        EXPECT_EQ(refused.error().message(),
                  "store " + path + " would be larger than 1 MiB; `" + std::string(key) + "` is not set");
    }
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"k", "a"}));
    EXPECT_EQ(*store->get("k"), "small");
    // Indentation counts: a value small in the call may write a large file.
    Json deep = Json::array();
    for (int i = 0; i < 5000; ++i) deep.push_back(0);
    // Each of the 5000 zeros ends up 121 levels deep, so the indentation is repeated on each of
    // their lines even though the compact dump stays under 20000 bytes.
    for (int i = 0; i < 120; ++i) deep = Json::array({deep});
    EXPECT_LT(deep.dump().size(), 20000u);
    EXPECT_FALSE(store->set("deep", deep).ok());
    EXPECT_FALSE(store->has("deep"));
    // Refused sets leave nothing behind, so the saved file stays within the bound.
    ASSERT_TRUE(store->save().ok());
    EXPECT_LE(read_text(path).size(), platform::kMaxStoreBytes);

    // Defaults that alone exceed the bound make open fail before anything is written.
    const auto too_large = KeyValueStore::open(dir.file("d.json"), Json{{"a", half}, {"b", half}}, false);
    ASSERT_FALSE(too_large.ok());
    EXPECT_NE(too_large.error().message().find("would be larger than 1 MiB with these defaults"), std::string::npos)
        << too_large.error().message();
}

TEST(KeyValueStore, ReloadTakesTheFileAndKeepsDataWhenItIsDamaged) {
    TempDir dir;
    const std::string path = dir.file("s.json");
    auto store = KeyValueStore::open(path, Json::object(), false);
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE(store->set("x", 1).ok());
    write_text(path, R"({"y": 2})");
    // reload replaces the in-memory contents with the file's, dropping the unsaved "x". If the
    // file is damaged, reload fails and keeps what was loaded.
    ASSERT_TRUE(store->reload().ok());
    EXPECT_FALSE(store->has("x"));
    EXPECT_EQ(*store->get("y"), 2);
    write_text(path, "garbage");
    EXPECT_FALSE(store->reload().ok());
    EXPECT_EQ(*store->get("y"), 2);
}

TEST(KeyValueStore, SaveReportsAnUnwritableDirectory) {
    TempDir dir;
    // open succeeds while "sub" does not exist yet. A regular file then takes its place, so save
    // fails with ENOTDIR and leaves that file untouched.
    auto store = KeyValueStore::open(dir.file("sub/s.json"), Json::object(), false);
    ASSERT_TRUE(store.ok()) << store.error().message();
    write_text(dir.file("sub"), "a file where the directory should be");
    ASSERT_TRUE(store->set("k", 1).ok());
    const auto saved = store->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message().find("cannot create the store directory"), std::string::npos)
        << saved.error().message();
    EXPECT_NE(saved.error().message().find(std::strerror(ENOTDIR)), std::string::npos) << saved.error().message();
    EXPECT_EQ(read_text(dir.file("sub")), "a file where the directory should be");
}

}  // namespace
