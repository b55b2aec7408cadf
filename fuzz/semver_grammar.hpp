#pragma once
// A second, independent reading of the semantic-version grammar: the regular expression that
// SemVer 2.0.0 publishes, through std::regex. Our versions hold each core number in 64 bits, so
// a text the expression accepts with a larger number is refused as well.

#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace fuzz {

// Answers nothing for texts too long for std::regex's recursive matcher.
inline std::optional<bool> semver_grammar_accepts(std::string_view text) {
    if (text.size() > 256) return std::nullopt;
    static const std::regex published(
        R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
        R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
        R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)");
    const std::string s(text);
    std::smatch m;
    if (!std::regex_match(s, m, published)) return false;
    for (int i = 1; i <= 3; ++i) {
        const std::string n = m[i].str();
        if (n.size() > 20 || (n.size() == 20 && n > "18446744073709551615")) return false;
    }
    return true;
}

}  // namespace fuzz
