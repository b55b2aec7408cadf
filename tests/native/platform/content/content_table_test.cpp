// The content table (content_table.cpp) and the packer's perfect hash: slots, lookups, and the embedded table's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/native/support/alloc_counter.hpp"
#include "tools/content_packer/pack.hpp"
#include "tools/content_packer/perfect_hash.hpp"
#include "tests/native/support/fixture_content.hpp"
#include "platform/content/brotli.hpp"
#include "platform/content/content_table.hpp"
#include "platform/content/embedded_content.hpp"

namespace {

using content_test::Bytes;
using content_test::bytes_of;
using content_test::FixtureContent;

// The keys are distinct and spread over seven folders; for example, i = 9 gives
// "/folder2/file-9.js".
std::vector<std::string> sample_keys(std::size_t n) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i)
        keys.push_back("/folder" + std::to_string(i % 7) + "/file-" + std::to_string(i) + ".js");
    return keys;
}

// Every key in a slot of its own, as the lookup computes it, for table sizes around the
// five-keys-per-pair boundaries, the smallest tables and a large one.
TEST(PerfectHash, PlacesEveryKeyInASlotOfItsOwn) {
    // The expected pair count is n / 5 rounded up: 1 for n = 1 and n = 5, and 2 for n = 6 and n =
    // 11.
    for (const std::size_t n : {1u, 2u, 4u, 5u, 6u, 11u, 64u, 208u, 3000u}) {
        const auto keys = sample_keys(n);
        const auto hash = tesmor::packer::build_perfect_hash(keys);
        ASSERT_TRUE(hash.ok()) << n << ": " << hash.error().message();
        EXPECT_EQ(hash->pairs.size(), (n + 4) / 5) << n;
        ASSERT_EQ(hash->slot_of.size(), n);
        std::set<std::size_t> slots;
        for (std::size_t i = 0; i < n; ++i) {
            // The slot is recomputed as the lookup computes it. key_hashes with the table's
            // hash_key gives g, g modulo the pair count picks a pair, and displaced_slot gives the
            // slot, which must equal the packer's slot_of.
            const auto h = platform::key_hashes(keys[i], hash->hash_key);
            const auto pair = hash->pairs[h.g % hash->pairs.size()];
            EXPECT_EQ(platform::displaced_slot(h, pair, n), hash->slot_of[i]) << keys[i];
            EXPECT_LT(hash->slot_of[i], n);
            slots.insert(hash->slot_of[i]);
        }
        // n distinct slots below n means every slot holds exactly one key.
        EXPECT_EQ(slots.size(), n) << "two keys share a slot among " << n;
    }
}

// Two builds from the same keys must agree on the hash key, every slot and every pair, so packing
// the same content gives the same table.
TEST(PerfectHash, IsDeterministic) {
    const auto keys = sample_keys(208);
    const auto a = tesmor::packer::build_perfect_hash(keys);
    const auto b = tesmor::packer::build_perfect_hash(keys);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->hash_key, b->hash_key);
    EXPECT_EQ(a->slot_of, b->slot_of);
    ASSERT_EQ(a->pairs.size(), b->pairs.size());
    for (std::size_t i = 0; i < a->pairs.size(); ++i) {
        EXPECT_EQ(a->pairs[i].d1, b->pairs[i].d1);
        EXPECT_EQ(a->pairs[i].d2, b->pairs[i].d2);
    }
}

// With no keys, the build still succeeds and yields no pairs and no slots.
TEST(PerfectHash, NoKeysGiveNoPairs) {
    const auto hash = tesmor::packer::build_perfect_hash({});
    ASSERT_TRUE(hash.ok());
    EXPECT_TRUE(hash->pairs.empty());
    EXPECT_TRUE(hash->slot_of.empty());
}

