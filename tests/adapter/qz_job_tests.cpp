// The four jobs end to end against the simulated adapter: frame trace, flash
// content, reports, and how every way out leaves the port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "tests/adapter/guarded_heap.h"
#include "tests/adapter/sim_rig.h"
#include "tests/support/pty_peer.h"

namespace {

using rig_support::commands;
using rig_support::count_of;
using rig_support::head;
using rig_support::pattern;
using rig_support::sim_rig;
using rig_support::start_text;
using rig_support::starting;

// Writes bytes the way the BW frame carries them, two upper-case digits with the high half first,
// so 0x0A 0xFF gives "0AFF" and the text can be compared with the frame's tail.
std::string hex_of(const std::uint8_t* bytes, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[bytes[i] >> 4]);
        s.push_back(digits[bytes[i] & 0xF]);
    }
    return s;
}

// Eight upper-case digits after 0x, as in the frames: 256 gives "0x00000100". That takes 11
// characters with the terminator, so the array has room.
std::string page_hex(int address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
    return text;
}

// The commands of a block transfer of `size` bytes in `page`-byte pages,
// each cut after its address (BW and BR after their length).
std::vector<std::string> transfer_heads(int size, int page, bool verify) {
    std::vector<std::string> out;
    // Rounds up, so 600 bytes make 19 blocks, and 0 bytes make none and leave the list empty.
    const int blocks = block_count_of(size, 32);
    for (int b = 0; b < blocks; ++b) {
        const int off = b * 32;
        if (verify) {
            // A verify reads a page once, before its first block. With 600 bytes in pages of 256
            // that is at 0, 256 and 512.
            if (off % page == 0) out.push_back("READ " + page_hex(off));
            // Block addresses count from the start of the page, while READ and PROGRAM carry the
            // page's own address in flash.
            out.push_back("BR " + page_hex(off % page) + " 32");
        } else {
            out.push_back("BW " + page_hex(off % page) + " 32");
            // A write programs a page after its blocks, when the block fills the page or is the
            // last one. Of 600 bytes, block 7 ends page 0, and block 18 at 576 closes the partly
            // filled page at 576 - 64 = 512.
            if ((off + 32) % page == 0 || b + 1 == blocks) out.push_back("PROGRAM " + page_hex(off - off % page));
        }
    }
    return out;
}

// Cuts the transfer frames to command, address and length so a trace can be compared with
// transfer_heads; the data is checked separately.
std::vector<std::string> heads(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& f : frames) {
        // The blank belongs to the match; the other commands are kept whole.
        const bool three = f.compare(0, 3, "BW ") == 0 || f.compare(0, 3, "BR ") == 0;
        out.push_back(three ? head(f, 3) : f);
    }
    return out;
}

// What both flash jobs send before their first ERASE or READ. The flash and page sizes arrive with
// the last of them, so a refusal over size can come no earlier than after these four.
const std::vector<std::string> flash_opening = {"GM", "BYPASS", "DETECT 0x0", "FLASH_CTRL_INFO"};

// Takes a by value, so passing flash_opening leaves that shared list unchanged.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every job ends with its one last status while the port is open, then the
// port is closed and the completion handler runs.
void expect_clean_end(const sim_rig& rig, const std::string& last_status) {
    // Shared by the jobs that end with a status. It reads what the rig recorded during the run, so
    // it belongs after run() has returned.
    EXPECT_TRUE(rig.harness.result.completed);
    EXPECT_EQ(rig.harness.last_status(), last_status);
    // Guards the back() below. A failing ASSERT here leaves only this helper, and the calling test
    // goes on.
    ASSERT_FALSE(rig.open_at_status.empty());
    EXPECT_TRUE(rig.open_at_status.back()) << "last status sent after the port was closed";
    EXPECT_FALSE(rig.open_at_completion) << "port left open";
}

// Nothing holds the port any more: a new link opens it.
void expect_port_reopens(const sim_rig& rig) {
    serial_port* again = serial_create();
    // A non-fatal check, so the link is freed in both outcomes.
    EXPECT_GT(serial_open(again, rig.path.c_str()), 0) << "port still taken";
    serial_free(again);
}

// Picks the verify's difference lines out of the log: "F:" starts a line of flash bytes and "I:"
// one of image bytes.
std::vector<std::string> mismatch_lines(const sim_rig& rig) {
    std::vector<std::string> out;
    // The other log lines, such as "flash page  size : 256 byte", begin in lower case and do not
    // match.
    for (const std::string& l : rig.harness.logs())
        if (l.size() > 2 && (l[0] == 'F' || l[0] == 'I') && l[1] == ':') out.push_back(l);
    return out;
}

// The parameter is the state the simulated adapter starts in: 1 for loader, 2 for module.
class flash_write_600 : public ::testing::TestWithParam<int> {};

TEST_P(flash_write_600, erases_once_and_programs_three_pages_in_either_state) {
    sim::sim_config config;
    config.state = GetParam();
    sim_rig rig(config);
    ASSERT_TRUE(rig.started);
    // Old content that is neither 0xFF nor the image, so a byte that was not erased or written
    // would show.
    rig.sim.set_flash(std::vector<std::uint8_t>(1024, 0x5A));
    // 600 = 18 * 32 + 24: 19 blocks with a short last one, and two full pages followed by a partly
    // filled third.
    const auto image = pattern(600);
    c_qz_jtag_api* w = rig.worker(JOB_FLASH_WRITE, image);
    ASSERT_TRUE(rig.run(w));
    expect_clean_end(rig, "flash write end");

    const auto trace = commands(rig.sim.trace());
    // Compares the complete order of commands, so an extra, missing or misplaced one fails here.
    EXPECT_EQ(heads(trace), joined(joined(flash_opening, {"ERASE 0x00000000"}), transfer_heads(600, 256, false)));
    const auto bw = starting(trace, "BW ");
    ASSERT_EQ(bw.size(), 19u);
    // The data starts at character 17: "BW " is 3, the address 10, a blank 1, "32" 2 and the last
    // blank 1.
    for (std::size_t b = 0; b < 18; ++b) EXPECT_EQ(bw[b].substr(17), hex_of(&image[b * 32], 32)) << b;
    // The last block holds the 24 bytes from 576 on and is filled to 32 with 8 bytes of 0xFF,
    // which are the 16 F digits.
    EXPECT_EQ(bw[18].substr(17), hex_of(&image[576], 24) + std::string(16, 'F'));

    // The simulated adapter keeps what it is given in module state apart.
    const auto written = GetParam() == 1 ? rig.sim.flash() : rig.sim.module_memory();
    // Stops here if the memory is too small, because the comparisons below index into it without a
    // check.
    ASSERT_GE(written.size(), 4096u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), written.begin()));
    // Bytes 600 to 607 are the fill of the last block as it arrived in memory.
    for (std::size_t i = 600; i < 608; ++i) EXPECT_EQ(written[i], 0xFF) << i;
    // The end of the 4096-byte erase block lies far behind the image, so 0xFF there comes from the
    // erase and not from the transfer.
    if (GetParam() == 1) {
        for (std::size_t i = 4096 - 16; i < 4096; ++i) EXPECT_EQ(written[i], 0xFF) << "erased " << i;
    }

    const std::vector<std::string> statuses = {
        start_text("flash write"), "jtag bypass test", "jtag bypass test sucess", "flash detect",
        "flash control info",      "flash erase",      "flash write",             "flash write end"};
    EXPECT_EQ(rig.harness.statuses(), statuses);
    // The job announces two loops: 1 erase block, then 19 transfer blocks.
    EXPECT_EQ(rig.harness.values(UI_PROGRESS_MAX), (std::vector<std::int32_t>{1, 19}));
    // One 0 for the single erase block, followed by 0 to 18 for the transfer. Progress is the
    // index of the block being started, so it ends one below the maximum.
    std::vector<std::int32_t> progress = {0};
    for (int b = 0; b < 19; ++b) progress.push_back(b);
    EXPECT_EQ(rig.harness.values(UI_PROGRESS), progress);
    EXPECT_EQ(rig.harness.result.user_stopped, 0);
}

