#pragma once
// The builder: plugins, managed state, the command handler and the setup step; runs the application.

#include <functional>
#include <memory>
#include <typeindex>
#include <utility>

#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/invocation.hpp"
#include "platform/app/plugin.hpp"
#include "platform/base/result.hpp"

namespace platform {

using SetupStep = std::function<Result<void>(App&)>;

class Builder {
public:
    static Builder with_defaults();

    Builder plugin(std::unique_ptr<Plugin> plugin) &&;
    // One value per type; a second value of the same type makes `run` give an error.
    template <class T>
    Builder manage(std::shared_ptr<T> value) && {
        return std::move(*this).manage_erased(std::type_index(typeid(T)), std::static_pointer_cast<void>(value));
    }
    Builder invoke_handler(InvokeHandler handler) &&;
    Builder setup(SetupStep step) &&;

    // Builds the application with `context` and runs its loop on the calling thread. Gives the
    // exit code once the application has ended, or an error when it could not be built or run.
    Result<int> run(Context context) &&;

    struct Parts;
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    ~Builder();

private:
    Builder();
    Builder manage_erased(std::type_index type, std::shared_ptr<void> value) &&;
    std::unique_ptr<Parts> parts_;
};

}  // namespace platform
