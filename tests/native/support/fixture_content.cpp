// A real content table over files given in memory.
#include "tests/native/support/fixture_content.hpp"

#include <stdexcept>

#include "tools/content_packer/pack.hpp"
#include "tools/content_packer/perfect_hash.hpp"

namespace content_test {

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The packer's perfect hash is built over the keys first. Then each file is brotli-compressed with
// default options and stored at the slot the hash gives file i, so keys_ and streams_ end up in
// slot order. If the hash or a compression fails, a runtime_error carries the packer's message.
FixtureContent::FixtureContent(std::vector<std::pair<std::string, Bytes>> files) {
    std::vector<std::string> keys;
    for (const auto& f : files) keys.push_back(f.first);
    auto hash = tesmor::packer::build_perfect_hash(keys);
    if (!hash) throw std::runtime_error(hash.error().message());
    hash_key_ = hash->hash_key;
    pairs_ = hash->pairs;
    keys_.resize(files.size());
    streams_.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto stored = tesmor::packer::brotli_compress(files[i].second, {});
        if (!stored) throw std::runtime_error(stored.error().message());
        keys_[hash->slot_of[i]] = files[i].first;
        streams_[hash->slot_of[i]] = std::move(*stored);
    }
    rebuild_record();
}

// Every slot is compared with the key. For an unknown key nothing is replaced, but the record is
// still rebuilt.
void FixtureContent::replace_stream(std::string_view key, Bytes stored) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) streams_[i] = std::move(stored);
    }
    rebuild_record();
}

// entries_ point into the buffers of streams_, so this has to run after any change to streams_.
// The EmbeddedContent is then made again over the fresh record, so the old one is never read after
// its pointers may have moved.
void FixtureContent::rebuild_record() {
    entries_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        entries_.push_back({keys_[i], streams_[i].data(), streams_[i].size()});
    }
    platform::ContentRecord record;
    record.table.hash_key = hash_key_;
    record.table.displacements = pairs_;
    record.table.entries = entries_;
    content_ = std::make_unique<platform::EmbeddedContent>(record);
}

}  // namespace content_test
