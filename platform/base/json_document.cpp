// Parsing a JSON document from outside, with a bound on how deeply it nests.
#include "platform/base/json_document.hpp"

#include <string>

namespace platform {

template <class JsonType>
Result<JsonType> parse_json_document(std::string_view text) {
    bool too_deep = false;
    // The library's parse is iterative; only what it keeps could recurse later. `depth` is the
    // number of containers around the one that starts; a container not kept keeps nothing inside.
    const typename JsonType::parser_callback_t bound = [&too_deep](int depth, typename JsonType::parse_event_t event,
                                                                   JsonType&) {
        const bool opens =
            event == JsonType::parse_event_t::object_start || event == JsonType::parse_event_t::array_start;
        if (opens && depth >= kMaxJsonDepth) too_deep = true;
        return !too_deep;
    };
    JsonType doc = JsonType::parse(text.begin(), text.end(), bound, /*allow_exceptions=*/false);
    // Checked first: once the bound is passed nothing more is kept, the whole document included.
    if (too_deep) return make_error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return doc;
}

template Result<nlohmann::json> parse_json_document<nlohmann::json>(std::string_view);
template Result<nlohmann::ordered_json> parse_json_document<nlohmann::ordered_json>(std::string_view);

}  // namespace platform
