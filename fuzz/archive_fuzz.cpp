// The installer's reading of update archives (.tar.gz, .zip, .tar). The first byte picks the
// package kind, the rest is the package. Whatever the bytes: no crash; bytes that are no archive
// pass through unchanged; an archive gives one member or an error that says what is wrong with
// it, never an empty message or one cut off where libarchive gave none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "platform/updater/install.hpp"

namespace {

bool looks_like_archive(std::span<const std::uint8_t> b) {
    const bool gzip = b.size() >= 2 && b[0] == 0x1f && b[1] == 0x8b;
    const bool zip =
        b.size() >= 4 && b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
    const bool tar = b.size() >= 262 && std::string_view(reinterpret_cast<const char*>(b.data()) + 257, 5) == "ustar";
    return gzip || zip || tar;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using platform::updater::PackageKind;
    static const std::optional<PackageKind> kKinds[] = {std::nullopt, PackageKind::Deb, PackageKind::Rpm,
                                                        PackageKind::AppImage};
    const auto& kind = kKinds[data[0] % 4];
    const std::span<const std::uint8_t> package(data + 1, size - 1);
    const auto result = platform::updater::extract_installable(package, kind);
    if (!looks_like_archive(package)) {
        FUZZ_CHECK(result.ok());
        FUZZ_CHECK(result->size() == package.size() && std::equal(package.begin(), package.end(), result->begin()));
        return 0;
    }
    if (!result.ok()) {
        const std::string& e = result.error().message();
        FUZZ_CHECK(e.starts_with("the update archive "));
        FUZZ_CHECK(e.back() != ' ' && e.back() != ':');
    }
    return 0;
}
