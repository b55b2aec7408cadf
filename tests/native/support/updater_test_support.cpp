// Test support for the updater: commands, the loopback HTTPS server, a test PKI and minisign keys.
#include "tests/native/support/updater_test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <curl/curl.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "platform/base/gobject.hpp"

#ifndef TESMOR_SOURCE_DIR
#error "TESMOR_SOURCE_DIR must be defined"
#endif

namespace updater_test {

namespace {

using platform::detail::GCharPtr;

// libcurl write callback that appends the body chunk to the std::string given as
// CURLOPT_WRITEDATA. Returning the full size * n accepts the chunk; any other value makes libcurl
// stop the transfer.
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// A plain libcurl request for the control channel of the test server.
std::string control_request(const std::string& url, const std::string& method, const std::string& body,
                            const std::string& ca) {
    // The server certificate is checked against `ca`, and the whole request gives up after 20
    // seconds. The response body is collected into `out`, so it can be returned or put in the
    // error message.
    CURL* c = curl_easy_init();
    std::string out;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    // With an empty body no POSTFIELDS are set, so the GET and DELETE requests send nothing.
    if (!body.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    // Either a transport error or any status other than 200 throws, naming the method, the URL,
    // the libcurl error text and the response body.
    if (rc != CURLE_OK || status != 200)
        throw std::runtime_error("control request " + method + " " + url + " failed: " + curl_easy_strerror(rc) + " " +
                                 out);
    return out;
}

}  // namespace

// The arguments are copied because g_spawn_sync takes mutable char pointers, and the list ends
// with the null it requires. Each "NAME=value" is split at its first '=' and set over a copy of
// this process's environment, overwriting any earlier value.
CommandResult run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    std::vector<char*> cargv;
    std::vector<std::string> args = argv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    platform::detail::GStrvPtr envp(g_get_environ());
    for (const auto& e : extra_env) {
        const auto eq = e.find('=');
        // Takes the old list over and hands back the new one.
        envp.reset(g_environ_setenv(envp.release(), e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE));
    }
    CommandResult r;
    GCharPtr out, err;
    int status = 0;
    // G_SPAWN_SEARCH_PATH finds the program on PATH. If the spawn fails, or the child is ended by
    // a signal, exit_status stays -1.
    if (g_spawn_sync(nullptr, cargv.data(), envp.get(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, out.out(), err.out(),
                     &status, nullptr)) {
        r.out = out ? out.get() : "";
        r.err = err ? err.get() : "";
        if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
    }
    return r;
}

// Goes through read_text, so a file that cannot be read gives an empty vector instead of an error.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
    const std::string s = read_text(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string base64(const std::string& bytes) {
    const GCharPtr b(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return b.get();
}

std::string base64(const std::vector<std::uint8_t>& bytes) { return base64(std::string(bytes.begin(), bytes.end())); }

// A xorshift state, and each byte is its low eight bits after one 13/17/5 round, so equal size and
// seed give equal bytes. The +1 makes seed 0 start from state 1 rather than 0; from 0 xorshift
// gives only zeros.
std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

// Port 0 lets the system pick a free port. G_SPAWN_DO_NOT_REAP_CHILD keeps the child for the
// waitpid in the destructor. The server's stdin pipe is kept open in stdin_fd_.
HttpsServer::HttpsServer(const std::string& cert, const std::string& key, const std::string& ca_for_control)
    : ca_(ca_for_control) {
    const std::string script = std::string(TESMOR_SOURCE_DIR) + "/tests/support/https-server.mjs";
    std::vector<std::string> args = {"node", script, "--port", "0", "--cert", cert, "--key", key, "--watch-stdin", "1"};
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    GPid pid = 0;
    int in_fd = -1, out_fd = -1;
    platform::detail::GErrorPtr error;
    if (!g_spawn_async_with_pipes(nullptr, cargv.data(), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &pid, &in_fd, &out_fd, nullptr, error.out()))
        throw std::runtime_error(std::string("cannot start the test server: ") + (error ? error->message : "?"));
    pid_ = pid;
    stdin_fd_ = in_fd;
    std::string line;
    // Reads stdout until the first newline, waiting at most 15 seconds for each chunk. A timeout
    // or end of file leaves the line short, and then the port check below throws.
    while (line.find('\n') == std::string::npos) {
        pollfd p{out_fd, POLLIN, 0};
        if (poll(&p, 1, 15000) <= 0) break;
        char buf[64];
        const ssize_t n = ::read(out_fd, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out_fd);
    // atoi stops at the first non-digit, so "43817\n" gives 43817. A line with no leading number
    // gives 0 and fails the check.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the test server did not report its port");
}

// SIGTERM, then a blocking waitpid that reaps the child before its stdin pipe is closed.
HttpsServer::~HttpsServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// The control channel is verified against ca_, the CA given for this server's own certificate.
void HttpsServer::set_routes(const nlohmann::json& routes) const {
    control_request(url("/__control/routes"), "PUT", routes.dump(), ca_);
}

nlohmann::json HttpsServer::log() const {
    return nlohmann::json::parse(control_request(url("/__control/log"), "GET", "", ca_));
}

void HttpsServer::clear_log() const { control_request(url("/__control/log"), "DELETE", "", ca_); }

std::string MinisignKey::public_base64() const { return base64(read_text(public_path)); }

// minisign writes the signature to file + ".minisig", and the answer is read back from there. -l
// asks for a legacy signature and -t adds the trusted comment. A nonzero exit throws with
// minisign's stderr.
std::string MinisignKey::sign(const std::string& file, bool legacy, const std::string& trusted_comment) const {
    std::vector<std::string> argv = {"minisign", "-S", "-s", secret_path, "-m", file, "-x", file + ".minisig"};
    if (legacy) argv.push_back("-l");
    if (!trusted_comment.empty()) {
        argv.push_back("-t");
        argv.push_back(trusted_comment);
    }
    const CommandResult r = run(argv);
    if (r.exit_status != 0) throw std::runtime_error("minisign -S failed: " + r.err);
    return base64(read_text(file + ".minisig"));
}

// -G makes a new pair and -W leaves the secret key without a password, so signing asks nothing. -f
// overwrites files left by an earlier pair of the same name.
MinisignKey make_minisign_key(const std::string& dir, const std::string& name) {
    MinisignKey k{dir + "/" + name + ".pub", dir + "/" + name + ".key"};
    const CommandResult r = run({"minisign", "-G", "-f", "-W", "-p", k.public_path, "-s", k.secret_path});
    if (r.exit_status != 0) throw std::runtime_error("minisign -G failed: " + r.err);
    return k;
}

std::string fixture_file(const std::string& name) {
    return std::string(TESMOR_SOURCE_DIR) + "/tests/native/platform/updater/fixtures/" + name;
}

// `dir` is built before this body runs, so the PKI script can write into dir/pki. Each server is
// given its own certificate and key, plus the CA its control requests trust.
Fixture::Fixture() {
    const std::string pki = dir.file("pki");
    const CommandResult r = run({"sh", std::string(TESMOR_SOURCE_DIR) + "/tests/support/make-test-pki.sh", pki});
    if (r.exit_status != 0) throw std::runtime_error("make-test-pki.sh failed: " + r.err);
    ca = pki + "/ca.pem";
    untrusted_ca = pki + "/untrusted-ca.pem";
    server.emplace(pki + "/server.pem", pki + "/server-key.pem", ca);
    untrusted_server.emplace(pki + "/untrusted-server.pem", pki + "/untrusted-server-key.pem", untrusted_ca);
    key = make_minisign_key(dir.path(), "release");
    other_key = make_minisign_key(dir.path(), "other");
}

// Built on the first call and destroyed at exit. Members go in reverse order of declaration, so
// both servers are stopped before `dir` and the PKI and keys in it are removed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

}  // namespace updater_test
