// The build step that turns the content folder into the embedded content table.
#include "tools/content_packer/pack.hpp"

#include <brotli/encode.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tools/content_packer/perfect_hash.hpp"
#include "platform/content/brotli.hpp"
#include "platform/content/content_table.hpp"

namespace tesmor::packer {

namespace fs = std::filesystem;
using platform::make_error;
using platform::Result;

namespace {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    while (i < s.size()) {
        const unsigned char b = p[i];
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t j = 2; j < len; ++j) {
            if (p[i + j] < 0x80 || p[i + j] > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

std::string errno_text(int err) { return std::strerror(err); }

Result<void> write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (ec) return make_error("cannot create the folder " + path.parent_path().string() + ": " + ec.message());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return make_error("cannot write " + path.string() + ": " + errno_text(errno));
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
        return make_error("cannot write " + path.string() + ": " + errno_text(errno));
    }
    if (std::fclose(f.release()) != 0) return make_error("cannot write " + path.string() + ": " + errno_text(errno));
    return {};
}

Result<void> write_text(const fs::path& path, const std::string& text) {
    return write_file(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// A cache entry is written under a temporary name and renamed, so a reader never sees half.
void store_in_cache(const fs::path& file, std::span<const std::uint8_t> stream) {
    std::ostringstream tmp_name;
    tmp_name << file.string() << ".tmp." << ::getpid() << "." << std::this_thread::get_id();
    const fs::path tmp = tmp_name.str();
    if (!write_file(tmp, stream)) return;  // a cache that cannot be written only costs time
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec) fs::remove(tmp, ec);
}

std::string hex_u64(std::uint64_t v) {
    char buf[19];
    std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Octal escapes of three digits cannot run into the next character, unlike "\x".
std::string cpp_string_literal(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out.push_back(ch);
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string asm_string_literal(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

struct Stream {
    std::size_t first_file = 0;  // the file whose bytes it holds
    std::vector<std::uint8_t> stored;
    std::uint64_t offset = 0;
    bool from_cache = false;
    std::string error;
};

// Compresses (or takes from the cache) every stream, one worker per core. Workers catch
// everything: no exception may leave a thread.
void fill_streams(std::vector<Stream>& streams, const std::vector<std::vector<std::uint8_t>>& contents,
                  const std::vector<std::string>& digests, const PackOptions& options) {
    // Everything that shapes the stream is in the name: the settings, the encoder's version and
    // the revision of how this packer calls it (raised whenever that changes).
    constexpr int kPackerRevision = 2;
    const std::string suffix = "-brotli-q" + std::to_string(options.brotli.quality) + "-w" +
                               std::to_string(options.brotli.lgwin) + "-v" + std::to_string(BrotliEncoderVersion()) +
                               "-r" + std::to_string(kPackerRevision) + ".br";
    // Largest first: the biggest file takes the longest, so it must not start last.
    std::vector<std::size_t> order(streams.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return contents[streams[a].first_file].size() > contents[streams[b].first_file].size();
    });
    std::atomic<std::size_t> next{0};
    auto work = [&]() noexcept {
        for (std::size_t n = next++; n < order.size(); n = next++) {
            Stream& s = streams[order[n]];
            try {
                const auto& original = contents[s.first_file];
                fs::path cached;
                if (!options.cache_dir.empty()) {
                    cached = options.cache_dir / (digests[s.first_file] + suffix);
                    if (auto bytes = read_file(cached)) {
                        // Trust a cached stream only when it gives back exactly the file.
                        auto back = platform::brotli_decompress(*bytes);
                        if (back && *back == original) {
                            s.stored = std::move(*bytes);
                            s.from_cache = true;
                            continue;
                        }
                    }
                }
                auto compressed = brotli_compress(original, options.brotli);
                if (!compressed) {
                    s.error = compressed.error().message();
                    continue;
                }
                s.stored = std::move(*compressed);
                if (!cached.empty()) store_in_cache(cached, s.stored);
            } catch (const std::exception& e) {
                s.error = e.what();
            } catch (...) {
                s.error = "unknown failure";
            }
        }
    };
    unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(streams.size(), 1)));
    std::vector<std::jthread> workers;
    try {
        for (unsigned t = 1; t < jobs; ++t) workers.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads than asked for: the ones there are (this one at least) do all the work.
    }
    work();
}

// "a::b" -> "a_b_content_blob": the blob's symbol, one per generated table.
std::string blob_symbol(const std::string& cpp_namespace) {
    std::string out;
    for (std::size_t i = 0; i < cpp_namespace.size(); ++i) {
        if (cpp_namespace.compare(i, 2, "::") == 0) {
            out += '_';
            ++i;
        } else {
            out += cpp_namespace[i];
        }
    }
    return out + "_content_blob";
}

std::string generated_cpp(const std::vector<std::string>& slot_keys, const std::vector<const Stream*>& slot_streams,
                          const PerfectHash& hash, const std::vector<std::string>& script_hashes,
                          std::uint64_t blob_size, const std::string& cpp_namespace) {
    const std::string blob = blob_symbol(cpp_namespace);
    std::ostringstream o;
    o << "// Generated by content_packer: the embedded content table. Do not edit.\n"
         "#include <cstdint>\n#include <string_view>\n\n"
         "#include \"platform/content/content_table.hpp\"\n\n"
         "// The stored streams, one after another (embedded_content.S).\n"
         "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t "
      << blob << "[" << blob_size + 1 << "];\n\n"
      << "namespace " << cpp_namespace << " {\n\n"
      << "platform::ContentRecord embedded_content_record();\n\n"
         "namespace {\n\nusing namespace std::string_view_literals;\n\n";
    if (!slot_keys.empty()) {
        o << "const platform::ContentEntry entries[" << slot_keys.size() << "] = {\n";
        for (std::size_t i = 0; i < slot_keys.size(); ++i) {
            o << "    {" << cpp_string_literal(slot_keys[i]) << "sv, " << blob << " + " << slot_streams[i]->offset
              << ", " << slot_streams[i]->stored.size() << "},\n";
        }
        o << "};\n\n";
        o << "const platform::DisplacementPair displacements[" << hash.pairs.size() << "] = {\n";
        for (const auto& p : hash.pairs) o << "    {" << p.d1 << "u, " << p.d2 << "u},\n";
        o << "};\n\n";
    }
    if (!script_hashes.empty()) {
        o << "const platform::CspHash script_hashes[" << script_hashes.size() << "] = {\n";
        for (const auto& h : script_hashes) {
            o << "    {platform::CspHash::Kind::Script, " << cpp_string_literal(h) << "sv},\n";
        }
        o << "};\n\n";
    }
    o << "}  // namespace\n\n"
         "platform::ContentRecord embedded_content_record() {\n"
         "    platform::ContentRecord record;\n"
      << "    record.table.hash_key = " << hex_u64(hash.hash_key) << "ULL;\n";
    if (!slot_keys.empty()) {
        o << "    record.table.displacements = displacements;\n"
             "    record.table.entries = entries;\n";
    }
    if (!script_hashes.empty()) o << "    record.script_hashes = script_hashes;\n";
    o << "    // No page carries inline scripts: the page map is empty under the same hash key.\n"
         "    record.page_map.hash_key = record.table.hash_key;\n"
         "    return record;\n"
         "}\n\n"
      << "}  // namespace " << cpp_namespace << "\n";
    return o.str();
}

std::string generated_asm(const fs::path& blob, const std::string& blob_digest, const std::string& cpp_namespace) {
    const std::string symbol = blob_symbol(cpp_namespace);
    std::ostringstream o;
    // The digest makes this file change with the blob, so the build re-assembles it.
    o << "/* Generated by content_packer. Do not edit. Blob SHA-256: " << blob_digest << " */\n"
      << "    .section .rodata." << symbol << ",\"a\",@progbits\n"
      << "    .balign 16\n"
      << "    .globl " << symbol << "\n"
      << "    .hidden " << symbol << "\n"
      << "    .type " << symbol << ", @object\n"
      << symbol << ":\n"
      << "    .incbin " << asm_string_literal(fs::absolute(blob).string()) << "\n"
      << "    .byte 0 /* never an empty object */\n"
      << "    .size " << symbol << ", . - " << symbol << "\n"
      << "    .section .note.GNU-stack,\"\",@progbits\n";
    return o.str();
}

}  // namespace

Result<std::vector<SourceFile>> walk_content(const fs::path& root) {
    std::error_code ec;
    const fs::file_status root_status = fs::status(root, ec);
    if (ec || !fs::exists(root_status)) {
        return make_error("cannot read the content folder " + root.string() + ": " +
                          (ec ? ec.message() : std::string("it does not exist")));
    }
    if (!fs::is_directory(root_status)) return make_error("the content folder " + root.string() + " is not a folder");

    // Keys are taken relative to the folder itself, whatever trailing separator it was named with.
    fs::path base = root;
    while (!base.has_filename() && base.has_parent_path() && base != base.parent_path()) base = base.parent_path();

    std::vector<SourceFile> files;
    fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
    if (ec) return make_error("cannot read the content folder " + root.string() + ": " + ec.message());
    while (it != fs::recursive_directory_iterator()) {
        const fs::path path = it->path();
        const fs::file_status own = it->symlink_status(ec);
        if (ec) return make_error("cannot read " + path.string() + ": " + ec.message());
        if (!fs::is_directory(own)) {
            const fs::file_status target = fs::is_symlink(own) ? fs::status(path, ec) : own;
            if (target.type() == fs::file_type::not_found) {
                return make_error("cannot read " + path.string() + ": broken symbolic link");
            }
            if (ec) return make_error("cannot read " + path.string() + ": " + ec.message());
            if (fs::is_directory(target)) return make_error("cannot read " + path.string() + ": a link to a folder");
            if (!fs::is_regular_file(target))
                return make_error("cannot read " + path.string() + ": not a regular file");

            std::string key = "/" + path.lexically_relative(base).generic_string();
            if (!valid_utf8(key)) return make_error("the file name of " + path.string() + " is not valid UTF-8");
            files.push_back({std::move(key), path});
        }
        it.increment(ec);
        if (ec) return make_error("cannot read a folder below " + path.string() + ": " + ec.message());
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    return files;
}

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return make_error("cannot read " + path.string() + ": " + errno_text(errno));
    struct stat st {};
    if (::fstat(::fileno(f.get()), &st) != 0)
        return make_error("cannot read " + path.string() + ": " + errno_text(errno));
    if (!S_ISREG(st.st_mode)) return make_error("cannot read " + path.string() + ": not a regular file");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, f.get());
        if (n == 0) {
            if (std::ferror(f.get())) return make_error("cannot read " + path.string() + ": " + errno_text(errno));
            bytes.resize(got);  // shrank while being read
            break;
        }
        got += n;
    }
    // A file that grew while being read: take the rest too.
    std::uint8_t more[4096];
    for (std::size_t n; (n = std::fread(more, 1, sizeof more, f.get())) > 0;) bytes.insert(bytes.end(), more, more + n);
    if (std::ferror(f.get())) return make_error("cannot read " + path.string() + ": " + errno_text(errno));
    return bytes;
}

Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes, BrotliSettings settings) {
    if (bytes.empty()) {
        // The one-shot call writes its fixed empty stream, which declares the smallest window;
        // the stream encoder declares the window asked for, like every other stream.
        struct Free {
            void operator()(BrotliEncoderState* s) const noexcept { BrotliEncoderDestroyInstance(s); }
        };
        std::unique_ptr<BrotliEncoderState, Free> enc(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
        if (!enc ||
            !BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(settings.quality)) ||
            !BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_LGWIN, static_cast<std::uint32_t>(settings.lgwin))) {
            return make_error("brotli compression failed");
        }
        std::vector<std::uint8_t> out;
        std::size_t avail_in = 0;
        const std::uint8_t* next_in = nullptr;
        while (!BrotliEncoderIsFinished(enc.get())) {
            std::size_t avail_out = 0;
            if (!BrotliEncoderCompressStream(enc.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in, &avail_out,
                                             nullptr, nullptr)) {
                return make_error("brotli compression failed");
            }
            std::size_t size = 0;
            const std::uint8_t* chunk = BrotliEncoderTakeOutput(enc.get(), &size);
            out.insert(out.end(), chunk, chunk + size);
        }
        return out;
    }
    std::size_t capacity = BrotliEncoderMaxCompressedSize(bytes.size());
    if (capacity == 0 && !bytes.empty())
        return make_error("a file of " + std::to_string(bytes.size()) + " bytes is too large to compress");
    capacity = std::max<std::size_t>(capacity, 16);
    std::vector<std::uint8_t> out(capacity);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(settings.quality, settings.lgwin, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size,
                               out.data())) {
        return make_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string csp_sha256(std::span<const std::uint8_t> bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + b64 + "'";
}

bool valid_cpp_namespace(std::string_view ns) {
    bool at_start = true;  // of an identifier
    for (std::size_t i = 0; i < ns.size(); ++i) {
        const char c = ns[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (letter || (digit && !at_start)) {
            at_start = false;
        } else if (c == ':' && !at_start && i + 1 < ns.size() && ns[i + 1] == ':') {
            at_start = true;
            ++i;
        } else {
            return false;
        }
    }
    return !at_start;
}

Result<PackStats> pack_content(const PackOptions& options) {
    if (!valid_cpp_namespace(options.cpp_namespace)) {
        return make_error("not a C++ namespace: \"" + options.cpp_namespace + "\"");
    }
    if (sodium_init() < 0) return make_error("libsodium cannot start");
    PLATFORM_TRY(const std::vector<SourceFile> files, walk_content(options.content_dir));

    std::vector<std::vector<std::uint8_t>> contents;
    std::vector<std::string> digests;
    contents.reserve(files.size());
    for (const auto& f : files) {
        PLATFORM_TRY(auto bytes, read_file(f.path));
        digests.push_back(sha256_hex(bytes));
        contents.push_back(std::move(bytes));
    }

    // Identical bytes share one stream: the first file with those bytes, in walk order.
    std::vector<Stream> streams;
    std::vector<std::size_t> stream_of(files.size());
    {
        std::map<std::string, std::vector<std::size_t>> by_digest;  // digest -> stream indices
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto& candidates = by_digest[digests[i]];
            auto same = std::find_if(candidates.begin(), candidates.end(),
                                     [&](std::size_t s) { return contents[streams[s].first_file] == contents[i]; });
            if (same != candidates.end()) {
                stream_of[i] = *same;
                continue;
            }
            candidates.push_back(streams.size());
            stream_of[i] = streams.size();
            streams.push_back(Stream{i, {}, 0, false, {}});
        }
    }

    if (!options.cache_dir.empty()) {
        std::error_code ec;
        fs::create_directories(options.cache_dir, ec);  // without it every stream is compressed afresh
    }
    fill_streams(streams, contents, digests, options);

    PackStats stats;
    std::vector<std::uint8_t> blob;
    for (auto& s : streams) {
        if (!s.error.empty())
            return make_error("cannot compress " + files[s.first_file].path.string() + ": " + s.error);
        s.offset = blob.size();
        blob.insert(blob.end(), s.stored.begin(), s.stored.end());
        (s.from_cache ? stats.from_cache : stats.compressed) += 1;
    }

    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (const auto& f : files) keys.push_back(f.key);
    auto hash = build_perfect_hash(keys);
    if (!hash) return make_error("cannot build the perfect hash: " + hash.error().message());

    const std::size_t n = files.size();
    std::vector<std::size_t> file_in_slot(n);
    for (std::size_t i = 0; i < n; ++i) file_in_slot[hash->slot_of[i]] = i;

    std::vector<std::string> slot_keys(n);
    std::vector<const Stream*> slot_streams(n);
    for (std::size_t slot = 0; slot < n; ++slot) {
        slot_keys[slot] = keys[file_in_slot[slot]];
        slot_streams[slot] = &streams[stream_of[file_in_slot[slot]]];
    }

    std::vector<std::string> script_hashes;
    for (std::size_t i = 0; i < n; ++i) {
        if (keys[i].ends_with(".js")) script_hashes.push_back(csp_sha256(contents[i]));
    }

    const fs::path blob_path = options.out_dir / "embedded_content.bin";
    PLATFORM_TRY_VOID(write_file(blob_path, blob));
    PLATFORM_TRY_VOID(
        write_text(options.out_dir / "embedded_content.S", generated_asm(blob_path, sha256_hex(blob), options.cpp_namespace)));
    PLATFORM_TRY_VOID(write_text(options.out_dir / "embedded_content.cpp",
                                 generated_cpp(slot_keys, slot_streams, *hash, script_hashes, blob.size(), options.cpp_namespace)));

    nlohmann::ordered_json manifest;
    manifest["hash_key"] = hex_u64(hash->hash_key);
    manifest["brotli"] = {{"quality", options.brotli.quality}, {"lgwin", options.brotli.lgwin}};
    manifest["displacements"] = nlohmann::ordered_json::array();
    for (const auto& p : hash->pairs) manifest["displacements"].push_back({p.d1, p.d2});
    manifest["slots"] = nlohmann::ordered_json::array();
    for (std::size_t slot = 0; slot < n; ++slot) {
        const std::size_t f = file_in_slot[slot];
        manifest["slots"].push_back({{"slot", slot},
                                     {"key", slot_keys[slot]},
                                     {"stream", stream_of[f]},
                                     {"offset", slot_streams[slot]->offset},
                                     {"stored_size", slot_streams[slot]->stored.size()},
                                     {"original_size", contents[f].size()},
                                     {"sha256", digests[f]}});
        stats.original_bytes += contents[f].size();
    }
    std::map<std::size_t, std::vector<std::size_t>> sharing;  // stream -> slots
    for (std::size_t slot = 0; slot < n; ++slot) sharing[stream_of[file_in_slot[slot]]].push_back(slot);
    manifest["shared_streams"] = nlohmann::ordered_json::array();
    for (const auto& [stream, slots] : sharing) {
        if (slots.size() > 1) manifest["shared_streams"].push_back({{"stream", stream}, {"slots", slots}});
    }
    manifest["script_hashes"] = script_hashes;
    manifest["files"] = n;
    manifest["streams"] = streams.size();
    manifest["original_bytes"] = stats.original_bytes;
    manifest["stored_bytes"] = blob.size();
    PLATFORM_TRY_VOID(write_text(options.manifest, manifest.dump(2) + "\n"));

    stats.files = n;
    stats.streams = streams.size();
    stats.stored_bytes = blob.size();
    stats.hash_key = hash->hash_key;
    return stats;
}

}  // namespace tesmor::packer
