// RFC 3339 date-times: the strict check of the text a manifest dates its release with.
#include "platform/updater/rfc3339.hpp"

#include <cstddef>

namespace platform::updater {

namespace {

// Reads exactly n decimal digits starting at pos into out. It returns false when the text is too
// short or any character is not a digit, and out is then left unchanged. With n at most 4, the
// value cannot overflow.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Precondition: m is 1..12, because it indexes kDays directly.
int days_in_month(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view s) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // digits checks its own bounds, so it may run before the length test. 20 is the length of the
    // shortest form, "YYYY-MM-DDTHH:MM:SSZ", so indexes up to 19 are in range after this test.
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day))
        return false;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
    if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
        !digits(s, 17, 2, second))
        return false;
    // The month range is tested first, so days_in_month only ever sees 1..12. For example,
    // 2024-02-29 passes and 2023-02-29 fails.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    // 60 allows a leap second.
    if (hour > 23 || minute > 59 || second > 60) return false;
    std::size_t pos = 19;
    // A fraction needs at least one digit, so ".Z" fails.
    if (s[pos] == '.') {
        const std::size_t start = ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
        if (pos == start) return false;
    }
    if (pos >= s.size()) return false;
    if (s[pos] == 'Z' || s[pos] == 'z') return pos + 1 == s.size();
    if (s[pos] != '+' && s[pos] != '-') return false;
    int oh = 0, om = 0;
    // The offset must be exactly ±HH:MM with nothing after it; "+05:30" ends at pos + 6.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
        return false;
    return oh <= 23 && om <= 59 && pos + 6 == s.size();
}

}  // namespace platform::updater
