#pragma once
// Building a window of the running application. Its web view shows no context menu of its own
// (the page still gets its contextmenu events) and takes no drops, so nothing outside the page
// reloads it or navigates it away.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/fwd.hpp"
#include "platform/app/window.hpp"
#include "platform/base/result.hpp"

namespace platform {

class WindowBuilder {
public:
    // `content_path` is a path of the application content ("index.html"); an address with a
    // scheme ("http://127.0.0.1:8080/") is loaded as given and its pages are remote.
    WindowBuilder(App& app, std::string label, std::string content_path);

    WindowBuilder& title(std::string title);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& resizable(bool on);
    WindowBuilder& fullscreen(bool on);
    WindowBuilder& position(double x, double y);  // logical pixels
    WindowBuilder& data_directory(std::string path);
    // What the window and its web view show until the page paints, and where the page leaves
    // its background transparent: a CSS colour ("#05070b"). Without it, the toolkit's own.
    WindowBuilder& background_color(std::string color);
    // Runs at document start in the top-level frame of pages served under the content scheme,
    // never in a page of another origin, which must not see what the script hands the page.
    WindowBuilder& initialization_script(std::string script);

    // The work area of the primary monitor, where a new window opens (Window::work_area).
    Result<LogicalSize> work_area() const;
    // The frame the window manager adds around a new window, logical pixels, asked of it before
    // the window is shown; zero on each side when it does not tell (Window::frame_extents).
    FrameExtents frame_extents() const;

    Result<Window> build();

private:
    App* app_;
    struct Settings {
        std::string label, content_path, title;
        double min_w = 0, min_h = 0, w = 800, h = 600;
        bool resizable = true, fullscreen = false;
        std::optional<std::pair<double, double>> position;
        std::optional<std::string> data_directory;
        std::optional<std::string> background_color;
        std::vector<std::string> init_scripts;
    } s_;
    friend class App;
};

}  // namespace platform
