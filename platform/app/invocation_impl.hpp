#pragma once
// Private state behind an Invocation handle: the call, its caller and the one answer it gets.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/app/app.hpp"
#include "platform/app/invocation.hpp"
#include "platform/app/json.hpp"

namespace platform {

namespace detail {

// Serialises for a page: invalid UTF-8 is replaced instead of throwing.
std::string to_page_json(const Json& value);

}  // namespace detail

struct Invocation::Impl {
    std::string command;
    Json args;
    std::string window_label;
    std::string webview_label;
    App app;
    // Delivers the one answer; called on the main thread.
    std::function<void(bool ok, std::string body)> respond;
    std::atomic<bool> answered{false};

    Impl(App app) : app(std::move(app)) {}
    ~Impl();
    void answer(bool ok, std::string body);
};

}  // namespace platform
