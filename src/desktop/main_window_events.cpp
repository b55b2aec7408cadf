// The main window's event handler, compiled for the real window.
#include "src/desktop/main_window_events.hpp"

namespace tesmor {

template void on_main_window_event<platform::Window>(const platform::App&, const platform::Window&,
                                                     const platform::WindowEvent&);

}  // namespace tesmor
