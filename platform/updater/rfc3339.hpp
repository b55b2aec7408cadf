#pragma once
// RFC 3339 date-times, as an update manifest writes its `pub_date`.

#include <string_view>

namespace platform::updater {

// RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)", with real calendar dates.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace platform::updater
