#pragma once
// Replacing the running process with a new run of the installed program.

namespace platform {

// Executes the installed program in place of this process, with the same arguments (read
// from /proc/self/cmdline) and the same environment: $APPIMAGE when this process runs from
// inside that AppImage's mount ($APPDIR), else the file /proc/self/exe points to (" (deleted)" stripped, since
// a package manager may have replaced the file). Every descriptor above stderr is closed on
// exec. Returns only by ending the process when the exec fails.
[[noreturn]] void relaunch();

}  // namespace platform
