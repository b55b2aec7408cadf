#pragma once
// A value or an error. Used wherever a step may fail; exceptions never cross the GLib main loop
// or a thread boundary.
//
// An `Error` holds its message (`message()`) and is no string itself, so it can never pass for
// a value; it converts to a Result of any value type, so a step that only passes a failure on
// returns `r.error()` (or uses PLATFORM_TRY / PLATFORM_TRY_VOID below).

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace platform {

class Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const std::string& message() const& { return message_; }
    std::string message() && { return std::move(message_); }

private:
    std::string message_;
};

// For test failure output: the message as text, not as a sequence of characters.
inline void PrintTo(const Error& error, std::ostream* out) { *out << error.message(); }

inline Error make_error(std::string message) { return Error(std::move(message)); }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const& { return std::get<1>(v_); }
    Error error() && { return std::get<1>(std::move(v_)); }

    T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const Error& error() const& { return *error_; }
    Error error() && { return std::move(*error_); }

private:
    std::optional<Error> error_;
};

}  // namespace platform

// Propagation: evaluate `expr` (a Result); on failure return its error from the enclosing
// function, which gives a Result of any type. Each is a statement of its own.
//   PLATFORM_TRY(auto key, parse_public_key(text));   // `key` holds the value from here on
//   PLATFORM_TRY_VOID(store.save());
#define PLATFORM_TRY_CONCAT_INNER_(a, b) a##b
#define PLATFORM_TRY_CONCAT_(a, b) PLATFORM_TRY_CONCAT_INNER_(a, b)
#define PLATFORM_TRY_WITH_(decl, expr, tmp)  \
    auto tmp = (expr);                       \
    if (!tmp) return std::move(tmp).error(); \
    decl = std::move(tmp).value()
#define PLATFORM_TRY(decl, expr) PLATFORM_TRY_WITH_(decl, expr, PLATFORM_TRY_CONCAT_(platform_try_result_, __LINE__))
#define PLATFORM_TRY_VOID(expr)                                                                                        \
    do {                                                                                                               \
        if (auto platform_try_result_ = (expr); !platform_try_result_) return std::move(platform_try_result_).error(); \
    } while (false)
