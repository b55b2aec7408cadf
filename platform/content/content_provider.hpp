#pragma once
// ContentProvider: the interface behind which the application context owns its content.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/content/content_bytes.hpp"
#include "platform/content/csp_hash.hpp"

namespace platform {

// The application context owns its content behind this interface.
class ContentProvider {
public:
    virtual ~ContentProvider() = default;
    virtual void setup() {}
    virtual std::optional<ContentBytes> get(std::string_view key) const = 0;
    virtual void iterate(
        const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& fn) const = 0;
    virtual std::vector<CspHash> script_hashes(std::string_view page_key) const = 0;
};

}  // namespace platform
