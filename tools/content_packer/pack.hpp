#pragma once
// The build step that turns the content folder into the embedded content table: one brotli
// stream per distinct file, the perfect hash over the keys, the script hash list, and the
// files the build compiles (blob, assembler, C++) plus a manifest for tests and people.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

namespace tesmor::packer {

struct BrotliSettings {
    int quality = 11;
    int lgwin = 22;
};

// One file of the content folder: its key ("/" + path relative to the folder) and where it is.
struct SourceFile {
    std::string key;
    std::filesystem::path path;
};

// Every file under `root`, hidden and empty ones included, sorted by key bytes so the output
// never depends on the order the file system lists folders in.
platform::Result<std::vector<SourceFile>> walk_content(const std::filesystem::path& root);

platform::Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

platform::Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes,
                                                            BrotliSettings settings);

std::string sha256_hex(std::span<const std::uint8_t> bytes);
// "'sha256-" + standard base64 of the SHA-256 digest + "'".
std::string csp_sha256(std::span<const std::uint8_t> bytes);

struct PackOptions {
    std::filesystem::path content_dir;
    std::filesystem::path out_dir;  // embedded_content.bin / .S / .cpp go here
    std::filesystem::path manifest;
    std::filesystem::path cache_dir;  // empty: compress everything afresh
    unsigned jobs = 0;                // 0: one per core
    BrotliSettings brotli;
    std::string cpp_namespace = "tesmor";  // of the generated embedded_content_record()
};

// "a" or "a::b", each part a C++ identifier.
bool valid_cpp_namespace(std::string_view ns);

struct PackStats {
    std::size_t files = 0;
    std::size_t streams = 0;
    std::size_t compressed = 0;  // streams compressed in this run
    std::size_t from_cache = 0;  // streams taken from the cache
    std::uint64_t original_bytes = 0;
    std::uint64_t stored_bytes = 0;
    std::uint64_t hash_key = 0;
};

platform::Result<PackStats> pack_content(const PackOptions& options);

}  // namespace tesmor::packer
