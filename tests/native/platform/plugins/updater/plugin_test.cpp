// The updater plugin's "check" as a page calls it: many calls at once share one request.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "tests/native/platform/app/harness.hpp"
#include "platform/app/app.hpp"
#include "platform/app/window_builder.hpp"
#include "platform/plugins/updater/plugin.hpp"
#include "tests/native/support/updater_test_support.hpp"

namespace {

using apptest::eval;
using apptest::settle;
using apptest::wait_for;
using platform::App;
using platform::Builder;
using J = nlohmann::json;

// A loopback endpoint that takes connections and never says a word: a TLS handshake with it
// waits until the endpoint closes, which the test does when it chooses.
class SilentEndpoint {
public:
    SilentEndpoint() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        const bool listening = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
                               ::listen(fd_, SOMAXCONN) == 0 &&
                               ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
        EXPECT_TRUE(listening) << "no loopback endpoint";
        port_ = ntohs(addr.sin_port);
    }
    ~SilentEndpoint() { close(); }
    SilentEndpoint(const SilentEndpoint&) = delete;
    SilentEndpoint& operator=(const SilentEndpoint&) = delete;

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/updates/live/latest.json"; }
    bool has_caller() const {
        pollfd p{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&p, 1, 0) == 1;
    }
    // Accepts the connections made so far and holds them, silent; tells how many there were.
    int take_callers() {
        int taken = 0;
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++taken) held_.push_back(c);
        return taken;
    }
    // Ends the silence: every connection is cut and new ones are refused.
    void close() {
        for (const int c : held_) ::close(c);
        held_.clear();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> held_;
};

std::size_t threads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The process's open sockets (other files, such as those the web engine opens as it goes, do
// not depend on the checks).
std::size_t sockets() {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        if (std::filesystem::read_symlink(e.path(), ec).string().starts_with("socket:")) ++n;
    return n;
}

platform::Context context_for(const std::string& endpoint) {
    auto context = apptest::make_context({{"/index.html", "<html><body>updater</body></html>"}});
    const std::string pubkey =
        updater_test::base64(updater_test::read_text(updater_test::fixture_file("short-id-1.pub")));
    context.config.plugins["updater"] = {{"endpoints", {endpoint}}, {"pubkey", pubkey}};
    const platform::GrantEntry main_only{true, "", {"main"}, {}, std::nullopt};
    context.grant.allowed["plugin:updater|check"] = {main_only};
    return context;
}

platform::Window open_main(App& app) {
    auto w = platform::WindowBuilder(app, "main", "index.html").build();
    if (!w.ok()) {
        ADD_FAILURE() << w.error().message();
        std::abort();
    }
    EXPECT_TRUE(apptest::wait_loaded(*w, "tesmor://localhost/index.html"));
    return *w;
}

// What a page's calls came to: {"pending": n, "errors": {text: count}, "answers": n}.
J outcome(const platform::Window& w) { return eval(w, "window.__checks").value_or(nullptr); }

// Small beside the calls: a thread or socket per call would be thousands.
constexpr std::size_t kHandful = 8;

TEST(UpdaterPlugin, ConcurrentChecksShareOneRequestAndLeaveCommandsFree) {
    SilentEndpoint endpoint;
    constexpr int kChecks = 2000;
    auto builder = Builder::with_defaults().plugin(platform::UpdaterPlugin::Builder().build());
    apptest::run_app(
        std::move(builder), context_for(endpoint.url()),
        [&](App& app) {
            auto w = open_main(app);
            const std::size_t threads_before = threads();
            const std::size_t sockets_before = sockets();
            ASSERT_TRUE(eval(w, "window.__checks = {pending: " + std::to_string(kChecks) +
                                    ", answers: 0, errors: {}};"
                                    "for (let i = 0; i < " +
                                    std::to_string(kChecks) +
                                    "; i++) window.__NATIVE__.invoke('plugin:updater|check').then("
                                    "  () => { window.__checks.pending--; window.__checks.answers++; },"
                                    "  e => { window.__checks.pending--;"
                                    "         window.__checks.errors[e] = (window.__checks.errors[e] || 0) + 1; });"
                                    "1")
                            .ok());

            // A command sent meanwhile is answered while every check still waits.
            EXPECT_EQ(settle(w, "window.__NATIVE__.invoke('plugin:event|listen', {event: 'x'}).then(id => typeof id)"),
                      (J{{"ok", "number"}}));
            EXPECT_EQ(outcome(w).value("pending", -1), kChecks) << outcome(w).dump();

            ASSERT_TRUE(wait_for([&] { return endpoint.has_caller(); }, 30)) << "no check reached the endpoint";
            EXPECT_LE(threads(), threads_before + kHandful) << "threads grew with the checks";
            EXPECT_LE(sockets(), sockets_before + kHandful) << "sockets grew with the checks";
            EXPECT_EQ(endpoint.take_callers(), 1) << "the checks did not share one request";

            endpoint.close();
            EXPECT_TRUE(wait_for([&] { return outcome(w).value("pending", -1) == 0; }, 60)) << outcome(w).dump();
            const J done = outcome(w);
            EXPECT_EQ(done.value("answers", -1), 0) << done.dump();
            int failed = 0;
            for (const auto& [text, count] : done.at("errors").items()) {
                EXPECT_FALSE(text.empty());
                failed += count.get<int>();
            }
            EXPECT_EQ(failed, kChecks) << done.dump();

            // A check after the shared one ended asks again, and is answered too.
            EXPECT_TRUE(settle(w, "window.__NATIVE__.invoke('plugin:updater|check')").contains("err"));
            app.exit(0);
        },
        180);
}

}  // namespace
