// Real windows with real web views: the content scheme, the command channel and its
// permission check, events to every page, initialization and page scripts, the plugins'
// page calls.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <libsoup/soup.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "tests/native/platform/app/harness.hpp"
#include "page_scripts.hpp"
#include "platform/app/native.hpp"
#include "platform/app/runtime.hpp"
#include "platform/base/gobject.hpp"
#include "platform/plugins/process/process.hpp"
#include "platform/plugins/store/store.hpp"
#include "tests/native/support/file_text.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace {

using apptest::eval;
using apptest::settle;
using apptest::wait_for;
using apptest::wait_loaded;
using platform::App;
using platform::Builder;
using platform::Invocation;
using platform::Json;
using J = nlohmann::json;
using platform::WindowBuilder;
using test_support::read_text;

// The script address carries a query and a fragment, but the table key is "/app.js", so the scheme
// must look content up by path alone. The fallback case below compares a body against this exact
// text.
const char* const kIndex =
    "<!doctype html><html><head><meta charset='utf-8'><script src='/app.js?v=3#frag'></script></head>"
    "<body>home</body></html>";

// The wasm entry is built with an explicit length because its bytes include NUL characters, which
// would otherwise end the string at the first one. worker.js imports mod.js by a relative address.
// order.html appends 'page' to the order record. inner.html, framed by with-inner.html, reports to
// its parent whether the token and the bridge exist inside a frame.
std::map<std::string, std::string> fixture_files() {
    return {
        {"/index.html", kIndex},
        {"/app.js", "window.fromScript = 42;"},
        {"/data.json", R"({"k":"v"})"},
        {"/m.wasm", std::string("\0asm\x01\0\0\0", 8)},
        {"/worker.js", "import { answer } from './mod.js'; postMessage(answer);"},
        {"/mod.js", "export const answer = 'from module';"},
        {"/order.html",
         "<html><head><script>window.__order = (window.__order||[]).concat('page');</script>"
         "</head><body></body></html>"},
        {"/inner.html",
         "<html><body><script>parent.__innerSawToken = typeof window.__TOKEN__;"
         "parent.__innerHasBridge = typeof window.__NATIVE__;</script></body></html>"},
        {"/with-inner.html", "<html><body><iframe src='/inner.html'></iframe></body></html>"},
    };
}

// soup_server_get_uris gives a list whose elements each hold a GUri reference; this frees the
// references and the list together, as the deleter of an Owned.
void free_uris(GSList* uris) { g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref)); }

// A plain HTTP server on loopback: the source of remote pages.
class RemoteServer {
public:
    // Listening on port 0 lets the system pick a free port, which is then read back from the first
    // listening URI. If listening fails, a test failure is recorded and port_ stays 0.
    RemoteServer() {
        server_ = platform::detail::GRef<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
        // `this` serves until the destructor disconnects the server.
        soup_server_add_handler(server_.get(), nullptr, &RemoteServer::serve, this, nullptr);
        platform::detail::GErrorPtr error;
        if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
            ADD_FAILURE() << "cannot listen: " << error->message;
            return;
        }
        // The list is owned only long enough to read the port, then freed on leaving the scope.
        const platform::detail::Owned<GSList, free_uris> uris(soup_server_get_uris(server_.get()));
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    }
    // Disconnecting stops the server, so serve is no longer called with a dangling `this`.
    ~RemoteServer() { soup_server_disconnect(server_.get()); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    const std::vector<std::string>& requests() const { return requests_; }

private:
    // Every request's full URI, query included, is recorded, so tests can check what reached the
    // remote side. /probe.html gets a page that posts to the command scheme and reports the status
    // and text to its parent; any other path gets a plain page.
    static void serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<RemoteServer*>(data);
        GUri* uri = soup_server_message_get_uri(msg);
        const platform::detail::GCharPtr full(g_uri_to_string(uri));
        self->requests_.emplace_back(full.get());
        std::string body;
        if (g_strcmp0(path, "/probe.html") == 0) {
            // A remote frame calling the command scheme directly, reporting to its parent.
            body =
                "<html><body><script>fetch('ipc://localhost/echo', {method: 'POST', body: '{}'})"
                ".then(r => r.text().then(t => parent.postMessage(r.status + ' ' + t, '*')),"
                " e => parent.postMessage('failed ' + e, '*'));</script></body></html>";
        } else {
            body = "<html><body>remote</body></html>";
        }
        // SOUP_MEMORY_COPY is needed because `body` is a local that dies when serve returns.
        soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
        soup_server_message_set_status(msg, 200, nullptr);
    }
    platform::detail::GRef<SoupServer> server_;
    guint port_ = 0;
    std::vector<std::string> requests_;
};