INSTANTIATE_TEST_SUITE_P(states, flash_write_600, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return p.param == 1 ? "loader" : "module"; });

TEST(flash_write, image_of_whole_pages_has_no_fill) {
    sim_rig rig;
    ASSERT_TRUE(rig.started);
    // 512 bytes are 16 blocks in two pages. The last block is also the one that fills its page,
    // and the two reasons to program must still give one PROGRAM.
    const auto image = pattern(512, 9);
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_WRITE, image)));
    expect_clean_end(rig, "flash write end");
    const auto trace = commands(rig.sim.trace());
    EXPECT_EQ(starting(trace, "PROGRAM "), (std::vector<std::string>{"PROGRAM 0x00000000", "PROGRAM 0x00000100"}));
    const auto bw = starting(trace, "BW ");
    ASSERT_EQ(bw.size(), 16u);
    for (std::size_t b = 0; b < 16; ++b) EXPECT_EQ(bw[b].substr(17), hex_of(&image[b * 32], 32)) << b;
    const auto flash = rig.sim.flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

TEST(flash_write, erase_count_covers_the_image) {
    const struct {
        const char* name;
        std::size_t size;
        std::vector<std::string> erases;
    } cases[] = {
        {"two erase blocks exactly", 2048, {"ERASE 0x00000000", "ERASE 0x00000400"}},
        {"one byte more", 2049, {"ERASE 0x00000000", "ERASE 0x00000400", "ERASE 0x00000800"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::sim_config config;
        // Small erase blocks make the rounding visible: 2048 bytes need 2 of them, and 2049 need a
        // third at 0x800.
        config.erase_size = 1024;
        sim_rig rig(config);
        ASSERT_TRUE(rig.started);
        ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_WRITE, pattern(c.size))));
        expect_clean_end(rig, "flash write end");
        EXPECT_EQ(starting(commands(rig.sim.trace()), "ERASE "), c.erases);
        // The first maximum belongs to the erase loop and equals the number of ERASE commands.
        EXPECT_EQ(rig.harness.values(UI_PROGRESS_MAX).front(), static_cast<std::int32_t>(c.erases.size()));
    }
}

// An image beyond the flash's reported size is refused before anything is
// erased or read; one that just fits is written.
TEST(flash_jobs, image_over_the_flash_size_is_refused_before_the_first_erase_or_read) {
    // 4097 and 4096 bytes against a flash of 4096 put one case on each side of the limit.
    const struct {
        const char* name;
        std::int32_t job;
        std::size_t image_size;
        const char* last_status;
    } cases[] = {
        {"write of one byte more than the flash", JOB_FLASH_WRITE, 4097, "image size over flash size"},
        {"verify of one byte more than the flash", JOB_FLASH_VERIFY, 4097, "image size over flash size"},
        {"write of the whole flash", JOB_FLASH_WRITE, 4096, "flash write end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::sim_config config;
        config.flash_size = 4096;  // reported as 4 K
        // Four erase blocks cover the flash, which is the ERASE count expected of the image that
        // just fits.
        config.erase_size = 1024;
        sim_rig rig(config);
        ASSERT_TRUE(rig.started);
        // Known content from another pattern than the image, so the refused jobs can be shown to
        // have left the flash alone.
        const auto before = pattern(4096, 5);
        rig.sim.set_flash(before);
        const auto image = pattern(c.image_size);
        ASSERT_TRUE(rig.run(rig.worker(c.job, image)));
        expect_clean_end(rig, c.last_status);
        expect_port_reopens(rig);
        if (std::string(c.last_status) == "image size over flash size") {
            // The trace ends with the command that reported the size: no ERASE, READ or transfer
            // followed.
            EXPECT_EQ(commands(rig.sim.trace()), flash_opening);
            EXPECT_EQ(rig.sim.flash(), before);
            EXPECT_EQ(count_of(rig.harness.logs(), "flash total size : 4 K byte"), 1);
            // The refusal comes before either loop announces its length.
            EXPECT_TRUE(rig.harness.values(UI_PROGRESS_MAX).empty());
        } else {
            EXPECT_EQ(starting(commands(rig.sim.trace()), "ERASE ").size(), 4u);
            // The image of this case is 4096 bytes long, so the range covers all of it.
            EXPECT_EQ(rig.sim.flash(), std::vector<std::uint8_t>(image.begin(), image.begin() + 4096));
        }
    }
}

TEST(flash_write, page_of_one_block_programs_every_block) {
    sim::sim_config config;
    // The page equals the block, so each BW goes to address 0 and is followed by its own PROGRAM,
    // at 0x00, 0x20 and 0x40 for 96 bytes.
    config.page_size = 32;
    sim_rig rig(config);
    ASSERT_TRUE(rig.started);
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_WRITE, pattern(96))));
    expect_clean_end(rig, "flash write end");
    EXPECT_EQ(heads(commands(rig.sim.trace())),
              joined(joined(flash_opening, {"ERASE 0x00000000"}), transfer_heads(96, 32, false)));
}

// An empty image: the job runs its opening and ends without a block.
struct empty_image_case {
    const char* name;
    std::int32_t job;
    int state;
    std::vector<std::string> commands;
    // The end of the status list; the statuses before it are not compared.
    std::vector<std::string> last_statuses;
    // The loop lengths the job announces, in order; an empty list means it announces none.
    std::vector<std::int32_t> progress_max;
};

