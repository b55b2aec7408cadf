#pragma once
// Parsing a JSON document from outside, with a bound on how deeply it nests.

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/base/limits.hpp"
#include "platform/base/result.hpp"

namespace platform {

// The document `text`, as `JsonType` (nlohmann::json or nlohmann::ordered_json). Not JSON: a
// discarded value (`is_discarded()`), as the library's parse without exceptions gives. Nested
// deeper than kMaxJsonDepth: an error whose text, "nested deeper than 128 levels", completes a
// sentence about the document ("the arguments are …"). Past the bound the parse keeps nothing,
// so a deep document costs one pass and no more.
template <class JsonType = nlohmann::json>
Result<JsonType> parse_json_document(std::string_view text);

extern template Result<nlohmann::json> parse_json_document<nlohmann::json>(std::string_view);
extern template Result<nlohmann::ordered_json> parse_json_document<nlohmann::ordered_json>(std::string_view);

}  // namespace platform
