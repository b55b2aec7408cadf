// The line on standard error: whole lines, also when several threads write at once.

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.hpp"
#include "tests/native/support/captured_stderr.hpp"

namespace {

using test_support::CapturedStderr;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start != text.size()) lines.push_back(text.substr(start) + " <no newline>");
    return lines;
}

TEST(LogLine, WritesTheTextAndOneNewlineAndKeepsErrno) {
    CapturedStderr captured;
    errno = EACCES;
    platform::log_line("[updater] ");
    EXPECT_EQ(errno, EACCES);
    platform::log_line({"state of type ", "X", " is not managed"});
    platform::log_line("");
    EXPECT_EQ(captured.finish(), "[updater] \nstate of type X is not managed\n\n");
}

TEST(LogLine, ControlCharactersAreEscapedSoEveryCallIsOneLine) {
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.0.0\n[updater] spoofed\x1b[31m", R"(1.0.0\n[updater] spoofed\x1b[31m)"},
        {"a\rb\tc", R"(a\rb\tc)"},
        {"nul\0here"s, R"(nul\x00here)"},
        {"\x01\x07\x08\x0b\x0c\x1f", R"(\x01\x07\x08\x0b\x0c\x1f)"},
        {"del\x7f", R"(del\x7f)"},
        {"\xc2\x9b"
         "2J and \xc2\x85",
         R"(\u009b2J and \u0085)"},                       // C1 controls (CSI, NEL)
        {"cut \xe2\x82 short", R"(cut \xe2\x82 short)"},  // not UTF-8: byte by byte
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff", R"(\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff)"},
        {"\n", R"(\n)"},
        {"back\\slash and \"quotes\" stay", R"(back\slash and "quotes" stay)"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(expected);
        CapturedStderr captured;
        platform::log_line({"[updater] ", input});
        EXPECT_EQ(captured.finish(), "[updater] " + expected + "\n");
    }
}

TEST(LogLine, TextInUtf8PassesUnchanged) {
    // Two, three and four bytes long, the highest code point, and one just above the C1 range.
    const std::string text =
        "Größe: 12 MiB — 更新 ✓ 🎮 \xf4\x8f\xbf\xbf \xc2\xa0"
        "end";
    CapturedStderr captured;
    platform::log_line({"[updater] ", text});
    platform::log_line(text);
    EXPECT_EQ(captured.finish(), "[updater] " + text + "\n" + text + "\n");
}

TEST(LogLine, EachRangeEndsWhereUtf8AndTheControlRangesEnd) {
    // The last character that escapes and the first that passes, at every boundary of the rule.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x1f \x20", R"(\x1f  )"},                                  // C0 ends at U+001F
        {"\x7e\x7f", R"(~\x7f)"},                                    // DEL alone in its row
        {"\xc2\x80|\xc2\x9f|\xc2\xa0", "\\u0080|\\u009f|\xc2\xa0"},  // C1 is U+0080 to U+009F
        {"\xc0\x80|\xc1\xbf", R"(\xc0\x80|\xc1\xbf)"},               // two-byte overlong forms
        {"\xe0\x80\x80|\xe0\x9f\xbf|\xe0\xa0\x80", "\\xe0\\x80\\x80|\\xe0\\x9f\\xbf|\xe0\xa0\x80"},
        {"\xed\x9f\xbf|\xed\xa0\x80|\xed\xbf\xbf|\xee\x80\x80",
         "\xed\x9f\xbf|\\xed\\xa0\\x80|\\xed\\xbf\\xbf|\xee\x80\x80"},  // surrogates
        {"\xf0\x80\x80\x80|\xf0\x8f\xbf\xbf|\xf0\x90\x80\x80",
         "\\xf0\\x80\\x80\\x80|\\xf0\\x8f\\xbf\\xbf|\xf0\x90\x80\x80"},  // four-byte overlong forms
        {"\xf4\x8f\xbf\xbf|\xf4\x90\x80\x80|\xf5\x80\x80\x80",
         "\xf4\x8f\xbf\xbf|\\xf4\\x90\\x80\\x80|\\xf5\\x80\\x80\\x80"},  // U+10FFFF is the last
        {"\xe2\x82\xc0|\xe2\x82\x7f|\xe2\x82\xac", "\\xe2\\x82\\xc0|\\xe2\\x82\\x7f|\xe2\x82\xac"},  // continuations
        {"\x80|\xbf", R"(\x80|\xbf)"},                // a continuation byte alone
        {"end \xf0\x9f\x8e", R"(end \xf0\x9f\x8e)"},  // cut short at the end of the text
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(expected);
        CapturedStderr captured;
        platform::log_line(input);
        EXPECT_EQ(captured.finish(), expected + "\n");
    }
}

TEST(LogLine, LinesOfConcurrentThreadsNeverMix) {
    // Lines longer than a pipe takes in one piece, so only keeping each line together helps.
    constexpr int kThreads = 8, kLines = 40;
    constexpr std::size_t kLength = 3 * 65536;
    std::vector<std::string> bodies;
    for (int t = 0; t < kThreads; ++t) bodies.push_back(std::string(kLength, char('a' + t)));

    CapturedStderr captured;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                if (i % 2)
                    platform::log_line({"thread ", std::to_string(t), ": ", bodies[t]});
                else
                    platform::log_line("thread " + std::to_string(t) + ": " + bodies[t]);
        });
    for (auto& w : writers) w.join();
    const auto lines = lines_of(captured.finish());

    ASSERT_EQ(lines.size(), std::size_t(kThreads * kLines));
    std::map<std::string, int> seen;
    for (const auto& line : lines) {
        const auto colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line.substr(0, 80);
        const std::string who = line.substr(0, colon);
        ASSERT_EQ(who.rfind("thread ", 0), 0u) << who.substr(0, 80);
        const int t = std::stoi(who.substr(7));
        ASSERT_TRUE(t >= 0 && t < kThreads) << who;
        ASSERT_TRUE(line.compare(colon + 2, std::string::npos, bodies[t]) == 0) << "line of " << who << " is mixed";
        ++seen[who];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen["thread " + std::to_string(t)], kLines) << t;
}

}  // namespace
