#pragma once
// Environment variables set (or unset) for one test and given back their earlier values after.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace test_support {

class ScopedEnv {
public:
    ScopedEnv() = default;
    // `value` null unsets the variable.
    ScopedEnv(const char* name, const char* value) { set(name, value); }
    ~ScopedEnv() {
        for (const auto& [name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets `name` (unsets it when `value` is null); the value it had before the first change
    // comes back at the end.
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace test_support
