#pragma once
// A text as a JSON string literal.
#include <string>
#include <string_view>

namespace tesmor {

// `text` as a JSON string literal (RFC 8259): quotation mark and reverse solidus escaped, control
// characters as \b \t \n \f \r or \u00xx, everything else (non-ASCII included) unchanged.
std::string json_string(std::string_view text);

}  // namespace tesmor
