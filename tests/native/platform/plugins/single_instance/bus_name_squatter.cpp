// A process that owns an application's single-instance bus name and serves nothing under it,
// as another program of the same user might, for the single-instance tests.
//   PROBE_ID  application identifier whose bus name is taken
// Prints "owned" once the name is its own, then runs until it is ended.

#include <cstdio>
#include <cstdlib>

#include <gio/gio.h>

#include "platform/base/gobject.hpp"
#include "platform/plugins/single_instance/single_instance.hpp"

int main() {
    const char* id = std::getenv("PROBE_ID");
    const std::string name = platform::SingleInstancePlugin::bus_name(id ? id : "org.example.probe");
    platform::detail::GErrorPtr error;
    const auto bus =
        platform::detail::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        std::fprintf(stderr, "squatter: no session bus: %s\n", error->message);
        return 2;
    }
    constexpr guint32 kDoNotQueue = 4, kPrimaryOwner = 1;
    const platform::detail::GVariantPtr reply(
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    guint32 result = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &result);
    if (result != kPrimaryOwner) {
        std::fprintf(stderr, "squatter: cannot own %s\n", name.c_str());
        return 2;
    }
    std::printf("owned\n");
    std::fflush(stdout);
    // The loop answers calls the way any program would: nothing is registered at any path.
    const platform::detail::GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
    g_main_loop_run(loop.get());
    return 0;
}
