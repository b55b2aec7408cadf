// Update status changes: what each setter changes, the events it leaves, in which order, and
// that no lock is held while an event goes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/desktop/updater_state.hpp"
#include "tests/native/support/captured_stderr.hpp"

namespace tesmor {
namespace {

// One delivered event, together with whether the status lock was free at the moment it went out.
struct Recorded {
    std::string event;
    platform::Json payload;
    bool status_lock_free;
};

struct Fixture {
    UpdaterState state;
    std::vector<Recorded> events;
    // Records each event as it is delivered, then reads the status back from inside the listener;
    // the tests expect that call to return while the event is still going out.
    StatusSink sink{state, [this](std::string_view event, const platform::Json& payload) {
                        events.push_back({std::string(event), payload, state.status_lock_free()});
                        // A listener that reads the status back while the event is delivered.
                        (void)state.status();
                    }};
};

// A fresh state serializes with all seven keys in this order: state none and every other field
// empty or zero.
TEST(UpdateStatus, InitialJsonHasSevenKeysInOrder) {
    UpdaterState state;
    EXPECT_EQ(to_json(state.status()).dump(),
              R"({"state":"none","version":"","currentVersion":"","notes":"","downloaded":0,"total":0,"error":""})");
}

// Each setter sends one update-status event carrying the whole status. Available fills the version
// fields and later setters keep them. Progress takes the total as given, even 0. Ready sets both
// counts to its size, 1234.
TEST(UpdateStatus, Transitions) {
    Fixture f;
    set_status_checking(f.sink);
    set_status_available(f.sink, "1.2.0", "0.15.10608", "TESMOR v0.0993634");
    set_status_downloading(f.sink);
    set_status_progress(f.sink, 100, 1000);
    set_status_progress(f.sink, 700, 0);
    set_status_ready(f.sink, 1234);

    const char* expected[] = {
        R"({"state":"checking","version":"","currentVersion":"","notes":"","downloaded":0,"total":0,"error":""})",
        R"({"state":"available","version":"1.2.0","currentVersion":"0.15.10608","notes":"TESMOR v0.0993634","downloaded":0,"total":0,"error":""})",
        R"({"state":"downloading","version":"1.2.0","currentVersion":"0.15.10608","notes":"TESMOR v0.0993634","downloaded":0,"total":0,"error":""})",
        R"({"state":"downloading","version":"1.2.0","currentVersion":"0.15.10608","notes":"TESMOR v0.0993634","downloaded":100,"total":1000,"error":""})",
        R"({"state":"downloading","version":"1.2.0","currentVersion":"0.15.10608","notes":"TESMOR v0.0993634","downloaded":700,"total":0,"error":""})",
        R"({"state":"ready","version":"1.2.0","currentVersion":"0.15.10608","notes":"TESMOR v0.0993634","downloaded":1234,"total":1234,"error":""})",
    };
    ASSERT_EQ(f.events.size(), std::size(expected));
    for (std::size_t i = 0; i < f.events.size(); ++i) {
        EXPECT_EQ(f.events[i].event, "update-status");
        EXPECT_EQ(f.events[i].payload.dump(), expected[i]) << i;
        EXPECT_TRUE(f.events[i].status_lock_free) << i;
    }
    EXPECT_EQ(to_json(f.state.status()).dump(), expected[5]);
}

TEST(UpdateStatus, FailureKeepsProgressAndReportsInOrder) {
    Fixture f;
    set_status_available(f.sink, "2.0.0", "0.15.10608", "n");
    set_status_downloading(f.sink);
    set_status_progress(f.sink, 5, 10);
    // Cleared so that only the events of the error report are counted below.
    f.events.clear();
    test_support::CapturedStderr err;
    // The message goes to stderr behind an [updater] prefix. The status then turns failed while
    // keeping version and progress, and the update-status event goes out before updater-failed,
    // which carries the bare message.
    report_updater_error(f.sink, "Download request failed with status: 404 Not Found");
    EXPECT_EQ(err.finish(), "[updater] Download request failed with status: 404 Not Found\n");
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0].event, "update-status");
    EXPECT_EQ(
        f.events[0].payload.dump(),
        R"({"state":"failed","version":"2.0.0","currentVersion":"0.15.10608","notes":"n","downloaded":5,"total":10,"error":"Download request failed with status: 404 Not Found"})");
    EXPECT_EQ(f.events[1].event, "updater-failed");
    EXPECT_EQ(f.events[1].payload, "Download request failed with status: 404 Not Found");
    EXPECT_TRUE(f.events[0].status_lock_free && f.events[1].status_lock_free);
}

TEST(UpdateStatus, ASecondDownloadStartsItsCountAgain) {
    // A download asked for twice runs twice; the second start zeroes the count, not the total.
    Fixture f;
    set_status_available(f.sink, "2.0.0", "0.15.10608", "n");
    set_status_downloading(f.sink);
    set_status_progress(f.sink, 5, 10);
    set_status_downloading(f.sink);
    EXPECT_EQ(
        f.events.back().payload.dump(),
        R"({"state":"downloading","version":"2.0.0","currentVersion":"0.15.10608","notes":"n","downloaded":0,"total":10,"error":""})");
}

TEST(UpdateStatus, EmptyMessageStillFails) {
    Fixture f;
    test_support::CapturedStderr err;
    report_updater_error(f.sink, "");
    // An empty message still prints the prefix and newline, moves the state to failed and sends
    // both events.
    EXPECT_EQ(err.finish(), "[updater] \n");
    EXPECT_EQ(f.state.status().state, UpdateState::Failed);
    EXPECT_EQ(f.state.status().error, "");
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[1].payload, "");
}

TEST(UpdateStatus, EventsCarryCopies) {
    Fixture f;
    set_status_available(f.sink, "1.0.0", "0.1.0", "");
    // Each event holds its own payload: the first still says available after the state has moved
    // on.
    const auto first = f.events.at(0).payload;
    set_status_downloading(f.sink);
    EXPECT_EQ(first["state"], "available");
    EXPECT_EQ(f.events.at(1).payload["state"], "downloading");
}

TEST(UpdaterState, BytesAreTakenOut) {
    UpdaterState state;
    // There are no bytes before any are set. take_bytes hands the stored bytes out once and leaves
    // nothing behind, so a second take is empty and nothing is pending.
    EXPECT_FALSE(state.take_bytes());
    state.set_bytes({1, 2, 3});
    EXPECT_EQ(state.take_bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(state.take_bytes());
    EXPECT_FALSE(state.pending());
}

}  // namespace
}  // namespace tesmor