// The flash write announces an erase loop and a transfer loop of 0 blocks each, the verify a
// single loop of 0, and the module write none.
const empty_image_case empty_image_cases[] = {
    {"flash write", JOB_FLASH_WRITE, 1, flash_opening, {"flash erase", "flash write", "flash write end"}, {0, 0}},
    {"module write", JOB_MODULE_WRITE, 2, {"RST"}, {start_text("module write"), "module write end"}, {}},
    {"flash verify", JOB_FLASH_VERIFY, 1, flash_opening, {"flash verify", "flash verify end"}, {0}},
};

TEST(empty_image, sends_no_transfer_commands) {
    for (const empty_image_case& c : empty_image_cases) {
        SCOPED_TRACE(c.name);
        sim::sim_config config;
        config.state = c.state;
        sim_rig rig(config);
        ASSERT_TRUE(rig.started);
        ASSERT_TRUE(rig.run(rig.worker(c.job, {})));
        expect_clean_end(rig, c.last_statuses.back());
        EXPECT_EQ(commands(rig.sim.trace()), c.commands);
        const auto s = rig.harness.statuses();
        // Keeps the subtraction from end() below within the vector.
        ASSERT_GE(s.size(), c.last_statuses.size());
        EXPECT_EQ(std::vector<std::string>(s.end() - static_cast<std::ptrdiff_t>(c.last_statuses.size()), s.end()),
                  c.last_statuses);
        EXPECT_EQ(rig.harness.values(UI_PROGRESS_MAX), c.progress_max);
        // Progress is sent at the start of a block, so a loop without blocks sends none.
        EXPECT_TRUE(rig.harness.values(UI_PROGRESS).empty());
    }
}

TEST(module_write, resets_and_writes_module_memory_without_erase) {
    sim::sim_config config;
    // Starts the adapter in module state, where the rig's module_memory() holds what is written.
    config.state = 2;
    sim_rig rig(config);
    ASSERT_TRUE(rig.started);
    const auto image = pattern(600, 4);
    ASSERT_TRUE(rig.run(rig.worker(JOB_MODULE_WRITE, image)));
    expect_clean_end(rig, "module write end");
    // RST takes the place of the flash opening and there is no ERASE. No FLASH_CTRL_INFO is sent
    // either, so this job's page size comes from the worker's page_size field.
    EXPECT_EQ(heads(commands(rig.sim.trace())), joined({"RST"}, transfer_heads(600, 256, false)));
    const auto memory = rig.sim.module_memory();
    ASSERT_GE(memory.size(), 600u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.begin()));
    EXPECT_EQ(rig.harness.statuses(), (std::vector<std::string>{start_text("module write"), "module write end"}));
    // Unlike the flash jobs, this one sends progress without a maximum.
    EXPECT_TRUE(rig.harness.values(UI_PROGRESS_MAX).empty());
    // One value for each of the 19 blocks of 600 bytes.
    EXPECT_EQ(rig.harness.values(UI_PROGRESS).size(), 19u);
}

// The stop request raised while the ERASE exchange waits for its answer.
TEST(flash_write, stop_during_an_erase_ends_with_user_stop) {
    sim_rig rig;
    ASSERT_TRUE(rig.started);
    bool erase_started = false;
    // Slows the adapter down as the erase is announced, so that its answer to the ERASE is still
    // outstanding when the stop is raised.
    rig.on_report = [&](const test_support::report& r) {
        if (r.kind == UI_STATUS && r.text == "flash erase") {
            sim::sim_config slow = rig.sim.config();
            slow.slow_ms = 300;
            rig.sim.set_config(slow);
            erase_started = true;
        }
    };
    // Three erase blocks, so two would still be due when the stop arrives during the first.
    c_qz_jtag_api* w = rig.worker(JOB_FLASH_WRITE, pattern(3 * 4096));
    bool stopped = false;
    ASSERT_TRUE(rig.run_polling(w, [&](c_qz_jtag_api* worker) {
        // Does nothing until the erase has been announced, and nothing more once the stop was
        // raised.
        if (stopped || !erase_started) return;
        // The frame in the adapter's trace shows that the command has gone out and the worker is
        // in the exchange, not before it.
        if (!starting(rig.sim.trace(), "ERASE ").empty()) {
            worker->Terminate();
            stopped = true;
        }
    }));
    expect_clean_end(rig, "user stop");
    // A stop can cut an exchange short, and that must not be reported as an erase that failed.
    EXPECT_EQ(count_of(rig.harness.statuses(), "flash erase fail"), 0);
    EXPECT_EQ(rig.harness.result.user_stopped, 1);
    const auto trace = commands(rig.sim.trace());
    // One of the three ERASE commands was sent, and the stop ended the job before the next.
    EXPECT_EQ(starting(trace, "ERASE ").size(), 1u);
    EXPECT_TRUE(starting(trace, "BW ").empty());
}

// The stop request raised from the window as the erase progress arrives.
TEST(flash_write, stop_at_the_erase_progress_ends_before_the_transfer) {
    sim_rig rig;
    ASSERT_TRUE(rig.started);
    // The transfer loop sends a progress of 1 as well; this flag ties the stop to the erase loop.
    bool in_erase = false;
    rig.on_report = [&](const test_support::report& r) {
        if (r.kind == UI_STATUS) in_erase = r.text == "flash erase";
        // Progress 1 opens the second of the three erase blocks.
        if (in_erase && r.kind == UI_PROGRESS && r.value == 1) rig.stop_current();
    };
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_WRITE, pattern(3 * 4096))));
    expect_clean_end(rig, "user stop");
    EXPECT_EQ(count_of(rig.harness.statuses(), "flash erase fail"), 0);
    EXPECT_EQ(rig.harness.result.user_stopped, 1);
    const auto trace = commands(rig.sim.trace());
    // The second ERASE may or may not go out before the stop is noticed, so both counts are
    // accepted; a third would mean the stop was missed.
    EXPECT_LE(starting(trace, "ERASE ").size(), 2u);
    EXPECT_TRUE(starting(trace, "BW ").empty());
}