platform::Window open(App& app, const std::string& label, const std::string& path) {
    auto w = WindowBuilder(app, label, path).title(label).inner_size(640, 400).build();
    EXPECT_TRUE(w.ok()) << (w.ok() ? "" : w.error().message());
    if (!w.ok()) std::abort();
    EXPECT_TRUE(wait_loaded(*w, path.find("://") == std::string::npos ? "tesmor://localhost/" + path : path))
        << "page did not load: " << path;
    return *w;
}

TEST(ContentScheme, ServesPagesScriptsAndWhatModulesAndWasmNeed) {
    apptest::run_app(Builder::with_defaults(), apptest::make_context(fixture_files()), [](App& app) {
        auto w = open(app, "main", "index.html");
        // fromScript is set by /app.js, so a script address with a query and fragment was served.
        EXPECT_EQ(eval(w, "window.fromScript").value_or(nullptr), 42);
        // The content scheme must count as a secure context for the features checked below.
        EXPECT_EQ(eval(w, "window.isSecureContext").value_or(nullptr), true);
        EXPECT_EQ(settle(w, "fetch('/data.json').then(r => r.status + ' ' + r.headers.get('content-type'))"),
                  (J{{"ok", "200 application/json"}}));
        EXPECT_EQ(settle(w, "fetch('/data.json').then(r => r.json())"), (J{{"ok", {{"k", "v"}}}}));
        // Unknown paths fall back to the root page, as the serving rules say.
        EXPECT_EQ(settle(w, "fetch('/no/such/file.js').then(r => r.text())"), (J{{"ok", kIndex}}));
        // Streaming compilation needs application/wasm; module workers need a secure, CORS-enabled scheme.
        EXPECT_EQ(
            settle(w, "WebAssembly.compileStreaming(fetch('/m.wasm')).then(m => m instanceof WebAssembly.Module)"),
            (J{{"ok", true}}));
        // The worker imports mod.js, so module loading from the scheme works inside a worker too.
        EXPECT_EQ(settle(w,
                         "new Promise((ok, fail) => { const wk = new Worker('/worker.js', {type: 'module'});"
                         " wk.onmessage = e => ok(e.data); wk.onerror = e => fail('worker: ' + e.message); })"),
                  (J{{"ok", "from module"}}));
    });
}

// Long tasks from app.spawn are held at a Gate until as many wait as may run at once. Fetching
// content and opening a new window must still succeed meanwhile, so content jobs cannot be queued
// behind long tasks.
TEST(ContentScheme, AnswersWhileLongTasksWait) {
    apptest::run_app(Builder::with_defaults(), apptest::make_context(fixture_files()), [](App& app) {
        auto w = open(app, "main", "index.html");
        // Tasks that stand for update checks on a silent network: as many as run at once, and
        // more waiting their turn.
        constexpr int kBlocked = 12;
        auto held = std::make_shared<apptest::Gate>();
        // Each task keeps the gate by shared_ptr, so it stays valid whatever the tasks outlive.
        for (int i = 0; i < kBlocked; ++i) app.spawn([held] { held->pass(); });
        EXPECT_TRUE(
            wait_for([&] { return held->waiting() == static_cast<int>(platform::detail::kLongTasksAtOnce); }, 30))
            << "only " << held->waiting() << " long tasks started";

        EXPECT_EQ(settle(w, "fetch('/data.json').then(r => r.text())"), (J{{"ok", R"({"k":"v"})"}}));
        // A page opened now loads, with its scripts.
        auto second = open(app, "second", "index.html");
        EXPECT_EQ(eval(second, "window.fromScript").value_or(nullptr), 42);
        // Zero passed means the checks above ran while every long task was still held.
        EXPECT_EQ(held->passed(), 0) << "the long tasks were not blocked all along";

        // Opening the gate lets every task, queued ones too, finish before the app ends.
        held->open();
        EXPECT_TRUE(wait_for([&] { return held->passed() == kBlocked; }, 30));
    });
}

