#pragma once
// Owning references to GObject instances and a few other refcounted GLib types.

#include <glib-object.h>

#include <utility>

namespace platform::detail {

template <class T>
class GRef {
public:
    GRef() = default;
    // Takes over a reference the caller already owns (transfer full).
    static GRef adopt(T* p) { return GRef(p); }
    // Adds a reference of its own (transfer none).
    static GRef retain(T* p) {
        if (p) g_object_ref(p);
        return GRef(p);
    }
    // Takes a floating reference as ours (widgets from *_new).
    static GRef sink(T* p) {
        if (p) g_object_ref_sink(p);
        return GRef(p);
    }

    GRef(const GRef& o) : p_(o.p_) {
        if (p_) g_object_ref(p_);
    }
    GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GRef& operator=(GRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GRef() { reset(); }

    void reset() {
        if (auto* p = std::exchange(p_, nullptr)) g_object_unref(p);
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    explicit GRef(T* p) : p_(p) {}
    T* p_ = nullptr;
};

// g_free on scope exit, for strings GLib hands over.
struct GCharPtr {
    explicit GCharPtr(char* p) : p(p) {}
    GCharPtr(const GCharPtr&) = delete;
    GCharPtr& operator=(const GCharPtr&) = delete;
    ~GCharPtr() { g_free(p); }
    char* p;
};

struct GErrorPtr {
    GErrorPtr() = default;
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;
    ~GErrorPtr() {
        if (e) g_error_free(e);
    }
    GError** out() { return &e; }
    const char* message() const { return e ? e->message : "unknown error"; }
    GError* e = nullptr;
};

}  // namespace platform::detail