// A stop raised where no command follows before the next block (at the
// loop's progress maximum, at a mismatch line) is seen by the test at the
// start of that block: the job ends before the block's progress is sent.
TEST(block_loops, stop_between_blocks_ends_before_the_next_block) {
    // In the mismatch case byte 70 lies in block 70 / 32 = 2, so progress reaches 2 and one READ
    // and three BR have been sent, 4 commands in all.
    const struct {
        const char* name;
        std::int32_t job;
        const char* loop_status;
        std::uint32_t stop_kind;  // the report in the loop that raises the stop
        int changed_byte;         // a flash byte that differs from the image, or -1
        std::vector<std::int32_t> progress;  // the loop's progress values
        std::size_t transfer_commands;       // BW, PROGRAM, READ and BR sent
    } cases[] = {
        {"flash write at the block maximum", JOB_FLASH_WRITE, "flash write", UI_PROGRESS_MAX, -1, {}, 0},
        {"flash verify at the block maximum", JOB_FLASH_VERIFY, "flash verify", UI_PROGRESS_MAX, -1, {}, 0},
        {"flash verify at a mismatch line of block 2", JOB_FLASH_VERIFY, "flash verify", UI_LOG, 70, {0, 1, 2}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_rig rig;
        ASSERT_TRUE(rig.started);
        const auto image = pattern(600);
        auto flash = image;
        // Flipping all the bits guarantees a byte that differs from the image.
        if (c.changed_byte >= 0) flash[static_cast<std::size_t>(c.changed_byte)] ^= 0xFF;
        rig.sim.set_flash(flash);
        // Tells the loop under test from the phases before it: the erase of a flash write also
        // sends a maximum, which must not raise the stop.
        bool in_loop = false;
        std::vector<std::int32_t> progress;
        rig.on_report = [&](const test_support::report& r) {
            // Each status sets the flag anew, so it falls again when the job announces its next
            // phase or its end.
            if (r.kind == UI_STATUS) in_loop = r.text == c.loop_status;
            if (!in_loop) return;
            if (r.kind == UI_PROGRESS) progress.push_back(r.value);
            if (r.kind == c.stop_kind) rig.stop_current();
        };
        ASSERT_TRUE(rig.run(rig.worker(c.job, image)));
        expect_clean_end(rig, "user stop");
        EXPECT_EQ(rig.harness.result.user_stopped, 1);
        // A stop at the maximum leaves this list empty: the test for it comes before block 0
        // reports its progress.
        EXPECT_EQ(progress, c.progress);
        const auto trace = commands(rig.sim.trace());
        // Adds up the transfer commands of both directions, so one expected number serves the
        // write and the verify.
        const std::size_t transfer = starting(trace, "BW ").size() + starting(trace, "PROGRAM ").size() +
                                     starting(trace, "READ ").size() + starting(trace, "BR ").size();
        EXPECT_EQ(transfer, c.transfer_commands);
    }
}

// A reply check that starts failing at the given progress of the loop.
void fail_from_block(sim_rig& rig, const char* loop_status, int block, const char* command) {
    // The handler stays in the rig after this function has returned, so the flag is shared through
    // a pointer it owns; a reference to a local would dangle. The rig itself is held by reference
    // and must outlive the run.
    auto in_loop = std::make_shared<bool>(false);
    rig.on_report = [&rig, in_loop, loop_status, block, command](const test_support::report& r) {
        if (r.kind == UI_STATUS) *in_loop = r.text == loop_status;
        // Progress is sent before the block's commands, so the failure already applies to the
        // commands of this block.
        if (*in_loop && r.kind == UI_PROGRESS && r.value == block) {
            sim::sim_config c = rig.sim.config();
            c.fail_command = command;
            rig.sim.set_config(c);
        }
    };
}

TEST(flash_write, failed_program_of_the_second_page_names_it) {
    sim_rig rig;
    ASSERT_TRUE(rig.started);
    // Block 8 starts at 8 * 32 = 256, the second page. The PROGRAM of the first page follows block
    // 7 and still succeeds.
    fail_from_block(rig, "flash write", 8, "PROGRAM");
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_WRITE, pattern(600))));
    expect_clean_end(rig, "flash program fail 00000100");
    const auto trace = commands(rig.sim.trace());
    EXPECT_EQ(trace.back(), "PROGRAM 0x00000100");
    // Blocks 0 to 15 were sent; the failing PROGRAM comes after block 15 and no block of the third
    // page follows.
    EXPECT_EQ(starting(trace, "BW ").size(), 16u);
}

TEST(flash_verify, failed_read_of_the_third_page_names_it) {
    sim_rig rig;
    ASSERT_TRUE(rig.started);
    const auto image = pattern(600);
    rig.sim.set_flash(image);
    // Block 16 starts at 512 = 0x200, where the third page is read, so the first two pages pass.
    fail_from_block(rig, "flash verify", 16, "READ");
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_VERIFY, image)));
    expect_clean_end(rig, "flash read fail 00000200");
    EXPECT_EQ(commands(rig.sim.trace()).back(), "READ 0x00000200");
}

// A block the adapter did not send back in full was never read: the verify
// ends as a failed read of its page instead of comparing what the buffer held.
TEST(flash_verify, a_block_not_supplied_in_full_fails_the_read_of_its_page) {
    {
        SCOPED_TRACE("BR FAIL on an erased flash and an all-zero image");
        sim_rig rig;
        ASSERT_TRUE(rig.started);
        fail_from_block(rig, "flash verify", 0, "BR");
        // Zeros in the receive buffer would match this image although the flash does not hold
        // them, so a comparison after the failed BR could pass unnoticed.
        ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_VERIFY, std::vector<std::uint8_t>(64, 0x00))));
        expect_clean_end(rig, "flash read fail 00000000");
        expect_port_reopens(rig);
        EXPECT_TRUE(mismatch_lines(rig).empty());
        // The READ of the page succeeded and the first BR ended the job, yet the status names it
        // as a failed read of the page.
        EXPECT_EQ(commands(rig.sim.trace()).back(), "BR 0x00000000 32");
        EXPECT_EQ(rig.harness.values(UI_PROGRESS), std::vector<std::int32_t>{0});
    }
    {
        SCOPED_TRACE("BR FAIL in the second page");
        sim_rig rig;
        ASSERT_TRUE(rig.started);
        const auto image = pattern(600);
        rig.sim.set_flash(image);
        // Block 9 starts at 288: page 0x100, offset 0x20. The status below names the page and the
        // frame carries the offset.
        fail_from_block(rig, "flash verify", 9, "BR");
        ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_VERIFY, image)));
        expect_clean_end(rig, "flash read fail 00000100");
        EXPECT_EQ(commands(rig.sim.trace()).back(), "BR 0x00000020 32");
        EXPECT_EQ(rig.harness.values(UI_PROGRESS).back(), 9);
    }
    {
        SCOPED_TRACE("31 of 32 bytes");
        using test_support::peer_answer;
        const std::string prompt = "!DOVIVA>";
        // Builds a whole answer: the reply line followed by the prompt.
        const auto line = [&](const std::string& text) { return peer_answer{{"%" + text + "\r" + prompt}}; };
        // The answers are used up in the order of the frames: wake-up, GM, BYPASS, DETECT,
        // FLASH_CTRL_INFO, READ, BR. The final one carries 62 digits, which are 31 bytes.
        test_support::pty_peer peer({peer_answer{{prompt}}, peer_answer{{prompt}}, line("BYPASS OK"),
                                     line("DETECT SPI 0xEF 0x4016 X"), line("FLASH_CTRL_INFO 4096 256 4096"),
                                     line("READ OK"), line("BR 0x00000000 " + std::string(62, '0'))});
        ASSERT_TRUE(peer.ok());
        test_support::job_harness h;
        platform::memory_stream image;
        // The image is all zeros like the 31 bytes received, so the missing byte is the one thing
        // that can end this verify.
        image.assign(std::vector<std::uint8_t>(32, 0x00));
        c_qz_jtag_api* w = h.make_worker(peer.slave_path(), 1);
        // The worker is given the address of the local stream, which therefore has to live until
        // the run is over.
        w->set_image(&image);
        // This worker comes from the harness and not from the rig, so the block settings are made
        // by hand: 32 bytes are one block.
        w->block_size = 32;
        w->block_count = 1;
        w->set_job_flash_verify();
        ASSERT_TRUE(h.run(w));
        EXPECT_EQ(h.last_status(), "flash read fail 00000000");
        EXPECT_EQ(peer.frames().back(), ":BR 0x00000000 32\r");
    }
}

