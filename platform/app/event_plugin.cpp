// The built-in "event" plugin: pages subscribe to events and send them to each other.

#include <atomic>

#include "platform/app/event_plugin.hpp"
#include "platform/app/invocation_impl.hpp"
#include "platform/app/label.hpp"

namespace platform::detail {

namespace {

// Errors from reading the argument (missing key, not a string) come back unchanged; only a present
// string is checked against the label rule, so "my event" is rejected for its space.
Result<std::string> event_name(const Invocation& inv) {
    auto name = inv.arg_string("event");
    if (!name) return name;
    if (!valid_label(*name))
        return make_error(args_error(inv, "event", "event names use only letters, digits, -, /, : and _"));
    return name;
}

// A bare string "main" and an object {"label":"main"} both give "main"; numbers, arrays, or an
// object whose label is missing or not a string give none. The label is not checked against the
// label rule here.
std::optional<std::string> target_label(const Json& target) {
    if (target.is_string()) return target.get<std::string>();
    if (target.is_object()) {
        const auto it = target.find("label");
        if (it != target.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

class EventPlugin final : public Plugin {
public:
    std::string name() const override { return "event"; }

    // Each known command answers exactly once, by a rejection or a resolve, and returns true;
    // false is returned only for an unknown command, so the framework answers that one itself.
    bool handle(const std::string& command, Invocation& inv) override {
        if (command == "listen") {
            auto name = event_name(inv);
            if (!name) return rejected(inv, name.error().message());
            // The page keeps the handler; the id names it in the records and in unlisten.
            inv.resolve(next_id_.fetch_add(1) + 1);
        } else if (command == "unlisten") {
            auto name = event_name(inv);
            if (!name) return rejected(inv, name.error().message());
            // Only the name is checked; nothing is recorded or removed on this side.
            inv.resolve(nullptr);
        } else if (command == "emit") {
            auto name = event_name(inv);
            if (!name) return rejected(inv, name.error().message());
            inv.app().emit(*name, payload(inv));
            inv.resolve(nullptr);
        } else if (command == "emit_to") {
            auto name = event_name(inv);
            if (!name) return rejected(inv, name.error().message());
            auto target = inv.arg("target");
            if (!target) return rejected(inv, target.error().message());
            const auto label = target_label(*target);
            if (!label)
                return rejected(inv, args_error(inv, "target", "expected a window label or an object with `label`"));
            // A label that matches no window is not an error: the call still resolves with null.
            if (auto window = inv.app().get_window(*label)) window->eval(dispatch_script(*name, payload(inv)));
            inv.resolve(nullptr);
        } else {
            return false;
        }
        return true;
    }

private:
    // A call without a "payload" member sends JSON null, so listeners always get a second
    // argument.
    static Json payload(const Invocation& inv) {
        const Json& a = inv.args();
        const auto it = a.find("payload");
        return it == a.end() ? Json(nullptr) : *it;
    }
    // fetch_add returns the old value, so the ids handed out are 1, 2, 3…, never 0. The counter is
    // atomic, so concurrent listen calls get distinct ids.
    std::atomic<std::uint64_t> next_id_{0};
};

}  // namespace

// Both parts are written as JSON literals, so the name arrives quoted and escaped. For "ready"
// with {"a":1}, the script is window.__NATIVE__&&window.__NATIVE__.__dispatch("ready",{"a":1}). On
// a page without the bridge object, the guard makes it do nothing instead of throwing.
std::string dispatch_script(std::string_view event, const Json& payload) {
    return "window.__NATIVE__&&window.__NATIVE__.__dispatch(" + to_page_json(Json(event)) + "," +
           to_page_json(payload) + ")";
}

// Each call makes a new plugin with its own id counter starting again at 1.
std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace platform::detail
