// The embedded content table built from the real content folder, checked against that folder
// and the packer's manifest. Counts come from what is there, never from fixed numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "build_config.hpp"
#include "embedded_content.hpp"
#include "platform/content/content_table.hpp"
#include "platform/content/embedded_content.hpp"
#include "tests/native/support/test_files.hpp"

namespace {

namespace fs = std::filesystem;
using content_test::read_bytes;

// The packed output folder in the build tree. Its files are read once in SetUpTestSuite, and every
// test compares the embedded table against them.
const fs::path kWebDist = fs::path(TESMOR_BINARY_DIR) / "web-dist";
// The unpacked source folder. The last test expects web-dist to match it, except for the stamped
// page.
const fs::path kGameSrc = fs::path(TESMOR_SOURCE_DIR) / "game-src";

// All tests here share this fixture. The manifest and the folder contents load once per suite, and
// table() hands out the embedded table, so each test only reads state and never changes it.
class RealContent : public ::testing::Test {
protected:
    // A failing ASSERT here only returns from this function, and gtest reports the suite setup as
    // failed. sodium_init returns a negative value only on failure and 1 when already initialised,
    // so >= 0 accepts both successful cases.
    static void SetUpTestSuite() {
        ASSERT_GE(sodium_init(), 0);
        std::ifstream in(fs::path(TESMOR_BINARY_DIR) / "content" / "manifest.json");
        ASSERT_TRUE(in) << "no manifest: build the tesmor_content target first";
        manifest_ = nlohmann::json::parse(in);
        files_ = content_test::files_under(kWebDist);
    }

    static const platform::ContentTable& table() {
        // This function-local static is built on the first call and kept for the whole process.
        // The returned reference to its table therefore stays valid across all tests.
        static const platform::ContentRecord kRecord = tesmor::embedded_content_record();
        return kRecord.table;
    }

    static inline nlohmann::json manifest_;
    // Keyed by paths such as "/index.html", each holding the file's exact bytes. std::map keeps
    // the keys in byte order.
    static inline std::map<std::string, std::vector<std::uint8_t>> files_;
};

// Three views of one key set must agree: the manifest's slot list, the table's entries in slot
// order, and the folder on disk. The manifest's hash key and displacement pairs must also equal
// those compiled into the table.
TEST_F(RealContent, TableManifestAndFolderHoldTheSameKeys) {
    ASSERT_FALSE(files_.empty());
    ASSERT_TRUE(files_.count("/index.html")) << "the root page must be present: every miss falls back on it";
    const auto& slots = manifest_.at("slots");
    // The sizes are asserted before the loop below indexes slots and entries by the same position.
    // A mismatch then stops the test instead of reading past an end.
    ASSERT_EQ(slots.size(), files_.size());
    ASSERT_EQ(table().entries.size(), files_.size());
    EXPECT_EQ(manifest_.at("files").get<std::size_t>(), files_.size());

    std::set<std::string> in_manifest;
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        // Slot i in the manifest must say i and carry the key of the table's entry i. This makes
        // the manifest's slot order the table's entry order.
        EXPECT_EQ(slots[slot].at("slot").get<std::size_t>(), slot);
        EXPECT_EQ(slots[slot].at("key").get<std::string>(), table().entries[slot].key);
        in_manifest.insert(slots[slot].at("key").get<std::string>());
    }
    std::set<std::string> in_folder;
    for (const auto& [key, bytes] : files_) in_folder.insert(key);
    EXPECT_EQ(in_manifest, in_folder);

    // The manifest writes the hash key as a hexadecimal string. Parsing it in base 16 gives the
    // integer the table holds.
    EXPECT_EQ(std::stoull(manifest_.at("hash_key").get<std::string>(), nullptr, 16), table().hash_key);
    const auto& pairs = manifest_.at("displacements");
    // There is one displacement pair per five keys, rounded up: 12 files give (12 + 4) / 5 = 3
    // pairs, and 10 files give 2.
    ASSERT_EQ(pairs.size(), (files_.size() + 4) / 5);
    ASSERT_EQ(table().displacements.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i][0].get<std::uint32_t>(), table().displacements[i].d1);
        EXPECT_EQ(pairs[i][1].get<std::uint32_t>(), table().displacements[i].d2);
    }
}

