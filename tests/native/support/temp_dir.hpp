#pragma once
// A temporary folder of the tests' own, removed with all it holds when the test is done.

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

class TempDir {
public:
    // In the system's temporary folder, named `prefix` and six random characters.
    explicit TempDir(const std::string& prefix = "tesmor-test") {
        gchar* made = g_dir_make_tmp((prefix + "-XXXXXX").c_str(), nullptr);
        if (!made) throw std::runtime_error("cannot create a temporary folder");
        path_ = made;
        g_free(made);
    }
    // Symbolic links inside are removed, never followed. A web process of a closed window may
    // still be writing its data into the folder for a moment, so a removal that races with it is
    // tried again, for a bounded time.
    ~TempDir() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::error_code error;
        while (std::filesystem::remove_all(path_, error), error || std::filesystem::exists(path_, error)) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::cerr << "cannot remove " << path_ << ": " << error.message() << "\n";
                return;
            }
            g_usleep(50 * 1000);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::filesystem::path fs_path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace test_support
