// The updater's bound on a package, from the build settings.
#include "platform/updater/limits.hpp"

#include "build_config.hpp"

namespace platform::updater {

std::uint64_t default_max_package() { return build_config::updater_max_package; }

}  // namespace platform::updater