// Two equal keys can never get slots of their own, so the build fails, and its message names the
// key.
TEST(PerfectHash, RejectsADuplicateKey) {
    const std::vector<std::string> keys{"/a.js", "/b.js", "/a.js"};
    const auto hash = tesmor::packer::build_perfect_hash(keys);
    ASSERT_FALSE(hash.ok());
    EXPECT_NE(hash.error().message().find("/a.js"), std::string::npos) << hash.error().message();
}

// A sequence that repeats itself early would retry the same failing key forever.
TEST(PerfectHash, HashKeySequenceDoesNotRepeatEarly) {
    // All 1000 values drawn from next() must be distinct.
    tesmor::packer::HashKeySequence seq;
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(seq.next());
    EXPECT_EQ(seen.size(), 1000u);
}

// Each file holds "content of " plus its key, so decoded bytes show which key they belong to.
std::vector<std::pair<std::string, Bytes>> sample_files(std::size_t n) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& key : sample_keys(n)) files.emplace_back(key, bytes_of("content of " + key));
    return files;
}

// Keys that differ from a present key by case, by one byte more or less, or by the leading "/".
std::vector<std::string> near_misses(const std::string& key) {
    // Flipping the lowest bit of the last byte turns ".js" into ".jr", since 's' is 0x73 and 'r'
    // is 0x72. Prefixing "/" gives a double slash.
    std::vector<std::string> out{"", key.substr(1), key + "x", key + "/", key.substr(0, key.size() - 1), "/" + key};
    std::string upper = key;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    out.push_back(upper);
    std::string changed = key;
    changed.back() = static_cast<char>(changed.back() ^ 1);
    out.push_back(changed);
    return out;
}

// find must return the address of the very entry in its slot. A near miss that happens to be
// another present key is skipped, because finding it would be correct.
TEST(ContentTable, FindsEveryKeyInItsSlotAndNothingElse) {
    for (const std::size_t n : {1u, 2u, 6u, 208u}) {
        FixtureContent fixture(sample_files(n));
        const auto& table = fixture.table();
        ASSERT_EQ(table.entries.size(), n);
        std::set<std::string> keys;
        for (const auto& e : table.entries) keys.insert(std::string(e.key));
        for (std::size_t slot = 0; slot < n; ++slot) {
            const std::string key(table.entries[slot].key);
            EXPECT_EQ(table.find(key), &table.entries[slot]) << key;
            for (const auto& miss : near_misses(key)) {
                if (keys.count(miss) == 0) {
                    EXPECT_EQ(table.find(miss), nullptr) << "'" << miss << "' in " << n;
                }
            }
        }
    }
}

// A lookup picks a pair by g modulo the pair count, so with no pairs there is nothing to pick. A
// table missing either array must therefore answer nullptr.
TEST(ContentTable, EmptyTableFindsNothing) {
    const platform::ContentTable empty;
    for (const std::string key : {"", "/", "/index.html"}) EXPECT_EQ(empty.find(key), nullptr) << key;

    // Entries without displacement pairs, or pairs without entries, are just as empty.
    const platform::ContentEntry entry{"/index.html", nullptr, 0};
    const platform::DisplacementPair pair{0, 0};
    platform::ContentTable no_pairs;
    no_pairs.entries = {&entry, 1};
    EXPECT_EQ(no_pairs.find("/index.html"), nullptr);
    platform::ContentTable no_entries;
    no_entries.displacements = {&pair, 1};
    EXPECT_EQ(no_entries.find("/index.html"), nullptr);
}

