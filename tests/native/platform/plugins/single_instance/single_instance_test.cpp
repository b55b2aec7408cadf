// Single instance over a real session bus: a second launch hands over and exits 0; one that
// cannot hand over says so and exits 1.

#include <gtest/gtest.h>
#include <gio/gio.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <thread>

#include "platform/app/json.hpp"
#include "platform/plugins/single_instance/single_instance.hpp"
#include "tests/native/support/file_text.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace {

using platform::Json;
using platform::SingleInstancePlugin;
using test_support::read_text;

// One table row: an application identifier and the bus name and object path the plugin must derive
// from it.
struct NameCase {
    const char* identifier;
    const char* bus_name;
    const char* object_path;
};

class BusNames : public ::testing::TestWithParam<NameCase> {};

// Besides the exact strings, GLib must accept them: the name has to be a well-known bus name
// rather than a unique one (those begin with ':'), and the path a valid object path.
TEST_P(BusNames, AreValidAndDerivedFromTheIdentifier) {
    const auto& c = GetParam();
    const std::string name = SingleInstancePlugin::bus_name(c.identifier);
    const std::string path = SingleInstancePlugin::object_path(c.identifier);
    EXPECT_EQ(name, c.bus_name);
    EXPECT_EQ(path, c.object_path);
    EXPECT_TRUE(g_dbus_is_name(name.c_str()) && !g_dbus_is_unique_name(name.c_str())) << name;
    EXPECT_TRUE(g_variant_is_object_path(path.c_str())) << path;
}

// The rows trace the mapping: "my-app" keeps its hyphen in the bus name but becomes "my_app" in
// the path; a label that starts with a digit, "2d", gains a leading underscore; the empty label in
// "a..b" is dropped; a space becomes an underscore; an empty identifier falls back to
// "application".
INSTANTIATE_TEST_SUITE_P(Table, BusNames,
                         ::testing::Values(NameCase{"net.tesmor.desktop", "net.tesmor.desktop.SingleInstance",
                                                    "/net/tesmor/desktop/SingleInstance"},
                                           NameCase{"com.example.my-app", "com.example.my-app.SingleInstance",
                                                    "/com/example/my_app/SingleInstance"},
                                           NameCase{"org.2d.view", "org._2d.view.SingleInstance",
                                                    "/org/_2d/view/SingleInstance"},
                                           NameCase{"a..b", "a.b.SingleInstance", "/a/b/SingleInstance"},
                                           NameCase{"sp ace.x", "sp_ace.x.SingleInstance", "/sp_ace/x/SingleInstance"},
                                           NameCase{"", "application.SingleInstance", "/application/SingleInstance"}));

using test_support::TempDir;

