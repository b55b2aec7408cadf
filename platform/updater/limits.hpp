#pragma once
// Every bound the updater puts on what a server or the disk hands it, each with its reason.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform::updater {

// A manifest is a few kilobytes of JSON: a server cannot make a check hold more than this.
inline constexpr std::size_t kMaxManifestBytes = 4 * 1024 * 1024;

// The largest package a download accepts unless the builder says otherwise, and the most its
// archive's files unpack to together: a build setting (TESMOR_UPDATER_MAX_PACKAGE), since the
// package is held in memory until it is installed.
std::uint64_t default_max_package();

// A release archive holds its installable and a few notes; an archive of many more entries is
// broken or hostile, and is refused before reading their headers costs seconds.
inline constexpr std::size_t kMaxArchiveEntries = 10000;

// A server that does not answer is given up after this, so that a check never waits for ever.
inline constexpr std::chrono::seconds kConnectTimeout{30};

// A transfer whose average rate stays below kLowSpeedLimit bytes per second for kLowSpeedTime
// fails: a real download always passes this, while a silent or trickling server cannot hold a
// request (and whoever waits for it) for as long as it likes.
inline constexpr long kLowSpeedLimit = 1024;
inline constexpr std::chrono::seconds kLowSpeedTime{60};

// The package-kind file beside the program holds one short name; a few bytes are all it can take.
inline constexpr std::size_t kMaxPackageKindFileBytes = 64;

}  // namespace platform::updater
