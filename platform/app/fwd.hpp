#pragma once
// The framework's types by name, for headers that only pass them on, and its JSON type without
// the JSON library.

#include <nlohmann/json_fwd.hpp>

namespace platform {

// Objects keep their members in insertion order: payloads and results are read by pages as written.
using Json = nlohmann::ordered_json;

class App;
class Builder;
class Invocation;
class Plugin;
class Window;
class WindowBuilder;
class WeakApp;
struct Config;
struct Context;
struct Icon;
struct PackageInfo;
struct PhysicalSize;
struct WindowEvent;

namespace detail {
struct Access;  // the framework's own way behind the handles
}

}  // namespace platform
