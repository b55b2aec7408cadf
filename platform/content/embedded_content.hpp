/*
 * Serves a constant ContentRecord: get finds a key in the table and decompresses its stream,
 * iterate hands out every stream still compressed, and script_hashes adds a page's own hashes to
 * the shared ones.
 */
#pragma once
// EmbeddedContent: the content provider over a content record compiled into the program.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/content/content_provider.hpp"
#include "platform/content/content_table.hpp"

namespace platform {

class EmbeddedContent final : public ContentProvider {
public:
    explicit EmbeddedContent(ContentRecord record);
    std::optional<ContentBytes> get(std::string_view key) const override;
    void iterate(
        const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& fn) const override;
    std::vector<CspHash> script_hashes(std::string_view page_key) const override;
    const ContentRecord& record() const { return record_; }

private:
    // Held by value, but its spans point at the record's data, which must outlive this object.
    ContentRecord record_;
};

}  // namespace platform