// A copy of an invocation made by the handler, so the test can answer it later from outside the
// handler.
std::optional<Invocation> held_invocation;

// Returning true marks the command as handled; false makes the channel answer "Command <name> not
// found". A handled command that is never answered is reported as "was not answered", and an
// exception as "failed:" plus its message.
bool fixture_commands(Invocation& inv) {
    const std::string& c = inv.command();
    if (c == "echo") {
        inv.resolve(inv.args());
    } else if (c == "fail") {
        inv.reject("it broke");
    } else if (c == "mode") {
        auto mode = inv.arg_string("mode");
        if (mode)
            inv.resolve(*mode);
        else
            inv.reject(mode.error().message());
    } else if (c == "later") {
        // The copy outlives the handler. The worker sleeps so the answer comes well after the
        // handler returned; the reject after the resolve shows that only the first answer counts.
        Invocation kept = inv;
        inv.app().spawn([kept] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kept.resolve(Json{{"from", "worker"}});
            kept.reject("a second answer is dropped");
        });
    } else if (c == "held") {
        // Answered by the test, when it chooses.
        held_invocation = inv;
    } else if (c == "twice") {
        // Only "first" reaches the page; the later resolve and reject are dropped.
        inv.resolve("first");
        inv.resolve("second");
        inv.reject("third");
    } else if (c == "dropped") {
        // handled, never answered
    } else if (c == "throws") {
        throw std::runtime_error("bad state");
    } else if (c == "where") {
        // A window opened with open has a single web view carrying the window's label, so both
        // labels are "main".
        inv.resolve(Json{{"window", inv.window_label()}, {"webview", inv.webview_label()}});
    } else {
        return false;
    }
    return true;
}

struct InvokeCase {
    const char* call;
    J expected;
};