// The hit and miss strings are built before the counter starts, and the results are checked after
// it ends, so only the two finds are counted. missing starts non-null, so the nullptr proves that
// find set it.
TEST(ContentTable, LookupAllocatesNothing) {
    FixtureContent fixture(sample_files(208));
    const auto& table = fixture.table();
    const std::string hit(table.entries[17].key);
    const std::string miss = hit + "-absent";
    const platform::ContentEntry* found = nullptr;
    const platform::ContentEntry* missing = &table.entries[0];
    std::size_t count = 0;
    {
        content_test::AllocationCounter counter;
        found = table.find(hit);
        missing = table.find(miss);
        count = counter.count();
    }
    EXPECT_EQ(found, &table.entries[17]);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(EmbeddedContent, GetGivesBackTheExactBytes) {
    Bytes zeros(3 << 20, 0);  // stored in a few bytes: the buffer grows many times
    Bytes binary(70000);
    // binary holds bytes computed from each index, so the same data is packed on every run.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    const std::vector<std::pair<std::string, Bytes>> files{
        {"/index.html", bytes_of("<!DOCTYPE html><title>root</title>")},
        {"/sfx/empty.wav", {}},
        {"/zeros.bin", zeros},
        {"/noise.bin", binary},
        {"/one", bytes_of("x")},
    };
    FixtureContent fixture(files);
    for (const auto& [key, bytes] : files) {
        const auto got = fixture.provider().get(key);
        ASSERT_TRUE(got.has_value()) << key;
        EXPECT_TRUE(*got == bytes) << key << ": " << got->size() << " bytes instead of " << bytes.size();
    }
    // An empty file is still stored as a one-byte compressed stream, which get must turn back into
    // zero bytes.
    EXPECT_EQ(fixture.table().find("/sfx/empty.wav")->stored_size, 1u);  // an empty file is a one-byte stream
    // A key that is not in the table, including the empty key, gives no value at all rather than
    // empty bytes.
    EXPECT_FALSE(fixture.provider().get("/missing.html").has_value());
    EXPECT_FALSE(fixture.provider().get("").has_value());
}

