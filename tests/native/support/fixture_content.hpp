#pragma once
// A real content table over files given in memory: real brotli streams and the packer's perfect
// hash, served by the real EmbeddedContent. For cases the content folder does not hold.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/content/content_table.hpp"
#include "platform/content/embedded_content.hpp"

namespace content_test {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text);
std::string text_of(const Bytes& bytes);

class FixtureContent {
public:
    explicit FixtureContent(std::vector<std::pair<std::string, Bytes>> files);
    FixtureContent(const FixtureContent&) = delete;
    FixtureContent& operator=(const FixtureContent&) = delete;

    const platform::EmbeddedContent& provider() const { return *content_; }
    const platform::ContentTable& table() const { return content_->record().table; }

    // Puts other bytes in place of `key`'s stored stream, e.g. a damaged one.
    void replace_stream(std::string_view key, Bytes stored);

private:
    void rebuild_record();

    std::vector<std::string> keys_;  // in slot order
    std::vector<Bytes> streams_;     // in slot order
    std::vector<platform::DisplacementPair> pairs_;
    std::vector<platform::ContentEntry> entries_;
    std::uint64_t hash_key_ = 0;
    std::unique_ptr<platform::EmbeddedContent> content_;
};

}  // namespace content_test
