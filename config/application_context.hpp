#pragma once
// The shell's whole configuration, compiled in: identity, framework settings, updater settings,
// package information, window icon, page scripts, permissions and the embedded content.

#include "config/shell.hpp"
#include "platform/app/context.hpp"
#include "platform/content/content_table.hpp"
#include "platform/base/result.hpp"

namespace tesmor {

platform::Result<platform::Context> build_application_context(platform::ContentRecord content);

// The body of the context thread: the content record goes in, the context comes out.
platform::Result<platform::Context> context_thread_main(platform::ContentRecord content);

}  // namespace tesmor
