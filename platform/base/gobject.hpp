#pragma once
// Ownership rule: a GObject is held by GRef, every other GLib value by Owned<T, its free
// function> (owned.hpp) or its named forms here; nothing is freed or unreffed by hand outside
// these two, except where a GLib call takes the reference over (marked where it happens).

#include <glib-object.h>

#include <utility>

#include "platform/base/owned.hpp"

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

using GCharPtr = Owned<char, g_free>;
using GStrvPtr = Owned<char*, g_strfreev>;
using GErrorPtr = Owned<GError, g_error_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;
using GListPtr = Owned<GList, g_list_free>;  // the list only, not its elements
using GMainLoopPtr = Owned<GMainLoop, g_main_loop_unref>;

// The destroy notify for user data GLib holds as a heap object of ours: it deletes it once.
template <class T>
void delete_user_data(gpointer data) {
    delete static_cast<T*>(data);
}

inline const char* message_of(const GErrorPtr& error) { return error ? error->message : "unknown error"; }

}  // namespace platform::detail
