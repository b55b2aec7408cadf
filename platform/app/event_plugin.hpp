#pragma once
// The built-in "event" plugin, and the call that hands an event to a page's listeners.

#include <memory>
#include <string>
#include <string_view>

#include "platform/app/json.hpp"
#include "platform/app/plugin.hpp"

namespace platform::detail {

std::unique_ptr<Plugin> make_event_plugin();

// The call that hands one event to the listeners of a page.
std::string dispatch_script(std::string_view event, const Json& payload);

}  // namespace platform::detail
