// Update: the default package bound and the page's view of a check's outcome.
#include "platform/updater/update.hpp"

#include "build_config.hpp"

namespace platform::updater {

nlohmann::json check_answer(const std::optional<Update>& update) {
    if (!update) return nullptr;
    return nlohmann::json{{"version", update->version},
                          {"currentVersion", update->current_version},
                          {"notes", update->notes ? nlohmann::json(*update->notes) : nlohmann::json(nullptr)},
                          {"date", update->pub_date ? nlohmann::json(*update->pub_date) : nlohmann::json(nullptr)}};
}

std::uint64_t default_max_package() { return build_config::updater_max_package; }

}  // namespace platform::updater
