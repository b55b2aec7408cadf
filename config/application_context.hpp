#pragma once
// The shell's whole configuration, compiled in: identity, framework settings, updater settings,
// package information, window icon, page scripts, permissions and the embedded content.

#include "platform/app/app.hpp"

namespace tesmor {

inline constexpr const char* kProductName = "Tesmor";
inline constexpr const char* kVersion = "0.15.10608";
inline constexpr const char* kIdentifier = "net.tesmor.client";

platform::Result<platform::Context> build_application_context(platform::ContentRecord content);

// The body of the context thread: the content record goes in, the context comes out.
platform::Result<platform::Context> context_thread_main(platform::ContentRecord content);

}  // namespace tesmor
