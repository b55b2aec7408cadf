// EmbeddedContent: lookup, decompression and iteration over a compiled-in content record.
#include "platform/content/embedded_content.hpp"

#include "platform/content/brotli.hpp"
#include "platform/content/file_pages.hpp"

namespace platform {

EmbeddedContent::EmbeddedContent(ContentRecord record) : record_(record) {}

std::optional<ContentBytes> EmbeddedContent::get(std::string_view key) const {
    const ContentEntry* entry = record_.table.find(key);
    if (entry == nullptr) return std::nullopt;
    const std::span<const std::uint8_t> stored{entry->stored, entry->stored_size};
    std::optional<ContentBytes> bytes = brotli_decompress(stored);
    // Read once per page load, a stream would otherwise stay resident as long as the program runs.
    if (record_.streams_in_file) give_back_file_pages(stored);
    return bytes;
}

void EmbeddedContent::iterate(
    const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& fn) const {
    for (const ContentEntry& entry : record_.table.entries) fn(entry.key, {entry.stored, entry.stored_size});
}

std::vector<CspHash> EmbeddedContent::script_hashes(std::string_view page_key) const {
    std::vector<CspHash> out(record_.script_hashes.begin(), record_.script_hashes.end());
    // The page map shares the content table's lookup; its slot i holds page_entries[i].
    if (const ContentEntry* slot = record_.page_map.find(page_key)) {
        const auto index = static_cast<std::size_t>(slot - record_.page_map.entries.data());
        if (index < record_.page_entries.size() && record_.page_entries[index].page_key == page_key) {
            const auto& extra = record_.page_entries[index].hashes;
            out.insert(out.end(), extra.begin(), extra.end());
        }
    }
    return out;
}

}  // namespace platform