TEST(flash_verify, reads_every_page_and_compares_the_image_only) {
    sim_rig rig;
    ASSERT_TRUE(rig.started);
    const auto image = pattern(600);
    auto flash = image;
    flash.resize(1024, 0x00);  // the rest of the last page differs from nothing
    rig.sim.set_flash(flash);
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_VERIFY, image)));
    expect_clean_end(rig, "flash verify end");
    // Each of the three pages is read before its blocks are fetched, and nothing is erased or
    // written.
    EXPECT_EQ(heads(commands(rig.sim.trace())), joined(flash_opening, transfer_heads(600, 256, true)));
    EXPECT_TRUE(mismatch_lines(rig).empty());
    const auto s = rig.harness.statuses();
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s.front(), start_text("flash verify"));
    EXPECT_EQ(s[s.size() - 2], "flash verify");
    // A verify has one loop, so one maximum of 19 is sent.
    EXPECT_EQ(rig.harness.values(UI_PROGRESS_MAX), (std::vector<std::int32_t>{19}));
    EXPECT_EQ(rig.harness.values(UI_PROGRESS).size(), 19u);
}

// The image's last block of 16 bytes ends right before a page that cannot
// be read: a job that copied or compared a whole block there would fault.
TEST(block_loops, no_job_reads_past_a_short_last_block) {
    if (!guarded_heap::available()) GTEST_SKIP() << "the sanitizer's own allocator checks this here";
    const std::size_t size = 592;  // 18 blocks and a half
    for (std::int32_t job : {JOB_FLASH_WRITE, JOB_MODULE_WRITE, JOB_FLASH_VERIFY}) {
        SCOPED_TRACE(job);
        sim::sim_config config;
        if (job == JOB_MODULE_WRITE) config.state = 2;
        sim_rig rig(config);
        ASSERT_TRUE(rig.started);
        const auto image = pattern(size);
        if (job == JOB_FLASH_VERIFY) rig.sim.set_flash(image);
        // Armed with the image's size just around the making of the worker, so that the image's
        // own allocation is the one placed against the unreadable page.
        guarded_heap::arm(size);
        c_qz_jtag_api* w = rig.worker(job, image);
        guarded_heap::disarm();
        // Proves that the image really lies in the guarded memory; without that, a run without a
        // fault would show nothing.
        ASSERT_TRUE(guarded_heap::holds(rig.image.memory()));
        ASSERT_TRUE(rig.run(w));
        expect_clean_end(rig, job == JOB_FLASH_WRITE    ? "flash write end"
                              : job == JOB_MODULE_WRITE ? "module write end"
                                                        : "flash verify end");
        EXPECT_TRUE(mismatch_lines(rig).empty());
        const auto bw = starting(commands(rig.sim.trace()), "BW ");
        // A verify sends no BW, so there is no last block to look at.
        if (job == JOB_FLASH_VERIFY) continue;
        ASSERT_EQ(bw.size(), 19u);
        // 16 image bytes from 576 on and 16 bytes of fill, which are 32 F digits.
        EXPECT_EQ(bw.back().substr(17), hex_of(&image[576], 16) + std::string(32, 'F'));
    }
}

TEST(flash_verify, logs_each_differing_piece_as_flash_then_image_line) {
    const struct {
        const char* name;
        // Byte positions; each is reported by the 16-byte piece it falls in, so 0x135 shows as
        // 0130. Position 595 is 0x253 and lies in the piece at 0x250, of which the image has 8
        // bytes, 592 to 599.
        std::vector<std::size_t> changed;
        std::vector<std::string> heads;  // the first 14 characters of every line
    } cases[] = {
        {"one byte at 0x135", {0x135}, {"F:0000-0130 : ", "I:0000-0130 : "}},
        {"both halves of one block",
         {0x121, 0x13F},
         {"F:0000-0120 : ", "I:0000-0120 : ", "F:0000-0130 : ", "I:0000-0130 : "}},
        {"last piece of 8 bytes", {595}, {"F:0000-0250 : ", "I:0000-0250 : "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_rig rig;
        ASSERT_TRUE(rig.started);
        const auto image = pattern(600);
        auto flash = image;
        for (std::size_t at : c.changed) flash[at] ^= 0xFF;
        rig.sim.set_flash(flash);
        ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_VERIFY, image)));
        // Differences do not fail the job: it logs them and ends with its normal status.
        expect_clean_end(rig, "flash verify end");
        const auto lines = mismatch_lines(rig);
        // Two lines for each differing piece and none for a matching one: in the first case the
        // half at 0x120 of the same block is not logged.
        ASSERT_EQ(lines.size(), c.heads.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].substr(0, 14), c.heads[i]);
            // 14 characters of head, 16 times 3 for the bytes, the bar at 62 and 16 characters of
            // text make 79. The short piece must have the same length, so its missing places are
            // padded.
            EXPECT_EQ(lines[i].size(), 79u);
            EXPECT_EQ(lines[i][62], '|');
        }
    }
    // The flash line shows the flash byte, the image line the image byte.
    sim_rig rig;
    ASSERT_TRUE(rig.started);
    std::vector<std::uint8_t> image(600, 0x41);
    auto flash = image;
    // 0x135 is the sixth byte of the piece at 0x130, so the difference must show in the sixth
    // column and in the flash line alone.
    flash[0x135] = 0x7B;
    rig.sim.set_flash(flash);
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_VERIFY, image)));
    const auto lines = mismatch_lines(rig);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "F:0000-0130 : 41 41 41 41 41 7B 41 41 41 41 41 41 41 41 41 41 |AAAAA.AAAAAAAAAA");
    EXPECT_EQ(lines[1], "I:0000-0130 : 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 |AAAAAAAAAAAAAAAA");
}

