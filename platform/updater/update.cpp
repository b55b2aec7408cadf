// Update: the page's view of a check's outcome.
#include "platform/updater/update.hpp"

namespace platform::updater {

// Returns JSON null when there is no update. Otherwise notes and date are written as explicit
// nulls when absent, so all four keys are always present.
nlohmann::json check_answer(const std::optional<Update>& update) {
    if (!update) return nullptr;
    return nlohmann::json{{"version", update->version},
                          {"currentVersion", update->current_version},
                          {"notes", update->notes ? nlohmann::json(*update->notes) : nlohmann::json(nullptr)},
                          {"date", update->pub_date ? nlohmann::json(*update->pub_date) : nlohmann::json(nullptr)}};
}

}  // namespace platform::updater
