#pragma once
// The page's nine native commands, as one dispatcher.
#include "platform/app/fwd.hpp"

namespace tesmor {

// The page's nine native commands. True when the name is one of them (the answer has then
// been given); false leaves the invocation to the framework's own error.
bool command_dispatcher(platform::Invocation& invocation);

}  // namespace tesmor