// Covers results, rejections, unknown and refused names, argument errors, late answers and values
// JSON cannot carry.
TEST(CommandChannel, InvokeAnswersResultsErrorsAndArgumentErrors) {
    auto context = apptest::make_context(fixture_files());
    // Granting these two plugin names to "main" lets them pass the permission check and reach
    // lookup, where they are unknown. The ungranted start_dragging instead fails the check first,
    // with "not allowed by ACL".
    const platform::GrantEntry main_only{true, "", {"main"}, {}, std::nullopt};
    context.grant.allowed["plugin:nope|x"] = {main_only};
    context.grant.allowed["plugin:event|bogus"] = {main_only};
    // Names are case sensitive and reported whole, even with URL-special characters. A missing
    // key, a wrong type and an array in place of an object each name the key. JSON.stringify drops
    // the function and keeps a large finite number; a cyclic object fails with its message.
    const std::vector<InvokeCase> cases = {
        {"invoke('echo', {a: 1, s: 'é✓\\u2028', n: null, l: [true]})",
         {{"ok", {{"a", 1}, {"s", "é✓\u2028"}, {"n", nullptr}, {"l", {true}}}}}},
        {"invoke('echo')", {{"ok", Json::object()}}},
        {"invoke('fail')", {{"err", "it broke"}}},
        {"invoke('nope')", {{"err", "Command nope not found"}}},
        {"invoke('Echo')", {{"err", "Command Echo not found"}}},
        {"invoke('a/b?c#d %')", {{"err", "Command a/b?c#d % not found"}}},
        {"invoke('plugin:nope|x')", {{"err", "Command plugin:nope|x not found"}}},
        {"invoke('plugin:event|bogus')", {{"err", "Command plugin:event|bogus not found"}}},
        {"invoke('plugin:window|start_dragging')",
         {{"err", "Command plugin:window|start_dragging not allowed by ACL"}}},
        {"invoke('mode', {mode: 'windowed'})", {{"ok", "windowed"}}},
        {"invoke('mode')", {{"err", "invalid args `mode` for command `mode`: command mode missing required key mode"}}},
        {"invoke('mode', {mode: 5})",
         {{"err", "invalid args `mode` for command `mode`: invalid type: number `5`, expected a string"}}},
        {"invoke('mode', [1])",
         {{"err", "invalid args `mode` for command `mode`: command mode missing required key mode"}}},
        {"invoke('later')", {{"ok", {{"from", "worker"}}}}},
        {"invoke('twice')", {{"ok", "first"}}},
        {"invoke('dropped')", {{"err", "Command dropped was not answered"}}},
        {"invoke('throws')", {{"err", "Command throws failed: bad state"}}},
        {"invoke('where')", {{"ok", {{"window", "main"}, {"webview", "main"}}}}},
        {"invoke('echo', {f: () => 1, big: 1e308})", {{"ok", {{"big", 1e308}}}}},
        {"invoke('echo', {c: (() => { const o = {}; o.o = o; return o; })()})",
         {{"err", "invalid args for command `echo`: JSON.stringify cannot serialize cyclic structures."}}},
    };
    apptest::run_app(Builder::with_defaults().invoke_handler(fixture_commands), std::move(context), [&](App& app) {
        auto w = open(app, "main", "index.html");
        // Each call settles fully before the next, so the cases cannot interfere.
        for (const auto& c : cases)
            EXPECT_EQ(settle(w, std::string("window.__NATIVE__.") + c.call), c.expected) << c.call;
        // What the channel answers to a call that bypasses the bridge.
        EXPECT_EQ(settle(w,
                         "fetch('ipc://localhost/echo', {method: 'POST', body: '{'})"
                         ".then(r => r.text().then(t => r.status + ' ' + t))"),
                  (J{{"ok", "400 invalid args for command `echo`: the arguments are not JSON"}}));
        // A body that is not JSON is refused with 400 and a GET with 405, so direct calls must
        // POST JSON.
        EXPECT_EQ(settle(w, "fetch('ipc://localhost/echo').then(r => r.status)"), (J{{"ok", 405}}));

        // An answer that comes after its window closed goes nowhere, harmlessly: the command is
        // held until the window is gone, then answered from the main thread and from a worker.
        for (const bool from_worker : {false, true}) {
            SCOPED_TRACE(from_worker ? "answered from a worker" : "answered on the main thread");
            // Reset each round so the wait below sees only this round's invocation.
            held_invocation.reset();
            auto doomed = open(app, "doomed", "index.html");
            // The trailing "; 1" keeps eval from awaiting the invoke promise, which would not
            // settle until the test answers.
            EXPECT_TRUE(eval(doomed, "window.__NATIVE__.invoke('held'); 1").ok());
            ASSERT_TRUE(wait_for([&] { return held_invocation.has_value(); }));
            EXPECT_EQ(held_invocation->window_label(), "doomed");
            // Destroying the GTK window directly closes it as the user would, outside the app's
            // own API.
            gtk_widget_destroy(GTK_WIDGET(platform::native_window(doomed)));
            ASSERT_TRUE(wait_for([&] { return !app.get_window("doomed").has_value(); }));
            // The global is cleared so this copy, or the worker's copy of it, is the last one
            // held.
            Invocation late = *held_invocation;
            held_invocation.reset();
            // Started only now, so critical messages logged earlier in the test are not counted.
            apptest::CriticalWatch criticals;
            // Atomic because the worker sets it while the main thread polls.
            std::atomic<bool> answered{false};
            if (from_worker) {
                app.spawn([late, &answered] {
                    late.resolve("too late");
                    answered = true;
                });
            } else {
                late.resolve("too late");
                answered = true;
            }
            ASSERT_TRUE(wait_for([&] { return answered.load(); }));
            // Evaluating on the closed window must fail.
            EXPECT_EQ(eval(doomed, "1").ok(), false) << "the closed window still evaluates script";
            // A round trip of the main loop: an answer posted from the worker has been delivered.
            EXPECT_EQ(settle(w, "window.__NATIVE__.invoke('echo', {still: 'here'})"), (J{{"ok", {{"still", "here"}}}}));
            EXPECT_EQ(criticals.count(), 0) << "the late answer was given to something no longer valid";
        }
    });
}

