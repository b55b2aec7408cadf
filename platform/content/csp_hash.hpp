#pragma once
// Content-security-policy hashes the content table carries for its scripts and pages.

#include <span>
#include <string_view>

namespace platform {

// A content-security-policy hash: "'sha256-…'" of one script.
struct CspHash {
    enum class Kind { Script, Style } kind = Kind::Script;
    std::string_view value;
};

struct PageHashes {
    std::string_view page_key;
    std::span<const CspHash> hashes;
};

}  // namespace platform
