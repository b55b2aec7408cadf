#pragma once
// Test support for the updater: commands, a loopback HTTPS server (the Node script in
// tests/support), a test PKI and minisign key pairs made by the real tools.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/native/support/file_text.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace updater_test {

using TempDir = test_support::TempDir;
using test_support::read_text;
using test_support::write_text;

struct CommandResult {
    int exit_status = -1;  // -1: did not run or did not exit normally
    std::string out, err;
};

// Runs argv (no shell), with extra environment entries "NAME=value" added to the current one.
CommandResult run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});

std::vector<std::uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string base64(const std::string& bytes);
std::string base64(const std::vector<std::uint8_t>& bytes);

// Deterministic pseudo-random bytes.
std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint32_t seed = 1);

class HttpsServer {
public:
    // Starts tests/support/https-server.mjs on an ephemeral loopback port.
    HttpsServer(const std::string& cert, const std::string& key, const std::string& ca_for_control);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;  // https://127.0.0.1:<port><path>

    void set_routes(const nlohmann::json& routes) const;  // replaces the table
    nlohmann::json log() const;
    void clear_log() const;

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int port_ = 0;
    std::string ca_;
};

struct MinisignKey {
    std::string public_path, secret_path;
    std::string public_base64() const;  // base64 of the public-key file's text
    // Signs `file` with the real minisign and answers base64 of the .minisig text.
    std::string sign(const std::string& file, bool legacy = false, const std::string& trusted_comment = "") const;
};

// One PKI, two servers (trusted and untrusted certificate) and two key pairs per test binary,
// made on first use and torn down at exit.
struct Fixture {
    Fixture();
    TempDir dir;
    std::string ca, untrusted_ca;
    std::optional<HttpsServer> server, untrusted_server;
    MinisignKey key, other_key;
};
Fixture& fixture();

MinisignKey make_minisign_key(const std::string& dir, const std::string& name);

// A file of tests/native/platform/updater/fixtures.
std::string fixture_file(const std::string& name);

}  // namespace updater_test