TEST(CommandChannel, PermissionCheckTellsLocalFromRemoteAndWindowsApart) {
    RemoteServer remote;
    auto files = fixture_files();
    // The local page records the message its remote frame posts, in window.__frame.
    files["/framed.html"] =
        "<html><body><script>window.addEventListener('message', e => { window.__frame = e.data; });"
        "</script><iframe src='" +
        remote.url("/probe.html") + "'></iframe></body></html>";
    auto context = apptest::make_context(std::move(files));
    // listen is granted to "main" by make_context, store's clear is not among the granted
    // commands, and echo is the app's own command, which needs no grant from a local page.
    const std::string listen = "window.__NATIVE__.invoke('plugin:event|listen', {event: 'x'}).then(id => typeof id)";
    const std::string not_granted = "window.__NATIVE__.invoke('plugin:store|clear', {rid: 1})";
    const std::string own = "window.__NATIVE__.invoke('echo', {v: 1})";
    apptest::run_app(Builder::with_defaults().invoke_handler(fixture_commands), std::move(context), [&](App& app) {
        auto main = open(app, "main", "index.html");
        auto other = open(app, "other", "index.html");
        struct Row {
            const platform::Window* window;
            std::string call;
            J expected;
        };
        // "other" has no plugin grant but may use own commands. An unknown name from a local page
        // is "not found", while from a remote page below it is "not allowed", so the remote
        // refusal comes before lookup.
        const std::vector<Row> local_rows = {
            {&main, listen, {{"ok", "number"}}},
            {&main, not_granted, {{"err", "Command plugin:store|clear not allowed by ACL"}}},
            {&main, own, {{"ok", {{"v", 1}}}}},
            {&other, listen, {{"err", "Command plugin:event|listen not allowed by ACL"}}},
            {&other, own, {{"ok", {{"v", 1}}}}},
            {&other, "window.__NATIVE__.invoke('nope')", {{"err", "Command nope not found"}}},
        };
        for (const auto& r : local_rows) EXPECT_EQ(settle(*r.window, r.call), r.expected) << r.call;

        // The same window on a remote page: nothing passes, own commands included.
        EXPECT_TRUE(eval(main, "location.href = " + Json(remote.url("/remote.html")).dump() + "; 1").ok());
        ASSERT_TRUE(wait_loaded(main, remote.url("/remote.html")));
        EXPECT_EQ(settle(main, own), (J{{"err", "Command echo not allowed by ACL"}}));
        EXPECT_EQ(settle(main, listen), (J{{"err", "Command plugin:event|listen not allowed by ACL"}}));
        EXPECT_EQ(settle(main, "window.__NATIVE__.invoke('nope')"), (J{{"err", "Command nope not allowed by ACL"}}));

        // A remote frame inside a local page is remote too.
        EXPECT_TRUE(eval(main, "location.href = 'tesmor://localhost/framed.html'; 1").ok());
        ASSERT_TRUE(wait_loaded(main, "tesmor://localhost/framed.html"));
        // The probe runs only after the frame loads, so the test waits for its message.
        ASSERT_TRUE(wait_for([&] { return eval(main, "window.__frame !== undefined").value_or(false) == true; }));
        // The frame is refused even though its top page is local, so the check follows the frame
        // that sends the request.
        EXPECT_EQ(eval(main, "window.__frame").value_or(nullptr), "400 Command echo not allowed by ACL");
        // Back on a local page, the same window's own commands work again.
        EXPECT_EQ(settle(main, own), (J{{"ok", {{"v", 1}}}}));
    });
}

