#pragma once
// The native steps of the self-update cycle: the check at start-up and the download the page
// asks for. Both run as tasks beside the main thread and report only through UpdaterState.

#include "platform/app/fwd.hpp"

namespace tesmor {

void check_for_update(platform::App app);
void download_update(platform::App app);

}  // namespace tesmor