// One run of the probe program (or of `program`), its output going to files.
class Probe {
public:
    // Spawns at once, with the working directory set to dir, PROBE_ID set to id and PROBE_OUT set
    // to dir/handover.json. The extra env pairs are set after these two, so they can override
    // them. Output goes to dir/tag.out and dir/tag.err, so probes that share a directory need
    // distinct tags.
    Probe(const std::string& dir, const std::string& tag, const std::string& id, std::vector<std::string> args,
          const std::vector<std::pair<std::string, std::string>>& env = {}, const char* program = PROBE_PATH) {
        out_ = dir + "/" + tag + ".out";
        err_ = dir + "/" + tag + ".err";
        auto launcher =
            platform::detail::GRef<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
        g_subprocess_launcher_set_cwd(launcher.get(), dir.c_str());
        g_subprocess_launcher_setenv(launcher.get(), "PROBE_ID", id.c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher.get(), "PROBE_OUT", (dir + "/handover.json").c_str(), TRUE);
        for (const auto& [k, v] : env) g_subprocess_launcher_setenv(launcher.get(), k.c_str(), v.c_str(), TRUE);
        g_subprocess_launcher_set_stdout_file_path(launcher.get(), out_.c_str());
        g_subprocess_launcher_set_stderr_file_path(launcher.get(), err_.c_str());
        // argv[0] is the program path, which is why the handed-over argument lists expected below
        // begin with PROBE_PATH. spawnv needs the terminating null pointer.
        std::vector<const char*> argv{program};
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        platform::detail::GErrorPtr error;
        process_ = platform::detail::GRef<GSubprocess>::adopt(
            g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
        // A failed spawn leaves process_ empty. finished() then stays false, so wait() runs to its
        // deadline and returns -1, and wait_output() returns false.
        if (!process_) ADD_FAILURE() << "cannot start the probe: " << error->message;
    }
    // A child that is still running is killed and then reaped before the destructor returns. So
    // each scoped second launch has fully ended before the test goes on to wait for the first
    // instance.
    ~Probe() {
        if (process_ && !finished()) g_subprocess_force_exit(process_.get());
        if (process_) g_subprocess_wait(process_.get(), nullptr, nullptr);
    }
    // One non-blocking iteration of the default main context lets GSubprocess notice that the
    // child has exited. Only after that does g_subprocess_get_identifier return null, which is the
    // test used here for an ended process.
    bool finished() {
        g_main_context_iteration(nullptr, FALSE);
        return process_ && g_subprocess_get_identifier(process_.get()) == nullptr;
    }
    // The exit status, or -1 when it did not end in time.
    int wait(double seconds) {
        // Polls every 10 ms. After a normal exit it returns the exit status; after an end by
        // signal, such as force_exit, it returns -2.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!finished()) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return g_subprocess_get_if_exited(process_.get()) ? g_subprocess_get_exit_status(process_.get()) : -2;
    }
    // Polls the output file every 10 ms. Once the deadline passes or the process ends, it reads
    // the file one last time, so text written just before the exit still counts.
    bool wait_output(const std::string& text, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (read_text(out_).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || finished())
                return read_text(out_).find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Does nothing once the process has ended.
    void send_signal(int signal) {
        if (process_ && !finished()) g_subprocess_send_signal(process_.get(), signal);
    }
    std::string out() const { return read_text(out_); }
    std::string err() const { return read_text(err_); }

private:
    platform::detail::GRef<GSubprocess> process_;
    std::string out_, err_;
};

// Mixes the process id with a steady-clock tick count, so separate tests and parallel test
// processes use different bus names and never reach one another's instances.
std::string unique_id() {
    return "org.example.probe" + std::to_string(getpid()) + "t" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The first instance finishes setup and then waits. The second launches from another directory
// with arguments that hold a space and non-ASCII text; it must exit 0 without printing. The first
// then writes the hand-over through the probe's callback and exits 0.
TEST(SingleInstance, SecondLaunchHandsOverItsArgumentsAndWorkingDirectoryThenExits0) {
    // Everything below talks to a real session bus, so the test stops here when there is none.
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under tests/support/with-display";
    const TempDir folder("single");
    const std::string& dir = folder.path();
    const std::string id = unique_id();
    Probe first(dir, "first", id, {});
    ASSERT_TRUE(first.wait_output("setup ran", 20)) << first.err();

    const std::string elsewhere = dir + "/elsewhere";
    g_mkdir_with_parents(elsewhere.c_str(), 0700);
    {
        // Closing the scope reaps the second probe before the first is awaited.
        Probe second(elsewhere, "second", id, {"--flag", "two words", "ünï"});
        EXPECT_EQ(second.wait(20), 0) << second.err();
        EXPECT_EQ(second.out(), "") << "the second launch must end before its setup step";
    }
    ASSERT_EQ(first.wait(20), 0) << first.err();
    // With exceptions turned off, bad text gives a non-object result instead of throwing, and the
    // is_object check below reports it.
    const Json handed = Json::parse(read_text(dir + "/handover.json"), nullptr, false);
    ASSERT_TRUE(handed.is_object()) << read_text(dir + "/handover.json");
    EXPECT_EQ(handed["args"], (Json{PROBE_PATH, "--flag", "two words", "ünï"}));
    // The working directory handed over is the second launch's, not the first instance's.
    EXPECT_EQ(handed["cwd"], elsewhere);

    // With the first instance gone, the next launch runs on its own.
    Probe third(dir, "third", id, {}, {{"PROBE_QUIT_AFTER_SETUP", "1"}});
    // PROBE_QUIT_AFTER_SETUP makes this launch exit 0 straight after setup. Status 0 together with
    // "setup ran" shows it became the running instance itself, since the name was released when
    // the first one ended.
    EXPECT_EQ(third.wait(20), 0) << third.err();
    EXPECT_NE(third.out().find("setup ran"), std::string::npos);
}

TEST(SingleInstance, ArgumentsAndDirectoriesThatAreNotUtf8AreHandedOverAsValidText) {
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under tests/support/with-display";
    const TempDir folder("single");
    const std::string& dir = folder.path();
    const std::string id = unique_id();
    // A GLib critical would end either launch here.
    const std::vector<std::pair<std::string, std::string>> strict{{"G_DEBUG", "fatal-criticals"}};
    // Both launches get the strict environment, so any conversion that raised a GLib critical
    // would abort one of them and change its exit status.
    Probe first(dir, "first", id, {}, strict);
    ASSERT_TRUE(first.wait_output("setup ran", 20)) << first.err();

    const std::string latin1 = dir + "/caf\xe9";  // "café" in Latin-1
    ASSERT_EQ(g_mkdir_with_parents(latin1.c_str(), 0700), 0);
    {
        // "\xff\xfe" is two bytes that are not UTF-8, and a trailing "\xc3" is a lead byte with
        // nothing after it. Each of them is expected to become one U+FFFD.
        Probe second(latin1, "second", id, {"\xff\xfe-flag", "ok", "half \xc3"}, strict);
        EXPECT_EQ(second.wait(20), 0) << second.err();
        EXPECT_EQ(second.err().find("CRITICAL"), std::string::npos) << second.err();
    }
    ASSERT_EQ(first.wait(20), 0) << first.err();
    const Json handed = Json::parse(read_text(dir + "/handover.json"), nullptr, false);
    ASSERT_TRUE(handed.is_object()) << read_text(dir + "/handover.json");
    // Every byte that is not UTF-8 becomes U+FFFD; the rest is kept.
    EXPECT_EQ(handed["args"], (Json{PROBE_PATH, "\uFFFD\uFFFD-flag", "ok", "half \uFFFD"}));
    // The directory name gets the same treatment as the arguments: the lone Latin-1 byte becomes
    // U+FFFD.
    EXPECT_EQ(handed["cwd"], dir + "/caf\uFFFD");
}

// A launch whose bus name is owned by a process that does not take the hand-over: it ends
// before its setup step, with one line on standard error and status 1.
void expect_refused_launch(const std::string& dir, const std::string& id) {
    Probe second(dir, "second", id, {});
    EXPECT_EQ(second.wait(30), 1) << second.err();
    EXPECT_EQ(second.out(), "") << "the launch must end before its setup step";
    const std::string err = second.err();
    // Only the fixed prefix up to the opening parenthesis is matched, so the reason given inside
    // the parentheses may vary.
    EXPECT_NE(err.find("single-instance: the running instance did not take the launch ("), std::string::npos) << err;
    // Counting newlines requires exactly one line in the whole of standard error.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line only: " << err;
}

TEST(SingleInstance, ALaunchThatAStoppedInstanceDoesNotTakeExits1) {
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under tests/support/with-display";
    const TempDir folder("single");
    const std::string id = unique_id();
    Probe first(folder.path(), "first", id, {});
    ASSERT_TRUE(first.wait_output("setup ran", 20)) << first.err();
    // While stopped, the first instance still owns its bus name but cannot answer, so the second
    // launch's hand-over goes unanswered. SIGCONT resumes it before the test ends.
    first.send_signal(SIGSTOP);
    expect_refused_launch(folder.path(), id);
    first.send_signal(SIGCONT);
}

TEST(SingleInstance, ALaunchWhoseBusNameAnotherProcessOwnsExits1) {
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under tests/support/with-display";
    const TempDir folder("single");
    const std::string id = unique_id();
    // SQUATTER_PATH runs the squatter program in place of the probe. It takes the name and then
    // waits, registering no object.
    Probe squatter(folder.path(), "squatter", id, {}, {}, SQUATTER_PATH);
    ASSERT_TRUE(squatter.wait_output("owned", 20)) << squatter.err();
    expect_refused_launch(folder.path(), id);
}

// The bus address points at a socket that does not exist, so connecting fails. The app must still
// run its setup, exit 0 through PROBE_QUIT_AFTER_SETUP, and report the missing bus once.
TEST(SingleInstance, WithoutASessionBusTheAppCarriesOn) {
    const TempDir folder("single");
    const std::string& dir = folder.path();
    Probe probe(dir, "alone", unique_id(), {},
                {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/no-such-bus"}, {"PROBE_QUIT_AFTER_SETUP", "1"}});
    EXPECT_EQ(probe.wait(20), 0) << probe.err();
    EXPECT_NE(probe.out().find("setup ran"), std::string::npos);
    const std::string err = probe.err();
    const auto line = err.find("single-instance: no session bus");
    ASSERT_NE(line, std::string::npos) << err;
    // Searching from just past the first match means any second "single-instance" anywhere in
    // standard error fails the check.
    EXPECT_EQ(err.find("single-instance", line + 1), std::string::npos) << "one line only: " << err;
}

}  // namespace
