#pragma once
// One command call from a page: its name, arguments and caller, and the one answer it gets.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/app/fwd.hpp"
#include "platform/app/json.hpp"
#include "platform/base/result.hpp"

namespace platform {

class Invocation {
public:
    struct Impl;
    explicit Invocation(std::shared_ptr<Impl> impl);

    const std::string& command() const;       // as invoked: "quit_app", "plugin:event|listen"
    const Json& args() const;                 // the page's argument object
    const std::string& window_label() const;  // the calling page's window
    const std::string& webview_label() const;
    App& app() const;

    // The member `name` of the arguments as a string; the error text is the framework's:
    // "invalid args `mode` for command `set_display_mode`: command set_display_mode missing
    // required key mode" or "…: invalid type: number `5`, expected a string".
    Result<std::string> arg_string(std::string_view name) const;
    Result<std::int64_t> arg_integer(std::string_view name) const;
    Result<Json> arg(std::string_view name) const;  // any JSON value, present

    // Exactly one answer goes back; later ones are ignored. Any thread.
    void resolve(Json value) const;
    void reject(std::string message) const;
    bool answered() const;

private:
    std::shared_ptr<Impl> impl_;
};

using InvokeHandler = std::function<bool(Invocation&)>;

// The text of every error about one argument of a call:
// "invalid args `name` for command `<command>`: <why>".
std::string args_error(const Invocation& inv, std::string_view name, const std::string& why);

// Answers the call with an error; the call counts as handled.
bool rejected(const Invocation& inv, std::string message);

}  // namespace platform