TEST(Events, ReachEveryPageFromAnyThreadUntilUnlistened) {
    auto context = apptest::make_context(fixture_files());
    // All four event commands are granted to both windows, so either page may listen, unlisten and
    // emit.
    const platform::GrantEntry both{true, "", {"main", "second"}, {}, std::nullopt};
    for (const char* cmd :
         {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to"})
        context.grant.allowed[cmd] = {both};
    apptest::run_app(Builder::with_defaults(), std::move(context), [&](App& app) {
        auto main = open(app, "main", "index.html");
        auto second = open(app, "second", "index.html");
        // Each page records events per name and keeps each unlisten function. Then a throwing
        // listener and one after it are added for 'boom'. "function" shows that listen resolves to
        // an unlisten function.
        const std::string subscribe =
            "(() => { window.got = {}; window.off = {};"
            "return Promise.all(['tick', 'tock', 'boom', 'mark'].map(name => window.__NATIVE__.listen(name, e => {"
            "  (window.got[name] = window.got[name] || []).push(e); }).then(off => { window.off[name] = off; })))"
            ".then(() => window.__NATIVE__.listen('boom', () => { throw new Error('listener fails'); }))"
            ".then(() => window.__NATIVE__.listen('boom', e => { window.afterThrow = e.payload; }))"
            ".then(off => typeof off); })()";
        for (auto* w : {&main, &second}) EXPECT_EQ(settle(*w, subscribe), (J{{"ok", "function"}}));

        // -1 on a failed eval never equals a real count, so waits keep polling.
        auto count = [](const platform::Window& w, const char* name) {
            auto r = eval(w, std::string("(window.got['") + name + "'] || []).length");
            return r.ok() ? r->get<int>() : -1;
        };
        const std::thread::id main_thread = std::this_thread::get_id();
        std::atomic<bool> emitted_elsewhere{false};
        // The emit comes from a worker thread, and its payload holds a byte that is not valid
        // UTF-8.
        app.spawn([app, main_thread, &emitted_elsewhere] {
            emitted_elsewhere = std::this_thread::get_id() != main_thread;
            app.emit("tick", Json{{"n", 1}, {"bad", std::string("\xff")}});
        });
        ASSERT_TRUE(wait_for([&] { return count(main, "tick") == 1 && count(second, "tick") == 1; }));
        EXPECT_TRUE(emitted_elsewhere);
        for (auto* w : {&main, &second}) {
            auto record = eval(*w, "window.got.tick[0]");
            ASSERT_TRUE(record.ok());
            EXPECT_EQ((*record)["event"], "tick");
            EXPECT_TRUE((*record)["id"].is_number_integer());
            // The invalid byte arrives replaced, not dropped and not failing the emit; unordered
            // makes member order irrelevant.
            EXPECT_EQ(apptest::unordered((*record)["payload"]), (J{{"n", 1}, {"bad", "\xEF\xBF\xBD"}}));
        }

        // Events reach each page in the order they were sent, so once a later "mark" has
        // arrived, an earlier event that did not arrive never will.
        int marks = 0;
        // Emits a numbered "mark" and waits for both pages to hold that many, flushing every emit
        // sent before it.
        auto after_mark = [&] {
            app.emit("mark", ++marks);
            return wait_for([&] { return count(main, "mark") == marks && count(second, "mark") == marks; });
        };

        // After unlisten the page's handler is gone; the other page still hears.
        EXPECT_EQ(settle(second, "window.off.tick()"), (J{{"ok", nullptr}}));
        // Only main still listens for tick, so main reaches 2 while second stays at 1.
        app.emit("tick", 2);
        ASSERT_TRUE(after_mark());
        EXPECT_EQ(count(main, "tick"), 2);
        EXPECT_EQ(count(second, "tick"), 1);

        // A page emits to all, or to one window.
        EXPECT_EQ(settle(second, "window.__NATIVE__.emit('tock', 'from page')"), (J{{"ok", nullptr}}));
        ASSERT_TRUE(wait_for([&] { return count(main, "tock") == 1 && count(second, "tock") == 1; }));
        EXPECT_EQ(eval(main, "window.got.tock[0].payload").value_or(nullptr), "from page");
        // emitTo reaches only "second", so main's tock count stays 1.
        EXPECT_EQ(settle(main, "window.__NATIVE__.emitTo('second', 'tock', 5)"), (J{{"ok", nullptr}}));
        ASSERT_TRUE(after_mark());
        EXPECT_EQ(count(second, "tock"), 2);
        EXPECT_EQ(count(main, "tock"), 1);

        // A throwing listener does not keep the event from the ones after it.
        app.emit("boom", "bang");
        // afterThrow is registered after the throwing listener, so seeing it proves delivery went
        // on past the throw.
        ASSERT_TRUE(wait_for([&] { return eval(main, "window.afterThrow === 'bang'").value_or(false) == true; }));
        EXPECT_EQ(count(main, "boom"), 1);

        // Event names are checked, and the error names the argument and the command.
        EXPECT_EQ(settle(main, "window.__NATIVE__.listen('bad name!', () => {})"),
                  (J{{"err",
                      "invalid args `event` for command `plugin:event|listen`: event names use only letters, "
                      "digits, -, /, : and _"}}));
        // A non-function handler is refused with a plain message, without the invalid-args prefix
        // that command errors carry.
        EXPECT_EQ(settle(main, "window.__NATIVE__.listen('x', 'not a function')"),
                  (J{{"err", "listen needs a handler function"}}));
    });
}

TEST(InitializationScript, RunsOnlyInTopLevelContentPages) {
    RemoteServer remote;
    auto context = apptest::make_context(fixture_files());
    apptest::run_app(Builder::with_defaults(), std::move(context), [&](App& app) {
        // The script holds a token, so any page or request that shows it reveals where the script
        // ran.
        auto built = WindowBuilder(app, "main", "index.html")
                         .initialization_script("window.__TOKEN__ = 'secret-token';")
                         .build();
        ASSERT_TRUE(built.ok()) << built.error().message();
        auto& w = *built;
        ASSERT_TRUE(wait_loaded(w, "tesmor://localhost/index.html"));
        EXPECT_EQ(eval(w, "window.__TOKEN__").value_or(nullptr), "secret-token");

        EXPECT_TRUE(eval(w, "location.href = " + Json(remote.url("/remote.html")).dump() + "; 1").ok());
        ASSERT_TRUE(wait_loaded(w, remote.url("/remote.html")));
        // The remote page lacks the token but still has the bridge; the permission test shows its
        // calls are refused.
        EXPECT_EQ(eval(w, "typeof window.__TOKEN__").value_or(nullptr), "undefined");
        EXPECT_EQ(eval(w, "typeof window.__NATIVE__.invoke").value_or(nullptr), "function");

        // Frames are never given it, not even frames of the content.
        EXPECT_TRUE(eval(w, "location.href = 'tesmor://localhost/with-inner.html'; 1").ok());
        ASSERT_TRUE(wait_loaded(w, "tesmor://localhost/with-inner.html"));
        ASSERT_TRUE(wait_for([&] { return eval(w, "window.__innerSawToken !== undefined").value_or(false) == true; }));
        EXPECT_EQ(eval(w, "window.__innerSawToken").value_or(nullptr), "undefined");
        EXPECT_EQ(eval(w, "window.__innerHasBridge").value_or(nullptr), "undefined");
        EXPECT_EQ(eval(w, "window.__TOKEN__").value_or(nullptr), "secret-token");
        // No request the remote server saw carries the token's text.
        for (const auto& r : remote.requests()) EXPECT_EQ(r.find("secret"), std::string::npos) << r;
    });
}

// Replaces the page scripts with the core one plus two that record their turn; "p2" records
// whether __NATIVE__ exists at that moment.
platform::Context ordered_context(bool with_bridge) {
    auto context = apptest::make_context(fixture_files());
    context.config.with_global_bridge = with_bridge;
    context.page_scripts = {std::string(platform::page_scripts::core_js),
                            "window.__order = (window.__order || []).concat('p2:' + typeof window.__NATIVE__);",
                            "window.__order = window.__order.concat('p3');"};
    return context;
}

// With the bridge, the page scripts run first in their given order, then the initialization
// scripts in the order added, then the page's own script. Without it, only the initialization
// scripts and the page's script run, and __NATIVE__ is absent.
void open_ordered(App& app) {
    auto w = WindowBuilder(app, "main", "order.html")
                 .initialization_script("window.__order = (window.__order || []).concat('init1');")
                 .initialization_script("window.__order = window.__order.concat('init2:' + typeof window.__NATIVE__);")
                 .build();
    ASSERT_TRUE(w.ok()) << w.error().message();
    ASSERT_TRUE(wait_loaded(*w, "tesmor://localhost/order.html"));
    auto order = eval(*w, "window.__order");
    ASSERT_TRUE(order.ok()) << order.error().message();
    if (app.context().config.with_global_bridge)
        EXPECT_EQ(*order, (Json{"p2:object", "p3", "init1", "init2:object", "page"}));
    else
        EXPECT_EQ(*order, (Json{"init1", "init2:undefined", "page"}));
}

TEST(PageScripts, RunInOrderBeforeTheInitializationScripts) {
    apptest::run_app(Builder::with_defaults(), ordered_context(true), open_ordered);
}

TEST(PageScripts, AreLeftOutWithoutTheGlobalBridge) {
    apptest::run_app(Builder::with_defaults(), ordered_context(false), open_ordered);
}

TEST(PluginScripts, StoreKeepsFilesAndProcessExitEndsTheApp) {
    const test_support::TempDir data("apptest");
    const std::string& dir = data.path();
    // The store keeps its files in a fresh temporary directory, so each run starts empty.
    auto builder = Builder::with_defaults()
                       .plugin(std::make_unique<platform::StorePlugin>(dir))
                       .plugin(std::make_unique<platform::ProcessPlugin>());
    const int code = apptest::run_app(std::move(builder), apptest::make_context(fixture_files()), [&](App& app) {
        auto w = open(app, "main", "index.html");
        // Steps run one after another in one page, and window.s carries the store between them.
        // Keys keep insertion order; loading the same file again gives the same rid; an unloaded
        // file gives null. Only the first 32 characters of the /etc/passwd error are compared,
        // which is exactly the quoted path part.
        const std::vector<std::pair<std::string, J>> steps = {
            {"__NATIVE__.store.load('prefs.json', {autoSave: true}).then(s => (window.s = s, s.set('volume', 7)))",
             {{"ok", nullptr}}},
            {"s.get('volume')", {{"ok", 7}}},
            {"s.get('missing')", {{"ok", nullptr}}},
            {"s.set('name', 'Zoë').then(() => s.keys())", {{"ok", {"volume", "name"}}}},
            {"s.has('name')", {{"ok", true}}},
            {"s.delete('name').then(() => s.length())", {{"ok", 1}}},
            {"__NATIVE__.store.get('prefs.json').then(t => t.rid === s.rid)", {{"ok", true}}},
            {"__NATIVE__.store.get('other.json')", {{"ok", nullptr}}},
            {"__NATIVE__.store.load('../escape.json')",
             {{"err",
               "invalid store path `../escape.json`: a store is named by a plain file name inside the store "
               "directory (no `/`, no `..`)"}}},
            {"__NATIVE__.store.load('/etc/passwd').then(() => 'loaded', e => e.slice(0, 32))",
             {{"ok", "invalid store path `/etc/passwd`"}}},
            {"s.clear()", {{"err", "Command plugin:store|clear not allowed by ACL"}}},
            {"__NATIVE__.invoke('plugin:store|get', {rid: 999, key: 'k'})",
             {{"err", "no store with id 999 is loaded"}}},
        };
        for (const auto& [call, expected] : steps) EXPECT_EQ(settle(w, call), expected) << call;
        // autoSave has written the file, and only volume remains after the delete. Parsing without
        // exceptions turns unreadable text into a discarded value that fails the comparison.
        EXPECT_EQ(Json::parse(read_text(dir + "/prefs.json"), nullptr, false), (Json{{"volume", 7}}));
        // The refused relative path created nothing outside the directory.
        EXPECT_FALSE(g_file_test((dir + "/../escape.json").c_str(), G_FILE_TEST_EXISTS));

        EXPECT_EQ(settle(w, "__NATIVE__.process.exit('x')"),
                  (J{{"err",
                      "invalid args `code` for command `plugin:process|exit`: invalid type: string `\"x\"`, "
                      "expected an integer"}}));
        // The exit call resolves with null, and the app then ends with code 7, which run_app
        // returns.
        EXPECT_EQ(settle(w, "__NATIVE__.process.exit(7)"), (J{{"ok", nullptr}}));
    });
    EXPECT_EQ(code, 7);
}

}  // namespace