// The block changes hands, never its place; what is left behind is empty, not dangling.
TEST(ContentBytes, MovesItsBlockAndLeavesTheSourceEmpty) {
    // A move keeps the block's address. release hands the block to its caller, who frees it with
    // std::free, and leaves the ContentBytes empty.
    FixtureContent fixture({{"/page.html", bytes_of("<p>the page</p>")}, {"/other.js", bytes_of("other")}});
    auto page = *fixture.provider().get("/page.html");
    const std::uint8_t* const block = page.data();
    platform::ContentBytes moved(std::move(page));
    EXPECT_EQ(moved.data(), block);
    EXPECT_EQ(moved.text(), "<p>the page</p>");
    EXPECT_TRUE(page.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(page.bytes().size(), 0u);

    auto other = *fixture.provider().get("/other.js");
    // other takes over moved's block, and the test then expects moved to be empty.
    other = std::move(moved);
    EXPECT_EQ(other.data(), block);
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
    std::uint8_t* const released = other.release();
    EXPECT_EQ(released, block);
    EXPECT_TRUE(other.empty());
    std::free(released);
}

// The page is long enough that cutting its stream in half or by one byte leaves a stream that is
// truly incomplete.
TEST(EmbeddedContent, DamagedStreamCountsAsAbsent) {
    const Bytes page = bytes_of(std::string(5000, 'a') + "<p>the page</p>" + std::string(5000, 'b'));
    const Bytes good = *tesmor::packer::brotli_compress(page, {});
    Bytes trailing = good;
    trailing.push_back(0);
    struct Case {
        const char* what;
        Bytes stored;
    };
    const std::vector<Case> cases{
        {"no bytes at all", {}},
        {"cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"last byte missing", Bytes(good.begin(), good.end() - 1)},
        {"bytes after the end of the stream", trailing},
        {"not brotli", bytes_of("<!DOCTYPE html>plain text, never compressed")},
    };
    for (const auto& c : cases) {
        FixtureContent fixture({{"/page.html", page}, {"/other.js", bytes_of("other")}});
        // replace_stream swaps the stored bytes of one key after packing, so only that entry is
        // damaged. /other.js must still decode to "other".
        fixture.replace_stream("/page.html", c.stored);
        EXPECT_FALSE(fixture.provider().get("/page.html").has_value()) << c.what;
        EXPECT_EQ(fixture.provider().get("/other.js"), bytes_of("other")) << c.what;
    }
}

// iterate hands over each key with the table's own stored bytes, at the same address and size,
// still compressed. The visits come in slot order, which the running count of seen keys follows.
TEST(EmbeddedContent, IterateVisitsEverySlotInOrderStillCompressed) {
    FixtureContent fixture(sample_files(23));
    std::vector<std::string> seen;
    fixture.provider().iterate([&](std::string_view key, std::span<const std::uint8_t> stored) {
        const auto& entry = fixture.table().entries[seen.size()];
        EXPECT_EQ(key, entry.key);
        EXPECT_EQ(stored.data(), entry.stored);
        EXPECT_EQ(stored.size(), entry.stored_size);
        EXPECT_EQ(platform::brotli_decompress(stored), bytes_of("content of " + std::string(key)));
        seen.emplace_back(key);
    });
    EXPECT_EQ(seen.size(), 23u);
}

TEST(EmbeddedContent, ScriptHashesAreTheListThenThePagesOwn) {
    const platform::CspHash list[] = {{platform::CspHash::Kind::Script, "'sha256-one'"},
                                      {platform::CspHash::Kind::Script, "'sha256-two'"}};
    const platform::CspHash inline_a[] = {{platform::CspHash::Kind::Script, "'sha256-inline-a'"}};
    const platform::CspHash inline_b[] = {{platform::CspHash::Kind::Style, "'sha256-style-b'"},
                                          {platform::CspHash::Kind::Script, "'sha256-inline-b'"}};

    // A page map over two pages, laid out by the same perfect hash as the content table.
    const std::vector<std::string> pages{"/a.html", "/b.html"};
    // The page map is built by hand. Entries placed at slot_of keep page_map's slot numbers in
    // step with page_entries.
    const auto hash = tesmor::packer::build_perfect_hash(pages);
    ASSERT_TRUE(hash.ok());
    std::vector<platform::ContentEntry> map_entries(2);
    std::vector<platform::PageHashes> page_entries(2);
    for (std::size_t i = 0; i < 2; ++i) {
        map_entries[hash->slot_of[i]] = {pages[i], nullptr, 0};
        page_entries[hash->slot_of[i]] = {pages[i], i == 0 ? std::span<const platform::CspHash>(inline_a)
                                                           : std::span<const platform::CspHash>(inline_b)};
    }
    platform::ContentRecord record;
    record.script_hashes = list;
    record.page_map.hash_key = hash->hash_key;
    record.page_map.displacements = hash->pairs;
    record.page_map.entries = map_entries;
    record.page_entries = page_entries;
    const platform::EmbeddedContent content(record);

    auto values = [](const std::vector<platform::CspHash>& v) {
        std::vector<std::string> out;
        for (const auto& h : v)
            out.push_back((h.kind == platform::CspHash::Kind::Script ? "script " : "style ") + std::string(h.value));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(values(content.script_hashes("/a.html")),
              (V{"script 'sha256-one'", "script 'sha256-two'", "script 'sha256-inline-a'"}));
    EXPECT_EQ(values(content.script_hashes("/b.html")),
              (V{"script 'sha256-one'", "script 'sha256-two'", "style 'sha256-style-b'", "script 'sha256-inline-b'"}));
    // A page that is not in the map gets only the shared list.
    EXPECT_EQ(values(content.script_hashes("/c.html")), (V{"script 'sha256-one'", "script 'sha256-two'"}));

    // With no page map at all, every page gets just the shared list.
    platform::ContentRecord empty_map;
    empty_map.script_hashes = list;
    EXPECT_EQ(values(platform::EmbeddedContent(empty_map).script_hashes("/a.html")),
              (V{"script 'sha256-one'", "script 'sha256-two'"}));
}

}  // namespace
