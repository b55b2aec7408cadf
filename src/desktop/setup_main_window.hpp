#pragma once
// The setup step: the window "main" on the game page, and the update check.
#include "platform/app/fwd.hpp"
#include "platform/base/result.hpp"

namespace tesmor {

// The setup step: opens the window "main" on the game page and, outside multi-instance mode,
// starts the update check.
platform::Result<void> setup_main_window(platform::App& app);

}  // namespace tesmor