// For each slot, a lookup by key must land on that same entry, decoding must yield the folder's
// bytes, and the manifest's per-slot sizes and SHA-256 must match. Afterwards the streams are
// checked for layout and total size.
TEST_F(RealContent, EveryKeyIsFoundInItsOwnSlotAndGivesTheExactBytes) {
    const platform::EmbeddedContent content(tesmor::embedded_content_record());
    const auto& slots = manifest_.at("slots");
    std::uint64_t original = 0;
    std::map<const std::uint8_t*, std::size_t> streams;  // start -> size, in address order
    for (std::size_t slot = 0; slot < table().entries.size(); ++slot) {
        const auto& entry = table().entries[slot];
        const std::string key(entry.key);
        SCOPED_TRACE(key);
        // Comparing addresses rather than contents proves that find returns the entry at this
        // slot, not just any entry with an equal key.
        EXPECT_EQ(table().find(key), &entry);
        ASSERT_TRUE(files_.count(key));
        const auto& bytes = files_.at(key);

        const auto got = content.get(key);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == bytes) << got->size() << " bytes instead of " << bytes.size();

        EXPECT_EQ(slots[slot].at("stored_size").get<std::size_t>(), entry.stored_size);
        EXPECT_EQ(slots[slot].at("original_size").get<std::size_t>(), bytes.size());
        EXPECT_EQ(slots[slot].at("sha256").get<std::string>(), content_test::sha256_hex_of(bytes));
        // Every stream declares the 2^22-byte window: first bit set, next three bits 5 (17 + 5).
        ASSERT_GE(entry.stored_size, 1u);
        EXPECT_EQ(entry.stored[0] & 0x0f, 0x0b) << "window bits of " << key;
        if (bytes.empty()) {
            EXPECT_EQ(entry.stored_size, 1u) << "an empty file is a one-byte stream";
        }
        original += bytes.size();
        // Slots sharing one stream write the same start here, so the map keeps each distinct
        // stream once. The stored total below therefore counts shared streams a single time.
        streams[entry.stored] = entry.stored_size;
    }
    EXPECT_EQ(manifest_.at("original_bytes").get<std::uint64_t>(), original);

    // Distinct streams lie one after another in the blob and never overlap.
    std::uint64_t stored = 0;
    const std::uint8_t* end = nullptr;
    for (const auto& [start, size] : streams) {
        if (end != nullptr) {
            // Equality is allowed: a stream may begin exactly where the previous one ends.
            EXPECT_GE(start, end);
        }
        end = start + size;
        stored += size;
    }
    EXPECT_EQ(manifest_.at("stored_bytes").get<std::uint64_t>(), stored);
}

// Checks deduplication both ways: equal contents must map to a single stream pointer, and no
// stream pointer may serve two different contents. The manifest's stream count and shared groups
// must then match.
TEST_F(RealContent, IdenticalFilesShareOneStreamAndOthersDoNot) {
    std::map<std::vector<std::uint8_t>, std::set<const std::uint8_t*>, content_test::BytesLess> stream_of_bytes;
    std::map<const std::uint8_t*, std::set<std::vector<std::uint8_t>, content_test::BytesLess>> bytes_of_stream;
    for (const auto& entry : table().entries) {
        const auto& bytes = files_.at(std::string(entry.key));
        stream_of_bytes[bytes].insert(entry.stored);
        bytes_of_stream[entry.stored].insert(bytes);
    }
    for (const auto& [bytes, streams] : stream_of_bytes) {
        EXPECT_EQ(streams.size(), 1u) << "a content of " << bytes.size() << " bytes is stored more than once";
    }
    // Each stream address used by the entries must hold one content, so the number of addresses
    // equals the number of distinct streams.
    for (const auto& [stream, contents] : bytes_of_stream) EXPECT_EQ(contents.size(), 1u);
    EXPECT_EQ(manifest_.at("streams").get<std::size_t>(), bytes_of_stream.size());

    // The manifest names the same sharing.
    std::set<std::set<std::size_t>> shared_in_manifest;
    for (const auto& group : manifest_.at("shared_streams")) {
        shared_in_manifest.insert(group.at("slots").get<std::set<std::size_t>>());
    }
    std::set<std::set<std::size_t>> shared_in_table;
    std::map<const std::uint8_t*, std::set<std::size_t>> slots_of_stream;
    for (std::size_t slot = 0; slot < table().entries.size(); ++slot)
        slots_of_stream[table().entries[slot].stored].insert(slot);
    for (const auto& [stream, slots] : slots_of_stream) {
        // Only streams used by two or more slots count as shared, so the manifest must list
        // exactly those groups. Groups are compared as sets of slot numbers, so their order does
        // not matter.
        if (slots.size() > 1) shared_in_table.insert(slots);
    }
    EXPECT_EQ(shared_in_manifest, shared_in_table);
}

