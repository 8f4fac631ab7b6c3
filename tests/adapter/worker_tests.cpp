// The worker's thread body, settings and reports, with a pumped GUI thread.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "platform/window.h"
#include "tests/adapter/off_gui.h"
#include "tests/support/job_harness.h"
#include "tests/support/pty_peer.h"

using namespace std::chrono_literals;
using link_test::run_off_gui;
using test_support::job_harness;
using test_support::report;

namespace {

// Bytes of the record after its payload must be zero.
void expect_zero_tail(const report& r) {
    // Guards the loop, which indexes up to UI_MESSAGE_SIZE. ASSERT only leaves this helper, so the
    // calling test goes on after a failure.
    ASSERT_EQ(r.raw.size(), UI_MESSAGE_SIZE);
    // The length includes the NUL of a text: for "short" it is 6, and checking starts 6 bytes
    // after the header.
    for (std::size_t i = UI_HEADER_SIZE + r.length; i < UI_MESSAGE_SIZE; ++i) {
        if (r.raw[i] != 0) {
            ADD_FAILURE() << "byte " << i << " is " << int(r.raw[i]);
            // One bad byte is enough; going on could add a failure for each remaining byte.
            return;
        }
    }
}

// Counts open events on a path from the moment it is constructed.
class open_watch {
public:
    explicit open_watch(const std::string& path) {
        // Non-blocking, because opens() reads until the queue is empty and would otherwise hang
        // there.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    // Closing the inotify descriptor also removes its watch.
    ~open_watch() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0 && watch_ >= 0; }
    // Reading takes the events out of the queue, so a second call counts only opens made since the
    // first.
    int opens() const {
        // The buffer is read through inotify_event pointers and must have that type's alignment.
        alignas(inotify_event) char buf[4096];
        int count = 0;
        for (;;) {
            const ssize_t got = read(fd_, buf, sizeof buf);
            if (got <= 0) return count;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_OPEN) ++count;
                // Events vary in size: len bytes of name may follow the fixed part, and the next
                // event starts after them.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int fd_ = -1;
    int watch_ = -1;
};

// Runs the worker to its end, including its own deletion.
bool run_to_end(job_harness& h, c_qz_jtag_api* w) {
    // Has to be set up before the run, since the worker deletes itself and w may dangle once h.run
    // returns.
    std::future<void> gone = link_test::watch_gone(w);
    if (!h.run(w, 10s)) return false;
    return gone.wait_for(10s) == std::future_status::ready;
}

}  // namespace

// The stop request is raised while the worker is still suspended, so it is already pending when
// the thread body starts. The body must then skip the job but still report the stop and complete.
TEST(worker_body, stop_before_the_job_reports_user_stop_and_never_opens_the_port) {
    test_support::pty_peer peer;
    ASSERT_TRUE(peer.ok());
    // Placed after the peer is built, so opens made while building it are not counted.
    open_watch watch(peer.slave_path());
    ASSERT_TRUE(watch.ok());
    job_harness h;
    c_qz_jtag_api* w = h.make_worker(peer.slave_path());
    w->set_job_search();
    w->Terminate();
    ASSERT_TRUE(run_to_end(h, w));

    EXPECT_TRUE(h.result.completed);
    EXPECT_EQ(h.result.user_stopped, 1);
    // An empty frame list alone would not prove this, as a port can be opened and closed without
    // sending anything.
    EXPECT_EQ(watch.opens(), 0);
    EXPECT_TRUE(peer.frames().empty());
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_EQ(h.reports[0].kind, UI_STATUS);
    EXPECT_EQ(h.reports[0].text, "user stop");
}

// A kind that matches no job must pass through the body without a report or a stop flag, yet still
// complete and hand back the port name.
TEST(worker_body, job_kinds_without_a_job_report_nothing) {
    const std::int32_t kinds[] = {JOB_NONE, 5, 7, -1, INT_MAX};
    for (std::int32_t kind : kinds) {
        SCOPED_TRACE("job kind " + std::to_string(kind));
        job_harness h;
        c_qz_jtag_api* w = h.make_worker("COM3");
        // Written to the field directly, because the set_job methods can only give valid kinds.
        w->job = kind;
        ASSERT_TRUE(run_to_end(h, w));
        EXPECT_TRUE(h.result.completed);
        EXPECT_EQ(h.result.user_stopped, 0);
        EXPECT_EQ(h.result.found, 0);
        EXPECT_EQ(h.result.port_name, "COM3");
        EXPECT_TRUE(h.reports.empty());
    }
}

// A name needs room for its NUL, so 127 characters is the most that fits. A longer one is stored
// as empty rather than cut, because a shortened path could name another device.
TEST(worker_settings, port_name_is_stored_whole_or_not_at_all) {
    struct row {
        const char* name;
        std::string given;
        std::string stored;
    };
    const std::string name127(127, 'p');
    const row rows[] = {
        {"short name", "COM3", "COM3"},
        {"127 characters fit", name127, name127},
        {"128 characters are refused", std::string(128, 'p'), ""},
        {"far too long is refused", std::string(4000, 'q'), ""},
        {"empty", "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        c_qz_jtag_api w(true);
        // Stored first so that a refused name is seen to clear the old one instead of leaving it
        // in use.
        w.set_port_name("/dev/previous");
        w.set_port_name(r.given.c_str());
        EXPECT_EQ(std::string(w.port_name), r.stored);
        EXPECT_EQ(w.port_name[c_qz_jtag_api::PORT_NAME_SIZE - 1], '\0');
    }
    c_qz_jtag_api w(true);
    w.set_port_name("COM3");
    w.set_port_name(nullptr);
    EXPECT_STREQ(w.port_name, "");
}

// The 128-character name is stored as empty, and the job then runs into the ordinary open failure,
// which is not counted as a user stop.
TEST(worker_settings, refused_port_name_fails_the_open_like_a_missing_port) {
    job_harness h;
    platform::memory_stream image;
    // 64 bytes are exactly the 2 blocks of 32 set below, so the image settings agree and the port
    // is what fails.
    image.assign(std::vector<std::uint8_t>(64, 0x5A));
    c_qz_jtag_api* w = h.make_worker(std::string(128, 'x'));
    w->set_image(&image);
    w->block_size = 32;
    w->block_count = 2;
    w->set_job_flash_write();
    ASSERT_TRUE(run_to_end(h, w));
    EXPECT_EQ(h.result.port_name, "");
    EXPECT_EQ(h.result.user_stopped, 0);
    EXPECT_EQ(h.last_status(), "port open error");
}

TEST(worker_reports, text_reports_carry_kind_length_and_text) {
    struct row {
        const char* name;
        void (c_qz_jtag_api::*sender)(std::string);
        std::uint32_t kind;
        std::string text;
        std::string sent;
    };
    // The longest text that fits: 1015 characters, the NUL and 8 header bytes make 1024.
    const std::string full(1015, 'a');
    std::string over = full;
    over += "bcdef";
    // Long text is cut at 1015 bytes, moved back to the start of a UTF-8 character the limit would
    // split. 한 takes 3 bytes: after 1012 letters it ends at 1015 and stays, after 1013 it would
    // end at 1016 and goes entirely. A run of 0x80 has no lead byte to go back to, so it is simply
    // cut at 1015.
    const row rows[] = {
        {"empty status", &c_qz_jtag_api::send_status, UI_STATUS, "", ""},
        {"log line", &c_qz_jtag_api::send_log, UI_LOG, "serial ack time over", "serial ack time over"},
        {"flash model", &c_qz_jtag_api::send_flash_model, UI_FLASH_MODEL, "SIM25Q32 4MB", "SIM25Q32 4MB"},
        {"flash info in Korean", &c_qz_jtag_api::send_flash_info, UI_FLASH_INFO, "탐색 포트 : COM3",
         "탐색 포트 : COM3"},
        {"1015 characters fill the buffer", &c_qz_jtag_api::send_status, UI_STATUS, full, full},
        {"1016 characters are cut to 1015", &c_qz_jtag_api::send_log, UI_LOG, full + "b", full},
        {"far longer text is cut to 1015", &c_qz_jtag_api::send_status, UI_STATUS, over + over, full},
        {"two-byte character across the limit", &c_qz_jtag_api::send_log, UI_LOG,
         std::string(1014, 'a') + "\xC3\xA9", std::string(1014, 'a')},
        {"Korean character across the limit", &c_qz_jtag_api::send_flash_model, UI_FLASH_MODEL,
         std::string(1013, 'a') + "한b", std::string(1013, 'a')},
        {"Korean character ending at the limit", &c_qz_jtag_api::send_status, UI_STATUS,
         std::string(1012, 'a') + "한b", std::string(1012, 'a') + "한"},
        {"four-byte character across the limit", &c_qz_jtag_api::send_flash_info, UI_FLASH_INFO,
         std::string(1012, 'a') + "\xF0\x9F\x98\x80", std::string(1012, 'a')},
        {"bytes that are no UTF-8 are cut at the limit", &c_qz_jtag_api::send_log, UI_LOG,
         std::string(1020, '\x80'), std::string(1015, '\x80')},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        job_harness h;
        c_qz_jtag_api w(true);
        w.set_window(h.window);
        // The sender runs on another thread while the GUI thread pumps, as a report has to be
        // handled there.
        run_off_gui(h, [&] {
            (w.*r.sender)(r.text);
            return 0;
        });
        ASSERT_EQ(h.reports.size(), 1u);
        const report& got = h.reports[0];
        EXPECT_EQ(got.kind, r.kind);
        // The length counts the NUL, and cb_data adds the 8 header bytes: a 20-character text
        // gives 21 and 29.
        EXPECT_EQ(got.length, r.sent.size() + 1);
        EXPECT_EQ(got.cb_data, r.sent.size() + 9);
        EXPECT_EQ(got.text, r.sent);
        EXPECT_LE(got.cb_data, UI_MESSAGE_SIZE);
        expect_zero_tail(got);
    }
}

// Values go out as they are, with no clamping to a progress range; the extremes of the type would
// show a lost sign or a narrowing. The payload is 4 bytes, which with the header makes 12.
TEST(worker_reports, value_reports_pass_the_value_unchanged) {
    struct row {
        const char* name;
        void (c_qz_jtag_api::*sender)(std::int32_t);
        std::uint32_t kind;
        std::int32_t value;
    };
    const row rows[] = {
        {"negative progress", &c_qz_jtag_api::send_progress, UI_PROGRESS, -5},
        {"smallest progress", &c_qz_jtag_api::send_progress, UI_PROGRESS, INT_MIN},
        {"zero maximum", &c_qz_jtag_api::send_progress_max, UI_PROGRESS_MAX, 0},
        {"largest maximum", &c_qz_jtag_api::send_progress_max, UI_PROGRESS_MAX, INT_MAX},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        job_harness h;
        c_qz_jtag_api w(true);
        w.set_window(h.window);
        run_off_gui(h, [&] {
            (w.*r.sender)(r.value);
            return 0;
        });
        ASSERT_EQ(h.reports.size(), 1u);
        const report& got = h.reports[0];
        EXPECT_EQ(got.kind, r.kind);
        EXPECT_EQ(got.length, 4u);
        EXPECT_EQ(got.cb_data, 12u);
        EXPECT_EQ(got.value, r.value);
        expect_zero_tail(got);
    }
}

TEST(worker_reports, each_report_is_built_afresh_after_the_window_returned) {
    job_harness h;
    c_qz_jtag_api w(true);
    w.set_window(h.window);
    // The window sees the worker's buffer itself while it handles a report.
    std::vector<std::string> seen_in_buffer;
    // The sender waits while this handler runs, so its buffer can be read without a race. Reading
    // it as a C string relies on the zero bytes after the payload.
    h.on_report = [&](const report&) {
        seen_in_buffer.emplace_back(reinterpret_cast<const char*>(w.msg + UI_HEADER_SIZE));
    };
    run_off_gui(h, [&] {
        // The longest text goes first, so that any z left over in the buffer would show in the
        // tail of the two shorter reports after it.
        w.send_status(std::string(600, 'z'));
        w.send_log("short");
        w.send_progress(-1);
        return 0;
    });
    ASSERT_EQ(h.reports.size(), 3u);
    EXPECT_EQ(seen_in_buffer[0], std::string(600, 'z'));
    EXPECT_EQ(seen_in_buffer[1], "short");
    EXPECT_EQ(h.reports[1].text, "short");
    expect_zero_tail(h.reports[1]);
    EXPECT_EQ(h.reports[2].value, -1);
    expect_zero_tail(h.reports[2]);
}

// Sending to a window that no longer exists must return rather than wait or fail, since a job goes
// on after its window has closed.
TEST(worker_reports, a_window_that_is_gone_is_skipped_and_the_job_goes_on) {
    job_harness h;
    c_qz_jtag_api w(true);
    w.set_window(h.window);
    // The window disappears while its first report is being handled, so the later sends meet a
    // handle that is no longer registered.
    h.on_report = [&](const report&) { platform::unregister_window(h.window); };
    const int reached = run_off_gui(h, [&] {
        w.send_status("first");
        w.send_status("second");
        w.send_progress(3);
        // Handle 0 is the other case, a worker with no window at all.
        w.set_window(0);
        w.send_log("to no window");
        return 1;
    });
    // Shows that the sender got past all its calls; the single report shows that only the first
    // arrived.
    EXPECT_EQ(reached, 1);
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_EQ(h.reports[0].text, "first");
}

TEST(worker_reports, serial_log_sink_sends_a_status_of_the_owning_worker) {
    job_harness h;
    c_qz_jtag_api w(true);
    w.set_window(h.window);
    if (w.port == nullptr) GTEST_SKIP() << "no serial record";
    // The callback receives only the serial record and finds the worker to report through by its
    // owner field.
    EXPECT_EQ(w.port->owner, &w);
    EXPECT_EQ(w.port->callback, &serial_log_callback);
    const std::int32_t result = run_off_gui(h, [&] {
        const std::int32_t r = serial_log_callback(w.port, "open call");
        // serial_log formats its text like printf and passes it on only while debug is set, so of
        // the two calls only "In  Queue count = 5" arrives.
        w.port->debug = 1;
        serial_log(w.port, "In  Queue count = %d", 5);
        w.port->debug = 0;
        serial_log(w.port, "not sent");
        return r;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(h.statuses(), (std::vector<std::string>{"open call", "In  Queue count = 5"}));
    // A null record has no owner to report through; the callback still returns 0.
    EXPECT_EQ(serial_log_callback(nullptr, "x"), 0);
}
