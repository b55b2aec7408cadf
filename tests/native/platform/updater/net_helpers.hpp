/*
 * Helpers shared by the updater tests, all built on the shared fixture's release key, CA file,
 * temporary folder and loopback server. test_builder and settings_for produce an UpdaterBuilder
 * that trusts that server, and make_package writes and signs a package for it to serve. update_for
 * fills an Update by hand so a download can run without a check. observe runs download and records
 * every callback into an Observed. The functions are inline so several test files can include this
 * header.
 */
#pragma once
// Building updaters against the loopback test server, packages signed for it, and what a
// download hands to its callbacks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/updater/updater.hpp"
#include "platform/updater/updater_builder.hpp"
#include "tests/native/support/updater_test_support.hpp"

namespace updater_test {

// The settings hold exactly one endpoint, the given public key and a Windows install mode of
// passive.
inline nlohmann::json settings_for(const std::string& endpoint, const std::string& pubkey) {
    return {{"endpoints", {endpoint}}, {"pubkey", pubkey}, {"windows", {{"installMode", "passive"}}}};
}

inline platform::updater::UpdaterBuilder test_builder(
    const std::string& current, const std::string& endpoint,
    std::optional<platform::updater::PackageKind> kind = std::nullopt) {
    auto& fx = fixture();
    // The updater verifies against the fixture's release key, so packages signed by make_package
    // without a `key` verify and packages signed with any other key do not.
    platform::updater::UpdaterBuilder b(current, settings_for(endpoint, fx.key.public_base64()));
    // Trusting the fixture's CA file lets the TLS requests to the loopback server succeed; `kind`
    // may be nullopt, which leaves the builder with no package kind.
    b.trust_ca_file(fx.ca).package_kind(kind);
    return b;
}

inline std::string latest_path() { return "/updates/live/latest.json"; }

struct Package {
    std::string file;
    std::vector<std::uint8_t> bytes;
    std::string signature;
};

// A package file signed with the release key (or `key`).
inline Package make_package(const std::string& name, std::size_t size, const MinisignKey* key = nullptr) {
    auto& fx = fixture();
    // The pattern is seeded with the size, so packages of different sizes also differ in content;
    // the signature is filled in only after the bytes are on disk.
    Package p{fx.dir.file(name), pattern_bytes(size, static_cast<std::uint32_t>(size)), ""};
    write_bytes(p.file, p.bytes);
    p.signature = (key ? *key : fx.key).sign(p.file);
    return p;
}

// Sets the fields that a successful check would set, offering version 1.0.0 against the current
// one; fields left out, such as max_package and the low-speed settings, keep the defaults of
// Update.
inline platform::updater::Update update_for(const std::string& url, const std::string& signature) {
    auto& fx = fixture();
    platform::updater::Update u;
    u.version = "1.0.0";
    u.current_version = "0.15.10608";
    u.download_url = url;
    u.signature = signature;
    u.pubkey = fx.key.public_base64();
    u.http.extra_ca_files = {fx.ca};
    return u;
}

// Records a download in call order: one entry in `lengths` and one in `totals` for each chunk, and
// a count of end callbacks in `ends`; chunk_after_end turns true if any chunk arrives after an
// end.
struct Observed {
    std::vector<std::size_t> lengths;
    std::vector<std::optional<std::uint64_t>> totals;
    int ends = 0;
    bool chunk_after_end = false;
    // Totals the chunk lengths, which is the number of body bytes handed to the caller, whether
    // the download succeeded or not.
    std::uint64_t sum() const {
        std::uint64_t s = 0;
        for (auto l : lengths) s += l;
        return s;
    }
};

// The first callback gets each chunk's length and the total the response announced, if any; the
// second runs at the end. Both write into `o` by reference.
inline platform::Result<std::vector<std::uint8_t>> observe(const platform::updater::Update& u, Observed& o) {
    return platform::updater::download(
        u,
        [&](std::size_t len, std::optional<std::uint64_t> total) {
            if (o.ends) o.chunk_after_end = true;
            o.lengths.push_back(len);
            o.totals.push_back(total);
        },
        [&] { ++o.ends; });
}

}  // namespace updater_test
