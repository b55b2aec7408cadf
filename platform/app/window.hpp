#pragma once
// A window handle: one GTK window with one web view, its queries, requests and events.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/app/fwd.hpp"
#include "platform/base/result.hpp"

namespace platform {

struct PhysicalSize {
    std::uint32_t width = 0, height = 0;
};

struct LogicalSize {
    double width = 0, height = 0;
};

// The frame the window manager draws around a window's client area, logical pixels.
struct FrameExtents {
    double left = 0, right = 0, top = 0, bottom = 0;
};

struct WindowEvent {
    enum class Kind { Resized, Moved, CloseRequested, Destroyed, Focused, ScaleFactorChanged, ThemeChanged, DragDrop };
    Kind kind;
    PhysicalSize size;          // for Resized and ScaleFactorChanged: the client area
    std::int32_t x = 0, y = 0;  // for Moved: the new position, physical pixels
    bool focused = false;       // for Focused: gained (true) or lost
    double scale_factor = 0;    // for ScaleFactorChanged
    bool dark = false;          // for ThemeChanged: the desktop prefers a dark theme
};

class Window {
public:
    struct Impl;
    explicit Window(std::shared_ptr<Impl> impl);

    const std::string& label() const;

    Result<void> unminimize() const;
    Result<void> set_focus() const;
    Result<void> set_fullscreen(bool on) const;
    Result<void> unmaximize() const;
    Result<void> set_size_logical(double width, double height) const;
    Result<void> set_size_physical(std::uint32_t width, std::uint32_t height) const;

    Result<bool> is_fullscreen() const;
    Result<bool> is_maximized() const;
    Result<PhysicalSize> inner_size() const;  // client area, physical pixels
    Result<double> scale_factor() const;
    // The work area of the window's monitor (of the primary monitor until the window is
    // mapped), logical pixels: the screen less the desktop's panels.
    Result<LogicalSize> work_area() const;
    // The frame the window manager puts around the window while windowed (_NET_FRAME_EXTENTS),
    // zero on each side when it tells none.
    Result<FrameExtents> frame_extents() const;

    using EventHandler = std::function<void(const Window&, const WindowEvent&)>;
    void on_window_event(EventHandler handler) const;

    // Runs script in the page of the window's top-level frame; the result is dropped.
    void eval(std::string script) const;
    // The same, handing the script's completion value (as JSON) or its exception text to `done`
    // on the main thread. A returned promise is awaited.
    void evaluate(std::string script, std::function<void(Result<Json>)> done) const;

private:
    friend struct detail::Access;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
