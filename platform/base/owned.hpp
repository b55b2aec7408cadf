#pragma once
// Owned: the one owner of a C library's value (GLib, libcurl, libarchive, …), freed by its own
// free function; GLib's named forms are in gobject.hpp.

#include <utility>

namespace platform::detail {

// `Free` runs once, when the owner goes or is reset.
template <class T, auto Free>
class Owned {
public:
    Owned() = default;
    explicit Owned(T* p) : p_(p) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Owned& operator=(Owned&& o) noexcept {
        reset(std::exchange(o.p_, nullptr));
        return *this;
    }
    ~Owned() { reset(); }

    void reset(T* p = nullptr) {
        if (T* old = std::exchange(p_, p)) Free(old);
    }
    // For a call that hands the value over through an out-parameter.
    T** out() {
        reset();
        return &p_;
    }
    // The value goes to a call that takes it over.
    [[nodiscard]] T* release() { return std::exchange(p_, nullptr); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace platform::detail
