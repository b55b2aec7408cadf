// Single instance over the D-Bus session bus: owning the bus name or handing the launch over.
#include "platform/plugins/single_instance/single_instance.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/app/context.hpp"
#include "platform/app/runtime.hpp"
#include "platform/base/command_line.hpp"
#include "platform/base/log.hpp"

namespace platform {

namespace {

constexpr const char* kInterface = "org.SingleInstance.DBus";
// A running instance answers the hand-over at once from its event loop; one that has not
// answered within this is stopped or hung, and the launch says so instead of waiting on it.
constexpr int kHandOverTimeoutMs = 5000;
// The exit status of a launch that could not be handed over.
constexpr int kHandOverFailedStatus = 1;
constexpr const char* kIntrospection =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'><arg name='args' type='as' direction='in'/>"
    "<arg name='cwd' type='s' direction='in'/></method>"
    "</interface></node>";

// Bus-name elements: letters, digits, '_' and '-', not starting with a digit.
std::vector<std::string> name_elements(std::string_view identifier) {
    std::vector<std::string> out;
    std::string current;
    auto flush = [&] {
        if (current.empty()) return;
        if (g_ascii_isdigit(current[0])) current.insert(current.begin(), '_');
        out.push_back(std::move(current));
        current.clear();
    };
    for (char c : identifier) {
        if (c == '.')
            flush();
        else
            current.push_back(g_ascii_isalnum(c) || c == '_' || c == '-' ? c : '_');
    }
    flush();
    if (out.empty()) out.push_back("application");
    out.push_back("SingleInstance");
    return out;
}

// D-Bus strings are UTF-8; an argument or a directory name need not be. Invalid bytes become
// U+FFFD, so the hand-over always goes through.
std::string valid_text(const std::string& bytes) {
    detail::GCharPtr valid(g_utf8_make_valid(bytes.data(), gssize(bytes.size())));
    return valid.get();
}

std::string current_dir() {
    detail::GCharPtr dir(g_get_current_dir());
    return dir ? dir.get() : "";
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    if (g_strcmp0(method, "ExecuteCallback") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)"))) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "unknown method");
        return;
    }
    detail::GVariantPtr list;
    const gchar* cwd = nullptr;
    g_variant_get(parameters, "(@as&s)", list.out(), &cwd);
    std::vector<std::string> args;
    GVariantIter iter;
    g_variant_iter_init(&iter, list.get());
    const gchar* arg = nullptr;
    while (g_variant_iter_next(&iter, "&s", &arg)) args.emplace_back(arg);
    std::string dir = cwd ? cwd : "";
    list.reset();
    g_dbus_method_invocation_return_value(invocation, nullptr);
    static_cast<SingleInstancePlugin*>(data)->deliver(std::move(args), std::move(dir));
}

const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

}  // namespace

std::string SingleInstancePlugin::bus_name(std::string_view identifier) {
    std::string out;
    for (const auto& e : name_elements(identifier)) out += (out.empty() ? "" : ".") + e;
    return out;
}

std::string SingleInstancePlugin::object_path(std::string_view identifier) {
    std::string out;
    for (auto e : name_elements(identifier)) {
        for (char& c : e)
            if (c == '-') c = '_';
        out += "/" + e;
    }
    return out;
}

SingleInstancePlugin::SingleInstancePlugin(Callback callback) : callback_(std::move(callback)) {}

SingleInstancePlugin::~SingleInstancePlugin() {
    if (!bus_) return;
    if (registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
    if (owner_) {
        // The floating parameters go to the call; the reply only needs releasing.
        const detail::GVariantPtr reply(g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    }
}

void SingleInstancePlugin::deliver(std::vector<std::string> args, std::string cwd) {
    auto app = app_.lock();
    if (!app || !callback_) return;
    detail::run_guarded("single-instance callback", [&] { callback_(*app, std::move(args), std::move(cwd)); });
}

void SingleInstancePlugin::initialize(App& app) {
    app_ = app.weak();
    const std::string& identifier = app.context().config.identifier;
    name_ = bus_name(identifier);
    const std::string path = object_path(identifier);

    detail::GErrorPtr error;
    bus_ = detail::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus_) {
        log_line(
            {"single-instance: no session bus (", detail::message_of(error), "); running without single instance"});
        return;
    }
    // Losing the bus must not end the application.
    g_dbus_connection_set_exit_on_close(bus_.get(), FALSE);

    // Serve first, then take the name, so a launch that finds the name finds the method too.
    const detail::Owned<GDBusNodeInfo, g_dbus_node_info_unref> node(
        g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
    // `this` serves the calls until the destructor unregisters it.
    registration_ = g_dbus_connection_register_object(bus_.get(), path.c_str(),
                                                      g_dbus_node_info_lookup_interface(node.get(), kInterface),
                                                      &kVTable, this, nullptr, nullptr);

    detail::GErrorPtr request_error;
    constexpr guint32 kDoNotQueue = 4;
    const detail::GVariantPtr reply(
        g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", name_.c_str(), kDoNotQueue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, request_error.out()));
    if (!reply) {
        log_line({"single-instance: cannot own ", name_, " (", detail::message_of(request_error),
                  "); running without single instance"});
        return;
    }
    guint32 result = 0;
    g_variant_get(reply.get(), "(u)", &result);
    constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;
    if (result == kPrimaryOwner || result == kAlreadyOwner) {
        owner_ = true;
        return;
    }

    // Another instance runs: hand this launch over and end.
    if (registration_) g_dbus_connection_unregister_object(bus_.get(), std::exchange(registration_, 0));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& a : own_command_line()) g_variant_builder_add(&list, "s", valid_text(a).c_str());
    const std::string cwd = valid_text(current_dir());
    detail::GErrorPtr call_error;
    detail::GVariantPtr answer(
        g_dbus_connection_call_sync(bus_.get(), name_.c_str(), path.c_str(), kInterface, "ExecuteCallback",
                                    g_variant_new("(ass)", &list, cwd.c_str()), nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOverTimeoutMs, nullptr, call_error.out()));
    const bool handed_over = static_cast<bool>(answer);
    answer.reset();  // the process ends below, past every destructor
    if (!handed_over)
        log_line(
            {"single-instance: the running instance did not take the launch (", detail::message_of(call_error), ")"});
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    std::fflush(nullptr);
    std::exit(handed_over ? 0 : kHandOverFailedStatus);
}

}  // namespace platform
