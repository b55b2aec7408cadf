#pragma once
// The JSON library, for code that makes or reads the framework's JSON values.

#include <nlohmann/json.hpp>

#include "platform/app/fwd.hpp"
