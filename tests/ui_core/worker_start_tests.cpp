// The worker starter against the simulated adapter on a pseudo-terminal:
// set-up order, the image and block count, the completion handler that
// outlives a closed window, the worker freeing itself, and a thread that
// cannot be started.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/job_harness.h"
#include "tools/adapter_sim.h"
#include "ui/core/error.h"
#include "ui/core/worker_start.h"

namespace {

using namespace std::chrono_literals;

// The bytes step by 7 and wrap at 256: 3, 10, 17 and so on, with byte 36 at 255 and byte 37 at 6.
// Byte 32, the start of the second 32-byte block, is 227, so blocks written to the wrong place
// would not compare equal.
std::shared_ptr<platform::memory_stream> image_of(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    auto stream = std::make_shared<platform::memory_stream>();
    stream->assign(bytes);
    return stream;
}

struct starter_rig {
    starter_rig() { started = sim.start(); }
    sim::adapter_sim sim;
    bool started = false;
    test_support::job_harness harness;
    // Filled by start_worker and cleared by the completion handler. The worker deletes itself, so
    // the pointer must not be used after the completion.
    c_qz_jtag_api* JtagApi = nullptr;
    // Stands for the life of the window that started the worker. Once it is reset, the completion
    // is no longer delivered.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    int completions = 0;
    // Starts at -1 to tell "no completion yet" from the worker's own 0 and 1.
    std::int32_t user_stopped = -1;

