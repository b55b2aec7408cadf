// One command call from a page: what it carries and its one answer.
#include "platform/app/invocation_impl.hpp"
#include "platform/app/runtime.hpp"
#include "platform/base/text.hpp"

namespace platform {

std::string detail::to_page_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Copies of a handle share one Impl, and with it one answer state.
Invocation::Invocation(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

const std::string& Invocation::command() const { return impl_->command; }
const Json& Invocation::args() const { return impl_->args; }
const std::string& Invocation::window_label() const { return impl_->window_label; }
const std::string& Invocation::webview_label() const { return impl_->webview_label; }
App& Invocation::app() const { return impl_->app; }

std::string args_error(const Invocation& inv, std::string_view name, const std::string& why) {
    return "invalid args `" + std::string(name) + "` for command `" + quoted_prefix(inv.command()) + "`: " + why;
}

// Returning true lets a handler write `return rejected(...)`: the call failed, but it was handled.
bool rejected(const Invocation& inv, std::string message) {
    inv.reject(std::move(message));
    return true;
}

namespace {

// type_name gives the JSON kind ("number", "null", "array"…), and the value is shown as it would
// be sent to the page.
std::string type_error(const Json& value, const char* expected) {
    return std::string("invalid type: ") + value.type_name() + " `" + quoted_prefix(detail::to_page_json(value)) +
           "`, expected " + expected;
}

}  // namespace

// Arguments that are not an object (an array, null) are treated as missing every key. The value
// found is returned as a copy.
Result<Json> Invocation::arg(std::string_view name) const {
    const Json& a = impl_->args;
    const auto it = a.is_object() ? a.find(std::string(name)) : a.end();
    if (!a.is_object() || it == a.end())
        return make_error(args_error(
            *this, name, "command " + quoted_prefix(command()) + " missing required key " + std::string(name)));
    return *it;
}

Result<std::string> Invocation::arg_string(std::string_view name) const {
    PLATFORM_TRY(const Json value, arg(name));
    // Only a JSON string passes; a number such as 5 is not converted but answered with the type
    // error.
    if (!value.is_string()) return make_error(args_error(*this, name, type_error(value, "a string")));
    return value.get<std::string>();
}

// Floats such as 1.0 fail is_number_integer. An unsigned value above INT64_MAX, such as
// 9223372036854775808, is rejected rather than read back as a negative number.
Result<std::int64_t> Invocation::arg_integer(std::string_view name) const {
    PLATFORM_TRY(const Json value, arg(name));
    if (!value.is_number_integer()) return make_error(args_error(*this, name, type_error(value, "an integer")));
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return make_error(args_error(*this, name, "integer out of range"));
    return value.get<std::int64_t>();
}

// The value is serialised here, on the calling thread, before the answer is handed on.
void Invocation::resolve(Json value) const { impl_->answer(true, detail::to_page_json(value)); }

void Invocation::reject(std::string message) const { impl_->answer(false, std::move(message)); }

bool Invocation::answered() const { return impl_->answered.load(); }

// exchange lets only the first answer through, even across threads. The callback is moved out, so
// it and what it captures go after one use. Without a callback, the call is still marked as
// answered.
void Invocation::Impl::answer(bool ok, std::string body) {
    if (answered.exchange(true)) return;
    auto deliver = std::move(respond);
    if (!deliver) return;
    if (detail::on_main_thread()) {
        detail::run_guarded("command answer", [&] { deliver(ok, std::move(body)); });
    } else {
        detail::post_to_main([deliver = std::move(deliver), ok, body = std::move(body)] { deliver(ok, body); });
    }
}

// This runs on whichever thread drops the last handle, so answer delivers at once there or posts
// to the main loop.
Invocation::Impl::~Impl() {
    // A handler that kept the call and dropped it unanswered must not leave the page waiting.
    if (!answered) answer(false, "Command " + quoted_prefix(command) + " was not answered");
}

}  // namespace platform
