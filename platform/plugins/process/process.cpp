// The process plugin's commands: exit with a code and restart.
#include "platform/plugins/process/process.hpp"

#include <climits>

#include "platform/app/app.hpp"
#include "platform/app/invocation.hpp"

namespace platform {

bool ProcessPlugin::handle(const std::string& command, Invocation& inv) {
    if (command == "exit") {
        auto code = inv.arg_integer("code");
        if (!code) {
            inv.reject(code.error().message());
        } else if (*code < INT_MIN || *code > INT_MAX) {
            inv.reject(args_error(inv, "code", "exit code out of range"));
        } else {
            inv.resolve(nullptr);
            inv.app().exit(int(*code));
        }
        return true;
    }
    if (command == "restart") {
        inv.app().restart();  // does not return
    }
    return false;
}

}  // namespace platform
