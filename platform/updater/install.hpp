#pragma once
// Installing a verified package for the running package kind, unpacking an archive first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/updater/limits.hpp"
#include "platform/updater/update.hpp"

namespace platform::updater {

// Installs verified package bytes for the update's package kind:
//   "deb"       dpkg -i (through pkexec unless root)
//   "rpm"       rpm -U (likewise)
//   "appimage"  the new file, which must be an ELF executable, replaces $APPIMAGE, keeping its mode
// A tar.gz or zip package is unpacked first; its one installable member is written to its file
// as it is unpacked, never held in memory. The archive is bounded like the download: at most
// kMaxArchiveEntries entries, whose files unpack to at most `update.max_package` bytes together.
Result<void> install(const Update& update, std::span<const std::uint8_t> package);

// The installable file inside a tar.gz or zip package for `kind`, or the bytes themselves when
// they are no such archive. Fails when the archive is unreadable, holds no single candidate,
// more than kMaxArchiveEntries entries or files of more than `max_unpacked` bytes together.
Result<std::vector<std::uint8_t>> extract_installable(std::span<const std::uint8_t> package,
                                                      std::optional<PackageKind> kind,
                                                      std::uint64_t max_unpacked = default_max_package());

}  // namespace platform::updater
