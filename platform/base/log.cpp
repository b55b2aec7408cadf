// Lines on standard error: escaped, each written whole with one write.
#include "platform/base/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/base/fd.hpp"

namespace platform {

namespace {

// One write(2) is whole on a pipe only up to PIPE_BUF bytes, and a terminal or file may take a
// long line in parts: the lock keeps the parts of one line together within this process.
std::mutex log_lock;

// A failing standard error is not reported anywhere.
void write_err(std::string_view bytes) noexcept { (void)write_all(STDERR_FILENO, bytes); }

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0 when there is none.
std::size_t utf8_sequence(std::string_view s) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t len;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4;
    else
        return 0;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    if (s.size() < len || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < len; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return len;
}

// Hands `text` to `out` in pieces, with every control character written as an escape, so that a
// line stays one line and a text from elsewhere cannot move the cursor, recolour the terminal or
// pass for a line of its own: C0 controls and DEL as \n, \r, \t or \xNN, C1 controls as \u00NN,
// a byte that is not part of well-formed UTF-8 as \xNN. Other text goes out as it is.
template <typename Out>
void escaped(std::string_view text, Out&& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t plain = 0;  // the start of the run not yet handed out
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = utf8_sequence(text.substr(i));
        const bool c1 = len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (len != 0 && !c1 && c >= 0x20 && c != 0x7F) {
            i += len;
            continue;
        }
        out(text.substr(plain, i - plain));
        char buf[6] = {'\\'};
        std::size_t n = 2;
        if (c == '\n')
            buf[1] = 'n';
        else if (c == '\r')
            buf[1] = 'r';
        else if (c == '\t')
            buf[1] = 't';
        else {
            const auto v = c1 ? static_cast<unsigned char>(text[i + 1]) : c;
            if (c1) {
                buf[1] = 'u', buf[2] = '0', buf[3] = '0', n = 6;
            } else {
                buf[1] = 'x', n = 4;
            }
            buf[n - 2] = kHex[v >> 4];
            buf[n - 1] = kHex[v & 0xF];
        }
        out(std::string_view(buf, n));
        i += c1 ? 2 : 1;
        plain = i;
    }
    out(text.substr(plain));
}

}  // namespace

void log_line(std::initializer_list<std::string_view> parts) noexcept {
    const int saved_errno = errno;
    std::string whole;
    try {
        std::size_t size = 1;
        for (const auto part : parts) size += part.size();
        whole.reserve(size);
        for (const auto part : parts) escaped(part, [&](std::string_view piece) { whole.append(piece); });
        whole.push_back('\n');
    } catch (...) {
        whole.clear();  // no memory for the joined line: its parts go out one by one
    }
    std::unique_lock<std::mutex> hold(log_lock, std::defer_lock);
    try {
        hold.lock();
    } catch (...) {
        // The lock cannot be taken: the line goes out unguarded rather than not at all.
    }
    if (!whole.empty()) {
        write_err(whole);
    } else {
        for (const auto part : parts) escaped(part, write_err);
        write_err("\n");
    }
    errno = saved_errno;
}

void log_line(std::string_view line) noexcept { log_line({line}); }

}  // namespace platform
