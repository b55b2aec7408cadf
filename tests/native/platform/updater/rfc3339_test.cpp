// Tests of the RFC 3339 date-time check.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/updater/rfc3339.hpp"

using namespace platform::updater;

namespace {

// Each text is paired with whether is_rfc3339_date_time must accept it. Accepted forms include
// lowercase 't' and 'z', a space between date and time, fractions of any length, and numeric
// offsets up to +23:59. Rejected forms include out-of-range fields, missing or malformed offsets,
// trailing text and single-digit fields.
TEST(Rfc3339, AcceptsDateTimesAndRejectsTheRest) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"2024-05-01T12:30:00Z", true},
        {"2024-05-01T12:30:00.123456789Z", true},
        {"2024-05-01t12:30:00z", true},
        {"2024-05-01 12:30:00Z", true},
        {"2024-05-01T12:30:00+02:00", true},
        {"2024-05-01T12:30:00-08:30", true},
        {"2024-02-29T00:00:00Z", true},  // leap year
        {"2000-02-29T00:00:00Z", true},  // divisible by 400
        {"2016-12-31T23:59:60Z", true},  // leap second
        {"2023-02-29T00:00:00Z", false},
        {"1900-02-29T00:00:00Z", false},
        {"2024-04-31T00:00:00Z", false},
        {"2024-13-01T00:00:00Z", false},
        {"2024-00-01T00:00:00Z", false},
        {"2024-05-00T00:00:00Z", false},
        {"2024-05-01T24:00:00Z", false},
        {"2024-05-01T12:60:00Z", false},
        {"2024-05-01T12:30:61Z", false},
        {"2024-05-01T12:30:00", false},    // no offset
        {"2024-05-01T12:30:00.Z", false},  // empty fraction
        {"2024-05-01T12:30:00+0200", false},
        {"2024-05-01T12:30:00+24:00", false},
        {"2024-05-01T12:30:00Zjunk", false},
        {"2024-05-01", false},
        {"2024-5-1T12:30:00Z", false},
        {"not a date", false},
        {"", false},
        {"2024-05-01X12:30:00Z", false},
        {"2024-05-01T12:30:00.0Z", true},
        {"2024-05-01T12:30:00+23:59", true},
        {"2024-05-01T12:30:00+02:60", false},
        {"2024-05-01T12:30:00+02:00Z", false},
        {"2024-05-01T12:30:00+02:0", false},
        {"2024-05-01T12:30:00+02", false},
        {"2024-02-30T00:00:00Z", false},  // leap year
        {"2024-05-01T12:30:0/Z", false},  // the characters either side of the digits
        {"2024-05-01T12:30:0:Z", false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        // EXPECT_EQ does not stop the loop, so every case runs, and the trace names the text of
        // each one that fails.
        EXPECT_EQ(is_rfc3339_date_time(text), valid);
    }
}

// Every month of 2023, a non-leap year, is tried on its last day, which must be accepted, and on
// the day after, which must be rejected. February tries 28 and 29, and April tries 30 and 31.
TEST(Rfc3339, EveryMonthEndsOnItsLastDay) {
    const int last_day[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
        // The pair is {last, last + 1}, and only the first is expected to be valid.
        for (int day : {last_day[month - 1], last_day[month - 1] + 1}) {
            char text[32];
            // %02d pads single-digit months, so month 4 with day 31 gives "2023-04-31T00:00:00Z".
            // Its 20 characters and the terminator fit the 32-byte buffer.
            std::snprintf(text, sizeof text, "2023-%02d-%02dT00:00:00Z", month, day);
            SCOPED_TRACE(text);
            EXPECT_EQ(is_rfc3339_date_time(text), day == last_day[month - 1]);
        }
    }
}

}  // namespace