TEST(flash_verify, pieces_above_64_kib_show_the_high_address) {
    sim_rig rig;
    ASSERT_TRUE(rig.started);
    // Two blocks beyond 64 KiB, so the last page starts at 0x10000.
    const auto image = pattern(0x10000 + 64);
    auto flash = image;
    // 0x10013 falls in the piece at 0x10010. The line shows the address as two halves of four
    // digits, 0001-0010.
    flash[0x10013] ^= 0x01;
    // This byte is in the next block, which gives a second pair of lines at 0001-0020.
    flash[0x10020] ^= 0x01;
    rig.sim.set_flash(flash);
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_VERIFY, image)));
    expect_clean_end(rig, "flash verify end");
    const auto lines = mismatch_lines(rig);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 14), "F:0001-0010 : ");
    EXPECT_EQ(lines[3].substr(0, 14), "I:0001-0020 : ");
    // The last block has offset 0x20 in its page, while the READ below carries the full address
    // 0x00010000.
    EXPECT_EQ(commands(rig.sim.trace()).back().substr(0, 16), "BR 0x00000020 32");
    EXPECT_EQ(starting(commands(rig.sim.trace()), "READ ").back(), "READ 0x00010000");
}

// Each fault ends the job with its status, the port closed and the
// completion handler run.
struct fault_case {
    const char* name;
    std::int32_t job;
    // Changes the default configuration into the fault. A plain function pointer is enough because
    // the lambdas capture nothing.
    void (*configure)(sim::sim_config&);
    // How many times a command is tried; with 1 a single lost frame ends the job, with 3 it can be
    // repeated.
    int retry_count;
    std::size_t image_size;
    const char* last_status;
    // Compared in both directions: a time-out that is logged where none is expected fails the case
    // as well.
    bool ack_time_over;  // "serial ack time over" logged
};

// The wake-up faults end as an open error, a command left unanswered as a port error, and a
// command answered with a failure under its own status. drop_every does not touch the wake-up:
// even with 1 the job gets as far as its first command.
const fault_case fault_cases[] = {
    {"silent adapter", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.silent = true; }, 3, 600,
     "serial open error stop", false},
    {"no prompt", JOB_MODULE_WRITE, [](sim::sim_config& c) { c.no_prompt = true; }, 3, 600,
     "serial open error stop", false},
    {"dropped frames with retries left", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.drop_every = 6; }, 3, 64,
     "flash write end", true},
    {"GM unanswered", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.drop_every = 1; }, 1, 600,
     "serial port error stop", true},
    {"BYPASS fails", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.fail_command = "BYPASS"; }, 3, 600,
     "jtag bypass test fail", false},
    {"BYPASS answers ok in lower case", JOB_FLASH_VERIFY, [](sim::sim_config& c) { c.bypass_reply = "ok"; }, 3,
     600, "jtag bypass test fail", false},
    {"FLASH_CTRL_INFO fails", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.fail_command = "FLASH_CTRL_INFO"; }, 3,
     600, "flash control info fail", false},
    {"ERASE fails", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.fail_command = "ERASE"; }, 3, 600,
     "flash erase fail", false},
    {"PROGRAM fails", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.fail_command = "PROGRAM"; }, 3, 600,
     "flash program fail 00000000", false},
    {"module PROGRAM fails", JOB_MODULE_WRITE, [](sim::sim_config& c) { c.fail_command = "PROGRAM"; }, 3, 600,
     "flash program fail 00000000", false},
    {"READ fails", JOB_FLASH_VERIFY, [](sim::sim_config& c) { c.fail_command = "READ"; }, 3, 600,
     "flash read fail 00000000", false},
    {"BR fails", JOB_FLASH_VERIFY, [](sim::sim_config& c) { c.fail_command = "BR"; }, 3, 600,
     "flash read fail 00000000", false},
    {"odd page size on write", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.odd_page_size = 100; }, 3, 600,
     "flash control info fail", false},
    {"odd page size on verify", JOB_FLASH_VERIFY, [](sim::sim_config& c) { c.odd_page_size = 100; }, 3, 600,
     "flash control info fail", false},
    {"noise between answers", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.noise = "\x01 noise\n>#~"; }, 3, 600,
     "flash write end", false},
    {"prompt before the reply line", JOB_FLASH_WRITE, [](sim::sim_config& c) { c.prompt_first = true; }, 3, 600,
     "flash write end", false},
    {"PROGRAM fails with the prompt before its line", JOB_FLASH_WRITE,
     [](sim::sim_config& c) {
         // The two settings together show that a failure is matched to its own command even though
         // the prompt comes ahead of the line that reports it.
         c.prompt_first = true;
         c.fail_command = "PROGRAM";
     },
     3, 600, "flash program fail 00000000", false},
    {"prompt before the reply line on verify", JOB_FLASH_VERIFY,
     [](sim::sim_config& c) { c.prompt_first = true; }, 3, 600, "flash verify end", false},
};

TEST(faults, each_ends_with_its_status_and_a_closed_port) {
    for (const fault_case& c : fault_cases) {
        SCOPED_TRACE(c.name);
        sim::sim_config config;
        if (c.job == JOB_MODULE_WRITE) config.state = 2;
        // Applied after the state, so a case could override it.
        c.configure(config);
        sim_rig rig(config);
        ASSERT_TRUE(rig.started);
        const auto image = pattern(c.image_size);
        // A matching flash, so that a verify can end badly only through the fault.
        if (c.job == JOB_FLASH_VERIFY) rig.sim.set_flash(image);
        ASSERT_TRUE(rig.run(rig.worker(c.job, image, c.retry_count)));
        expect_clean_end(rig, c.last_status);
        // Tried after each fault, because every way out has to give the port back.
        expect_port_reopens(rig);
        EXPECT_EQ(count_of(rig.harness.logs(), "serial ack time over") > 0, c.ack_time_over);
        EXPECT_EQ(rig.harness.result.user_stopped, 0);
        // The cases that recover must also have written the right bytes, not just reached the
        // final status.
        if (std::string(c.last_status) == "flash write end") {
            const auto flash = rig.sim.flash();
            EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
        }
    }
}