// Builds close variants of every real key and expects find to reject each one. A lookup must
// therefore match the whole key byte for byte.
TEST_F(RealContent, NearMissesAreAbsent) {
    std::set<std::string> keys;
    for (const auto& e : table().entries) keys.emplace(e.key);
    EXPECT_EQ(table().find(""), nullptr);
    EXPECT_EQ(table().find("/"), nullptr);
    for (const auto& key : keys) {
        std::string upper = key, lower = key, first_flipped = key;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // This is where the file name starts, after the last '/'. A key with no '/' gives npos +
        // 1, which wraps to 0. For "/img/Logo.png" it is 5, and flipping bit 0x20 of 'L' gives
        // "/img/logo.png".
        const std::size_t name = key.rfind('/') + 1;
        if (name < key.size() && std::isalpha(static_cast<unsigned char>(key[name]))) {
            first_flipped[name] = static_cast<char>(key[name] ^ 0x20);
        }
        const std::vector<std::string> misses{upper,         lower,     first_flipped,
                                              key + "x",     key + "/", key.substr(0, key.size() - 1),
                                              key.substr(1), "/" + key, key + std::string(1, '\0')};
        for (const auto& miss : misses) {
            // A variant that is itself a real key, such as a lower-case form that also exists, is
            // skipped rather than expected to be missing.
            if (keys.count(miss) == 0) {
                EXPECT_EQ(table().find(miss), nullptr) << "'" << miss << "' for " << key;
            }
        }
    }
}

// The record's script hashes must be those of every .js file, in the folder's key order, and must
// equal the manifest's list.
TEST_F(RealContent, ScriptHashListCoversEveryScriptInWalkOrder) {
    const auto record = tesmor::embedded_content_record();
    std::vector<std::string> expected;  // files_ is ordered by key bytes, the packer's walk order
    for (const auto& [key, bytes] : files_) {
        if (key.ends_with(".js")) expected.push_back(content_test::script_hash_of(bytes));
    }
    std::vector<std::string> got;
    for (const auto& h : record.script_hashes) {
        EXPECT_EQ(h.kind, platform::CspHash::Kind::Script);
        EXPECT_EQ(h.value.size(), 53u) << h.value;
        got.emplace_back(h.value);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(manifest_.at("script_hashes").get<std::vector<std::string>>(), expected);

    // The inline-script map is empty under the same hash key, so a page gets the list alone.
    EXPECT_EQ(record.page_map.hash_key, record.table.hash_key);
    EXPECT_TRUE(record.page_map.displacements.empty());
    EXPECT_TRUE(record.page_map.entries.empty());
    EXPECT_TRUE(record.page_entries.empty());
    const platform::EmbeddedContent content(record);
    std::vector<std::string> for_page;
    for (const auto& h : content.script_hashes("/tesmor.html")) for_page.emplace_back(h.value);
    EXPECT_EQ(for_page, expected);
}

// web-dist must hold exactly the source keys, with every file byte-identical. The exception is
// /tesmor.html, in which every @BUILD_VERSION@ is replaced by the build version.
TEST_F(RealContent, ContentFolderIsTheSourceWithTheBuildVersionStamped) {
    const auto source = content_test::files_under(kGameSrc);
    std::set<std::string> source_keys, dist_keys;
    for (const auto& [k, v] : source) source_keys.insert(k);
    for (const auto& [k, v] : files_) dist_keys.insert(k);
    EXPECT_EQ(dist_keys, source_keys);

    const std::string placeholder = "@BUILD_VERSION@";
    const std::string version(build_config::build_version);
    for (const auto& [key, bytes] : source) {
        // A key missing from web-dist was already reported by the key-set comparison above.
        // Skipping it here avoids an exception from at().
        if (!files_.count(key)) continue;
        if (key != "/tesmor.html") {
            EXPECT_TRUE(files_.at(key) == bytes) << key << " differs from its source";
            continue;
        }
        std::string page(bytes.begin(), bytes.end());
        ASSERT_NE(page.find(placeholder), std::string::npos) << "the source page keeps the placeholder";
        // Replaces every occurrence, not just the first, to build the page the stamped file must
        // equal.
        for (std::size_t at; (at = page.find(placeholder)) != std::string::npos;)
            page.replace(at, placeholder.size(), version);
        const std::string stamped(files_.at(key).begin(), files_.at(key).end());
        EXPECT_EQ(stamped, page);
        EXPECT_EQ(stamped.find(placeholder), std::string::npos);
        EXPECT_NE(stamped.find(version), std::string::npos);
    }
    // Confirms the page exists in the source, so the stamping branch above cannot have been
    // silently skipped.
    EXPECT_TRUE(source.count("/tesmor.html"));
}

}  // namespace
