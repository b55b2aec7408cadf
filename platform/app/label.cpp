// The characters a window label or an event name may hold.

#include "platform/app/label.hpp"

#include <glib.h>

namespace platform {

bool valid_label(std::string_view label) {
    if (label.empty()) return false;
    for (unsigned char c : label)
        if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
    return true;
}

}  // namespace platform