// An adapter that shows its prompt before the reply line: every command
// must still wait for its own line, or it reads the line of the one before.
TEST(prompt_first, jobs_take_each_reply_line_of_its_own_command) {
    const struct {
        const char* name;
        std::int32_t job;
        const char* last_status;
    } cases[] = {
        {"flash write", JOB_FLASH_WRITE, "flash write end"},
        {"flash verify of a matching flash", JOB_FLASH_VERIFY, "flash verify end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::sim_config config;
        // The prompt alone must not count as the end of an exchange, or each later command would
        // be handed the line before its own.
        config.prompt_first = true;
        sim_rig rig(config);
        ASSERT_TRUE(rig.started);
        const auto image = pattern(600);
        if (c.job == JOB_FLASH_VERIFY) rig.sim.set_flash(image);
        ASSERT_TRUE(rig.run(rig.worker(c.job, image)));
        expect_clean_end(rig, c.last_status);
        // One text with the model name: the line was taken by DETECT, and by no other command as
        // well.
        EXPECT_EQ(rig.harness.texts(UI_FLASH_MODEL), std::vector<std::string>{config.flash_model});
        EXPECT_EQ(rig.harness.texts(UI_FLASH_INFO), std::vector<std::string>{"product : 0xEF / device : 0x4016"});
        EXPECT_EQ(count_of(rig.harness.logs(), "flash model name : " + config.flash_model), 1);
        EXPECT_EQ(count_of(rig.harness.logs(), "flash page  size : 256 byte"), 1);
        EXPECT_TRUE(mismatch_lines(rig).empty());
        const auto flash = rig.sim.flash();
        // For the write this is the result of the job; for the verify it shows that the flash was
        // left as it was.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
}

TEST(faults, odd_page_size_is_logged_before_the_refusal) {
    sim::sim_config config;
    // 100 bytes do not divide into blocks of 32. The command itself accepts the size, and the job
    // refuses it.
    config.odd_page_size = 100;
    sim_rig rig(config);
    ASSERT_TRUE(rig.started);
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_WRITE, pattern(600))));
    expect_clean_end(rig, "flash control info fail");
    EXPECT_EQ(count_of(rig.harness.logs(), "flash page  size : 100 byte"), 1);
    // The refusal comes after the opening and before the first ERASE, so the flash is not touched.
    EXPECT_EQ(commands(rig.sim.trace()), flash_opening);
}

TEST(faults, hang_up_in_the_middle_of_a_write_ends_at_once) {
    sim::sim_config config;
    // Falls into the first page: four opening commands, one ERASE and eight BW come before the
    // first PROGRAM, which would be the fourteenth command.
    config.hangup_after = 10;
    sim_rig rig(config);
    ASSERT_TRUE(rig.started);
    // run() also waits until the worker has destroyed itself.
    ASSERT_TRUE(rig.run(rig.worker(JOB_FLASH_WRITE, pattern(600))));
    expect_clean_end(rig, "serial port error stop");
    // An error, not a run of time-outs.
    EXPECT_EQ(count_of(rig.harness.logs(), "serial ack time over"), 0);
    EXPECT_TRUE(starting(commands(rig.sim.trace()), "PROGRAM ").empty());
}

TEST(opening, port_that_cannot_be_opened) {
    for (std::int32_t job : {JOB_MODULE_WRITE, JOB_FLASH_WRITE, JOB_FLASH_VERIFY}) {
        SCOPED_TRACE(job);
        test_support::job_harness h;
        c_qz_jtag_api* w = h.make_worker("/dev/zazuzad-no-such-port");
        // Set by hand because no rig prepares this worker; the job gets valid sizes, so the failed
        // open is the one thing that can end it.
        w->block_size = 32;
        w->page_size = 256;
        if (job == JOB_MODULE_WRITE) w->set_job_module_write();
        if (job == JOB_FLASH_WRITE) w->set_job_flash_write();
        if (job == JOB_FLASH_VERIFY) w->set_job_flash_verify();
        ASSERT_TRUE(h.run(w));
        const char* name = job == JOB_MODULE_WRITE ? "module write" : job == JOB_FLASH_WRITE ? "flash write" : "flash verify";
        EXPECT_EQ(h.statuses(), (std::vector<std::string>{start_text(name), "port open error"}));
        // The two statuses are all that is sent: no log line and no progress.
        EXPECT_EQ(h.reports.size(), 2u);
    }
}