    ui_core::worker_settings settings(std::shared_ptr<platform::memory_stream> image,
                                      void (c_qz_jtag_api::*job)()) {
        ui_core::worker_settings s;
        s.window = harness.window;
        s.port_name = sim.slave_path();
        s.retry_count = 3;
        s.image = std::move(image);
        s.set_job = job;
        return s;
    }
    // The handler copies what it needs out of the sender while it runs, since the worker is freed
    // afterwards. It captures the rig, which therefore has to outlive the worker's completion.
    ui_core::worker_hooks hooks() {
        ui_core::worker_hooks h;
        h.on_done = [this](c_qz_jtag_api* sender) {
            ++completions;
            user_stopped = sender->user_stopped;
            JtagApi = nullptr;
        };
        return h;
    }
    // Runs the GUI queue until enough completions have arrived, and returns false after 20
    // seconds. Tests that read JtagApi between the start and this call rely on the completion
    // being handled in the pump and not earlier.
    bool wait_done(int completions_wanted = 1) {
        return harness.gui.pump_until([&] { return completions >= completions_wanted; }, 20s);
    }
};

TEST(worker_start, flash_write_set_up_in_the_windows_order) {
    starter_rig rig;
    ASSERT_TRUE(rig.started);
    auto image = image_of(33);
    std::int32_t block_count_seen = -1, job_seen = -1;
    auto hooks = rig.hooks();
    // Runs inside start_worker, when the settings are already in the worker but the job is not.
    // The values are stored as well as checked, so the expectations after the run also prove that
    // the hook was called.
    hooks.before_job = [&](const c_qz_jtag_api& api) {
        // The gauge is set from here, before the job and the start.
        block_count_seen = api.block_count;
        job_seen = api.job;
        EXPECT_EQ(rig.JtagApi, &api);
        EXPECT_TRUE(api.FreeOnTerminate);
        EXPECT_EQ(api.debug, 0);
        EXPECT_EQ(api.retry_count, 3);
        EXPECT_EQ(api.window, rig.harness.window);
        EXPECT_EQ(api.image, image.get());
        EXPECT_EQ(api.block_size, 32);
        EXPECT_EQ(std::string(api.port_name), rig.sim.slave_path());
    };
    ui_core::start_worker(rig.JtagApi, rig.settings(image, &c_qz_jtag_api::set_job_flash_write),
                          rig.lifetime, std::move(hooks));
    ASSERT_NE(rig.JtagApi, nullptr);
    ASSERT_TRUE(rig.wait_done());
    // 33 bytes in blocks of 32 need two blocks, the second holding a single byte.
    EXPECT_EQ(block_count_seen, 2);
    EXPECT_EQ(job_seen, JOB_NONE);
    EXPECT_EQ(rig.JtagApi, nullptr);
    EXPECT_EQ(rig.user_stopped, 0);
    EXPECT_EQ(rig.harness.last_status(), "flash write end");
    const std::vector<std::uint8_t> flash = rig.sim.flash();
    // Has to hold before the comparison below, which reads 33 bytes from the flash copy.
    ASSERT_GE(flash.size(), 33u);
    EXPECT_TRUE(std::equal(image->memory(), image->memory() + 33, flash.begin()));
}

TEST(worker_start, module_write_takes_its_page_size_and_debug) {
    starter_rig rig;
    ASSERT_TRUE(rig.started);
    auto image = image_of(300);
    auto settings = rig.settings(image, &c_qz_jtag_api::set_job_module_write);
    settings.page_size = 256;
    settings.debug = true;
    auto hooks = rig.hooks();
    hooks.before_job = [&](const c_qz_jtag_api& api) {
        EXPECT_EQ(api.page_size, 256);
        EXPECT_EQ(api.debug, 1);
        // Blocks stay 32 bytes whatever the page size is: nine hold 288 of the 300 bytes and a
        // tenth takes the remaining 12.
        EXPECT_EQ(api.block_count, 10);
    };
    ui_core::start_worker(rig.JtagApi, settings, rig.lifetime, std::move(hooks));
    ASSERT_TRUE(rig.wait_done());
    EXPECT_EQ(rig.harness.last_status(), "module write end");
}

TEST(worker_start, search_has_no_image) {
    starter_rig rig;
    ASSERT_TRUE(rig.started);
    auto settings = rig.settings(nullptr, &c_qz_jtag_api::set_job_search);
    settings.retry_count = 1;
    bool found = false;
    auto hooks = rig.hooks();
    hooks.before_job = [&](const c_qz_jtag_api& api) {
        EXPECT_EQ(api.image, nullptr);
        EXPECT_EQ(api.block_count, 0);
    };
    // Replaces the rig's handler to pick up the search result, which has to be read here because
    // the worker is gone later. It leaves rig.JtagApi as it is, so that pointer is not to be used
    // after the wait.
    hooks.on_done = [&](c_qz_jtag_api* sender) {
        ++rig.completions;
        found = sender->found != 0;
    };
    ui_core::start_worker(rig.JtagApi, settings, rig.lifetime, std::move(hooks));
    ASSERT_TRUE(rig.wait_done());
    EXPECT_TRUE(found);
}

TEST(worker_start, a_closed_window_gets_no_completion_and_the_worker_still_goes) {
    starter_rig rig;
    ASSERT_TRUE(rig.started);
    auto image = image_of(4096);
    // 4096 bytes make 128 blocks, enough work for the stop to arrive during the job. The settings
    // are a temporary on purpose: a named copy would hold a second reference to the image and the
    // wait below would run into its timeout.
    ui_core::start_worker(rig.JtagApi, rig.settings(image, &c_qz_jtag_api::set_job_flash_write),
                          rig.lifetime, rig.hooks());
    // The window goes away while the job runs; the job is stopped as a
    // closing window does.
    rig.JtagApi->Terminate();
    rig.lifetime.reset();
    // The worker holds the image until it has deleted itself.
    ASSERT_TRUE(rig.harness.gui.pump_until([&] { return image.use_count() == 1; }, 20s));
    // The hooks would have counted a completion, so zero shows that the expired lifetime held it
    // back while the worker was still cleaned up.
    EXPECT_EQ(rig.completions, 0);
}

TEST(worker_start, stop_right_after_the_start) {
    starter_rig rig;
    ASSERT_TRUE(rig.started);
    ui_core::start_worker(rig.JtagApi, rig.settings(image_of(64), &c_qz_jtag_api::set_job_flash_verify),
                          rig.lifetime, rig.hooks());
    // The thread may not have run at all yet. The stop must not get lost in that case: the
    // completion still arrives, and it reports a stop by the user.
    rig.JtagApi->Terminate();
    ASSERT_TRUE(rig.wait_done());
    EXPECT_EQ(rig.user_stopped, 1);
    EXPECT_EQ(rig.JtagApi, nullptr);
}


// The thread cannot be started: run in a child whose address space has no
// room left for a thread's stack.
TEST(worker_start, a_thread_that_cannot_start_is_reported_and_leaves_nothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need the address space this test takes away";
#else
    // The limit set below cannot be raised again without trouble for the other tests, so it is put
    // on a child process. The child leaves through _exit, which skips the exit handlers and keeps
    // it from running on as a second test program, and it reports by exit code because a failed
    // expectation there would not reach the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::queue_dispatcher gui;
        platform::install_gui_dispatcher(&gui);
        c_qz_jtag_api* JtagApi = nullptr;
        bool failed = false, done = false;
        std::string text;
        ui_core::worker_settings settings;
        settings.port_name = "/dev/null-port";
        settings.set_job = &c_qz_jtag_api::set_job_search;
        ui_core::worker_hooks hooks;
        hooks.on_done = [&](c_qz_jtag_api*) { done = true; };
        hooks.on_failure = [&] { failed = true; };
        auto lifetime = std::make_shared<int>(0);
        // Room for small allocations, none for a thread's stack.
        long pages = 0;
        // The first number in statm is the size of the whole address space in pages.
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // The present size plus 1 MiB. With 5000 pages of 4096 bytes that is 20,480,000 +
        // 1,048,576 = 21,528,576 bytes, so a usual thread stack of several MiB cannot be mapped.
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (1u << 20);
        const rlimit limit{room, room};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        try {
            ui_core::start_worker(JtagApi, settings, lifetime, std::move(hooks));
            _exit(4);  // the thread started after all
        } catch (const ui_core::ui_error& e) {
            text = e.what();
        }
        // A failed start has to call on_failure, leave on_done uncalled, leave the pointer null
        // and throw. The prefix is 23 characters long, so a longer text means that a reason
        // follows it.
        const bool ok = failed && !done && JtagApi == nullptr &&
                        text.rfind("Thread creation error: ", 0) == 0 && text.size() > 23;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Code 3 means that the limit could not be set and 4 that the thread started in spite of it;
    // neither says anything about the failure path. A child that crashed is caught by the check
    // before this and does not count as skipped.
    if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)
        GTEST_SKIP() << "no address-space limit keeps a thread from starting here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