// A set-up that fails: no wake-up, and every job closes the port it opened
// before it ends, the search without a status.
TEST(opening, set_up_refused_closes_the_port) {
    const struct {
        const char* name;
        std::int32_t job;
        std::vector<std::string> statuses;
    } cases[] = {
        {"search", JOB_SEARCH, {}},
        {"module write", JOB_MODULE_WRITE, {start_text("module write"), "serial port error stop"}},
        {"flash write", JOB_FLASH_WRITE, {start_text("flash write"), "serial port error stop"}},
        {"flash verify", JOB_FLASH_VERIFY, {start_text("flash verify"), "serial port error stop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_rig rig;
        ASSERT_TRUE(rig.started);
        // Makes the port's set-up fail after a successful open. Where the system does not allow
        // that, the test is skipped.
        if (!rig_support::lock_canonical(rig.path)) GTEST_SKIP() << "the tty's settings cannot be locked here";
        ASSERT_TRUE(rig.run(rig.worker(c.job, pattern(64))));
        EXPECT_TRUE(rig.harness.result.completed);
        EXPECT_EQ(rig.harness.statuses(), c.statuses);
        EXPECT_FALSE(rig.open_at_completion) << "port left open";
        // The search sends no status here, so there is no last entry to look at.
        if (!c.statuses.empty()) {
            EXPECT_TRUE(rig.open_at_status.back()) << "last status sent after the port was closed";
        }
        // The raw trace includes wake-up frames, so an empty one proves that not even a wake-up
        // was sent.
        EXPECT_TRUE(rig.sim.trace().empty());
        EXPECT_EQ(rig.harness.result.found, 0);
        expect_port_reopens(rig);
    }
}

// Settings a window would never give still end the job with a status.
TEST(block_loops, settings_outside_the_block_rules) {
    {
        SCOPED_TRACE("module page that holds no whole block");
        sim::sim_config config;
        config.state = 2;
        sim_rig rig(config);
        ASSERT_TRUE(rig.started);
        c_qz_jtag_api* w = rig.worker(JOB_MODULE_WRITE, pattern(600));
        // Set after the rig has made its own settings, to replace the page size this job would
        // use.
        w->page_size = 100;
        ASSERT_TRUE(rig.run(w));
        expect_clean_end(rig, "serial port error stop");
        // Refused before the RST, since the page size is known without asking the adapter.
        EXPECT_TRUE(commands(rig.sim.trace()).empty());
    }
    {
        SCOPED_TRACE("block count beyond the image");
        sim_rig rig;
        ASSERT_TRUE(rig.started);
        const auto image = pattern(40);
        c_qz_jtag_api* w = rig.worker(JOB_FLASH_WRITE, image);
        // 40 bytes need 2 blocks; the third lies wholly behind the image.
        w->block_count = 3;
        ASSERT_TRUE(rig.run(w));
        expect_clean_end(rig, "flash write end");
        const auto bw = starting(commands(rig.sim.trace()), "BW ");
        ASSERT_EQ(bw.size(), 3u);
        // Block 1 holds the 8 bytes from 32 on and 24 bytes of fill, which are 48 F digits.
        EXPECT_EQ(bw[1].substr(17), hex_of(&image[32], 8) + std::string(48, 'F'));
        // A block with no image bytes is sent as 32 bytes of fill; nothing is read from behind the
        // image.
        EXPECT_EQ(bw[2].substr(17), std::string(64, 'F'));
    }
}

// The search of one port: every way it can end.
struct search_case {
    const char* name;
    void (*configure)(sim::sim_config&);
    std::vector<std::string> statuses;  // "@" stands for the port name
    // 1 as soon as the prompt was seen, even if a later command fails, as in the last case of the
    // table.
    std::int32_t found;
    std::string device;
    std::string func;
    // The commands after the wake-up. An empty list means the wake-up failed and nothing else was
    // sent.
    std::vector<std::string> commands;
};

const search_case search_cases[] = {
    {"loader state", [](sim::sim_config&) {}, {"found qz-jtag @ (qzload state)"}, 1, "VO-DIZI-DED",
     "JTAG FLASH WRITER", {"RST", "MODEL", "FUNC"}},
    {"module state", [](sim::sim_config& c) { c.state = 2; }, {"found qz-jtag @ (qzmodule state)"}, 1,
     "VO-DIZI-DED", "JTAG FLASH WRITER", {"RST", "MODEL", "FUNC"}},
    {"names with blanks stay whole",
     [](sim::sim_config& c) {
         c.model = "VO DIZI DED";
         // The double blank and the one at the end must come through unchanged: the text behind
         // the first blank is neither split nor trimmed.
         c.func = "JTAG  FLASH WRITER ";
     },
     {"found qz-jtag @ (qzload state)"}, 1, "VO DIZI DED", "JTAG  FLASH WRITER ", {"RST", "MODEL", "FUNC"}},
    {"prompt before the reply lines", [](sim::sim_config& c) { c.prompt_first = true; },
     {"found qz-jtag @ (qzload state)"}, 1, "VO-DIZI-DED", "JTAG FLASH WRITER", {"RST", "MODEL", "FUNC"}},
    {"no prompt", [](sim::sim_config& c) { c.no_prompt = true; }, {}, 0, "", "", {}},
    {"silent port", [](sim::sim_config& c) { c.silent = true; }, {}, 0, "", "", {}},
    {"RST unanswered", [](sim::sim_config& c) { c.drop_every = 1; },
     {"found qz-jtag @ (qzload state)", "serial port error stop"}, 1, "", "", {"RST"}},
};

// The port's path is known only once the rig has started, so the table carries "@" and it is put
// in here. A text without "@", such as "serial port error stop", stays as it is.
std::vector<std::string> with_port(std::vector<std::string> texts, const std::string& port) {
    for (std::string& t : texts) {
        const auto at = t.find('@');
        if (at != std::string::npos) t.replace(at, 1, port);
    }
    return texts;
}

TEST(search, every_way_to_end) {
    for (const search_case& c : search_cases) {
        SCOPED_TRACE(c.name);
        sim::sim_config config;
        c.configure(config);
        sim_rig rig(config);
        ASSERT_TRUE(rig.started);
        ASSERT_TRUE(rig.run(rig.worker(JOB_SEARCH)));
        EXPECT_TRUE(rig.harness.result.completed);
        EXPECT_FALSE(rig.open_at_completion);
        EXPECT_EQ(rig.harness.statuses(), with_port(c.statuses, rig.path));
        EXPECT_EQ(rig.harness.result.found, c.found);
        EXPECT_EQ(rig.harness.result.device_name, c.device);
        EXPECT_EQ(rig.harness.result.func_name, c.func);
        // The result names the port even when nothing was found on it.
        EXPECT_EQ(rig.harness.result.port_name, rig.path);
        EXPECT_EQ(rig.harness.result.user_stopped, 0);
        EXPECT_EQ(commands(rig.sim.trace()), c.commands);
        if (c.found == 0) {
            // commands() leaves the wake-up frames out, so they are counted in the raw trace.
            EXPECT_EQ(rig.sim.trace().size(), 3u) << "three wake-up tries";
        }
    }
}

TEST(search, model_reply_without_a_blank_leaves_the_name_empty) {
    using test_support::peer_answer;
    // The answers belong to the wake-up, RST, MODEL and FUNC in this order. The MODEL line has no
    // blank, so it contains no name to take.
    test_support::pty_peer peer({peer_answer{{"!DOVIVA>"}}, peer_answer{{"!DOVIVA>"}},
                                 peer_answer{{"%VO-DIZI-DED\r!DOVIVA>"}}, peer_answer{{"%FUNC writer\r!DOVIVA>"}}});
    ASSERT_TRUE(peer.ok());
    test_support::job_harness h;
    c_qz_jtag_api* w = h.make_worker(peer.slave_path(), 1);
    w->set_job_search();
    ASSERT_TRUE(h.run(w));
    EXPECT_EQ(h.statuses(), (std::vector<std::string>{"found qz-jtag " + peer.slave_path() + " (qzload state)"}));
    EXPECT_EQ(h.result.found, 1);
    EXPECT_EQ(h.result.device_name, "");
    EXPECT_EQ(h.result.func_name, "writer");
    // The missing name does not end the search: FUNC is still sent and its answer is stored.
    EXPECT_EQ(peer.frames(), (std::vector<std::string>{"\r", ":RST\r", ":MODEL\r", ":FUNC\r"}));
}

TEST(search, stop_during_the_wake_up) {
    // A stop does not withhold a prompt that did come: the adapter is reported as found and then
    // "user stop" follows. Without a prompt the search ends with no status, and user_stopped is
    // what shows the stop.
    const struct {
        const char* name;
        bool no_prompt;
        std::vector<std::string> statuses;
        std::int32_t found;
    } cases[] = {
        {"prompt came", false, {"found qz-jtag @ (qzload state)", "user stop"}, 1},
        {"no prompt", true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::sim_config config;
        config.no_prompt = c.no_prompt;
        sim_rig rig(config);
        ASSERT_TRUE(rig.started);
        bool stopped = false;
        ASSERT_TRUE(rig.run_polling(rig.worker(JOB_SEARCH), [&](c_qz_jtag_api* w) {
            // The first wake-up frame in the trace shows that the worker is waiting for the
            // prompt. The flag keeps the stop to a single request.
            if (!stopped && !rig.sim.trace().empty()) {
                w->Terminate();
                stopped = true;
            }
        }));
        EXPECT_EQ(rig.harness.statuses(), with_port(c.statuses, rig.path));
        EXPECT_EQ(rig.harness.result.found, c.found);
        EXPECT_EQ(rig.harness.result.user_stopped, 1);
        EXPECT_EQ(rig.harness.result.device_name, "");
        // The RST may already be on its way when the stop is noticed, but MODEL must not follow
        // it.
        EXPECT_TRUE(commands(rig.sim.trace()).size() <= 1u);
        EXPECT_FALSE(rig.open_at_completion);
    }
}

}  // namespace
