// The simulated adapter through its slave with plain POSIX calls, and its program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/adapter_sim.h"

// Drives a simulated adapter over its pseudo-terminal and checks the bytes that come back, first
// with the simulator inside the test process, then with its program as a child process. A rig
// starts a simulator and opens a line on its slave path; a test sends ":command\r" frames or a
// bare CR and compares the reply line and prompt byte for byte. Flash, module memory, the trace of
// frames and the counters are then read from the simulator object. The program tests take the
// slave path from the child's first output line, open a line on it, and end the child with a
// signal. Reads are bounded by deadlines, so a missing answer fails a comparison instead of
// hanging.
extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The usual limit for one read, and for each wait for room to write. A passing test ends its reads
// on byte count, so raising this costs nothing there.
constexpr int answer_deadline_ms = 2000;  // reached only when a test fails
// Tests that expect silence wait this long in full. The slow and delayed answers are set to
// multiples of it, so a change here moves those tests together.
constexpr int quiet_ms = 100;              // "nothing comes" windows

const std::string loader_prompt = "!DOVIVA>";
const std::string module_prompt = "!VOZUZIZE>";

// Builds a whole answer: '%', the words, CR LF, then the prompt with no line end after it.
// reply("BW OK") gives "%BW OK\r\n!DOVIVA>". Commands answered by the prompt alone are compared
// with the prompt constant instead.
std::string reply(const std::string& words, const std::string& prompt = loader_prompt) {
    return "%" + words + "\r\n" + prompt;
}

// Two upper-case digits per byte, high half first, so 0x1F becomes "1F". The case matters because
// BR answers are compared as text.
std::string hex_of(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Each byte is i * 31 + seed, cut to 8 bits: with seed 1 the bytes run 1, 32, 63, and index 9
// gives 280, stored as 24. As 31 is odd, no value repeats within 256 bytes, so shifted or swapped
// data shows up.
std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

// The program's side of the line: the slave opened the way a serial port
// is, raw and non-blocking, read with poll against a deadline.
class line {
public:
    explicit line(const std::string& path) {
        // O_NOCTTY keeps the slave from becoming the test's controlling terminal. O_CLOEXEC keeps
        // the descriptor out of child processes, where it would hold the slave open.
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // A failed open leaves fd_ at -1, which is_open() reports and the destructor skips.
        if (fd_ < 0) return;
        termios t{};
        tcgetattr(fd_, &t);
        // Raw mode is needed for byte-exact checks: a terminal's default settings echo input back
        // to the simulator, turn a received CR into LF and hold input until a line is complete.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~line() {
        if (fd_ >= 0) close(fd_);
    }
    // The object owns its descriptor, so a copy would close the same number twice.
    line(const line&) = delete;
    line& operator=(const line&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Loops because a non-blocking write may take only part of the bytes. When the terminal is
    // full it waits for room, with a fresh deadline for each wait, and gives false on a time-out
    // or another write error.
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, answer_deadline_ms) <= 0) return false;
        }
        return true;
    }

    // Everything read until done() holds or the deadline passes.
    std::string read_until(const std::function<bool(const std::string&)>& done,
                           int timeout_ms = answer_deadline_ms) {
        // The deadline covers the whole call, not each poll, so a slow trickle of bytes cannot
        // extend it. done() is asked before the first read, so a condition that holds for an empty
        // string returns without reading. On time-out, hang-up or error the bytes so far are
        // returned, and the caller's comparison shows what is missing.
        std::string got;
        const auto deadline = clock_type::now() + milliseconds(timeout_ms);
        while (!done(got)) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock_type::now()).count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buf[65536];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            // One read may bring more than done() asked for. The surplus is returned too, so extra
            // bytes that arrive with an answer make an exact comparison fail.
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

    // Returns at least count bytes, or fewer if the deadline passes first. A count of 0 returns at
    // once, so silence has to be checked with read_for.
    std::string read_bytes(std::size_t count) {
        return read_until([count](const std::string& s) { return s.size() >= count; });
    }

    // The condition never holds, so this waits the full time unless the line hangs up or fails.
    std::string read_for(int ms) {
        return read_until([](const std::string&) { return false; }, ms);
    }

    // Sends a frame and reads the answer of the expected size.
    std::string exchange(const std::string& text, std::size_t expected_bytes) {
        // The text returned on a failed send matches no real answer, so the caller's comparison
        // fails and names the cause.
        if (!send(":" + text + "\r")) return "(send failed)";
        return read_bytes(expected_bytes);
    }

private:
    int fd_ = -1;
};

// A started simulator and the program's line to it.
struct rig {
    // The line is opened after start(), since the slave path belongs to the terminal that start()
    // sets up. The constructor cannot fail a test itself; started and port->is_open() are there
    // for the test to assert.
    explicit rig(const sim::sim_config& config = {}) : sim(config) {
        started = sim.start();
        port = std::make_unique<line>(sim.slave_path());
    }

    // Sends the frame and checks its answer byte for byte.
    void expect(const std::string& text, const std::string& answer) {
        // Adds the frame text to a failure message, which matters where many frames go through the
        // same comparison.
        SCOPED_TRACE(text);
        EXPECT_EQ(port->exchange(text, answer.size()), answer);
    }

    sim::adapter_sim sim;
    bool started = false;
    // Declared after sim so that it is destroyed first: the slave is closed before the simulator
    // goes.
    std::unique_ptr<line> port;
};

TEST(adapter_sim, wake_up_answers_the_prompt_of_its_state) {
    struct row {
        const char* name;
        int state;
        std::string prompt;
    };
    const row rows[] = {{"loader", 1, loader_prompt}, {"module", 2, module_prompt}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::sim_config c;
        c.state = r.state;
        rig t(c);
        ASSERT_TRUE(t.started);
        ASSERT_TRUE(t.port->is_open());
        // rfind with start position 0 can match only at the beginning, so a result of 0 means the
        // path starts with /dev/pts/.
        EXPECT_EQ(t.sim.slave_path().rfind("/dev/pts/", 0), 0u);
        ASSERT_TRUE(t.port->send("\r"));
        EXPECT_EQ(t.port->read_bytes(r.prompt.size()), r.prompt);
        // A bare CR is traced as an empty string, which is why the trace holds one empty entry and
        // is not itself empty.
        EXPECT_EQ(t.sim.trace(), std::vector<std::string>{""});
    }
}

TEST(adapter_sim, commands_answer_their_reply_lines) {
    struct row {
        const char* name;
        std::function<void(sim::sim_config&)> set;
        std::string command;
        std::string answer;
    };
    const auto defaults = [](sim::sim_config&) {};
    const auto module_state = [](sim::sim_config& c) { c.state = 2; };
    // Three kinds of answer appear here: the prompt alone for RST and GM, a reply line plus prompt
    // for known commands, and "ERROR unknown" for the rest. An empty frame ":\r" is a command and
    // gets the error, unlike the bare CR of a wake-up.
    const row rows[] = {
        {"rst is prompt only", defaults, "RST", loader_prompt},
        {"gm is prompt only", defaults, "GM", loader_prompt},
        {"rst in module state", module_state, "RST", module_prompt},
        {"model", defaults, "MODEL", reply("MODEL VO-DIZI-DED")},
        {"model with blanks", [](sim::sim_config& c) { c.model = "BOARD  X 2"; }, "MODEL",
         reply("MODEL BOARD  X 2")},
        {"func", defaults, "FUNC", reply("FUNC JTAG FLASH WRITER")},
        {"bypass", defaults, "BYPASS", reply("BYPASS OK")},
        {"bypass reply replaced", [](sim::sim_config& c) { c.bypass_reply = "ok."; }, "BYPASS",
         reply("BYPASS ok.")},
        {"detect", defaults, "DETECT 0x0", reply("DETECT SPI 0xEF 0x4016 SIM25Q32 4MB")},
        {"flash geometry", defaults, "FLASH_CTRL_INFO", reply("FLASH_CTRL_INFO 4096 256 4096")},
        {"other flash geometry",
         [](sim::sim_config& c) {
             // FLASH_CTRL_INFO gives the flash size in units of 1024 bytes: 1 << 20 is reported as
             // 1024, and the default 4 MiB as 4096. Page and erase size are reported in bytes.
             c.flash_size = 1 << 20;
             c.page_size = 512;
             c.erase_size = 65536;
         },
         "FLASH_CTRL_INFO", reply("FLASH_CTRL_INFO 1024 512 65536")},
        {"module geometry", module_state, "FLASH_CTRL_INFO",
         reply("FLASH_CTRL_INFO 256 256 4096", module_prompt)},
        {"unknown", defaults, "FOO 1", reply("ERROR unknown")},
        {"lower case is unknown", defaults, "model", reply("ERROR unknown")},
        {"empty frame", defaults, "", reply("ERROR unknown")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::sim_config c;
        r.set(c);
        // A fresh simulator for each row, so no state or setting carries over from the row before.
        rig t(c);
        ASSERT_TRUE(t.started);
        t.expect(r.command, r.answer);
    }
}

TEST(adapter_sim, page_written_with_bw_and_program_reads_back_with_read_and_br) {
    rig t;
    const std::vector<std::uint8_t> a = pattern(32, 1);
    const std::vector<std::uint8_t> b = pattern(32, 2);
    std::string lower_b = hex_of(b);
    for (char& ch : lower_b) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

    // Two 32-byte blocks fill the page buffer from offset 0 to 0x3F. The second is sent in lower
    // case to show that BW takes both, while BR is later expected to answer in upper case.
    t.expect("BW 0x00000000 32 " + hex_of(a), reply("BW OK"));
    t.expect("BW 0x00000020 32 " + lower_b, reply("BW OK"));
    t.expect("PROGRAM 0x00000100", reply("PROGRAM OK"));

    // The expected image is the whole 4 MiB of erased flash with the blocks at 0x100 and 0x120:
    // the page address plus each block's offset in the buffer. Comparing it whole also catches a
    // write that lands elsewhere.
    std::vector<std::uint8_t> want(4 * 1024 * 1024, 0xFF);
    std::copy(a.begin(), a.end(), want.begin() + 0x100);
    std::copy(b.begin(), b.end(), want.begin() + 0x120);
    EXPECT_EQ(t.sim.flash(), want);

    // Overwrite the page buffer, then load the page back into it.
    t.expect("BW 0x00000000 32 " + std::string(64, '0'), reply("BW OK"));
    // The first half of the buffer was just zeroed, so the BR answers below can match only if READ
    // really reloaded it from flash.
    t.expect("READ 0x00000100", reply("READ OK"));
    std::vector<std::uint8_t> ab = a;
    ab.insert(ab.end(), b.begin(), b.end());
    t.expect("BR 0x00000000 64", reply("BR 0x00000000 " + hex_of(ab)));
    t.expect("BR 0x00000020 32", reply("BR 0x00000020 " + hex_of(b)));
    // 0xE0 + 32 is 0x100, the end of the 256-byte buffer, so this is the last block that fits.
    // That part of the page was never written and reads as FF.
    t.expect("BR 0x000000E0 32", reply("BR 0x000000E0 " + std::string(64, 'F')));
}

TEST(adapter_sim, erase_sets_its_block_to_ff) {
    rig t;
    // The image covers three erase blocks and is shorter than the flash. Zeros make an erased byte
    // visible, and the check at 12288 shows that the flash past the image is FF.
    t.sim.set_flash(std::vector<std::uint8_t>(3 * 4096, 0x00));
    t.expect("ERASE 0x00001000", reply("ERASE OK"));
    const std::vector<std::uint8_t> flash = t.sim.flash();
    for (std::size_t i : {std::size_t{0}, std::size_t{4095}, std::size_t{8192}, std::size_t{12287}})
        EXPECT_EQ(flash[i], 0x00) << i;
    // ASSERT stops at the first wrong byte, where EXPECT could print 4096 failures.
    for (std::size_t i = 4096; i < 8192; ++i) ASSERT_EQ(flash[i], 0xFF) << i;
    EXPECT_EQ(flash[12288], 0xFF);
}

TEST(adapter_sim, program_clears_bits_in_flash_and_writes_module_memory_as_is) {
    struct row {
        const char* name;
        int state;
        std::uint8_t flash_byte;   // after 0x3C then 0xC3 into the same page
        std::uint8_t module_byte;
    };
    // Both passes write the same page with no erase between them. In flash a bit can only go from
    // 1 to 0, so 0x3C & 0xC3 leaves 0x00; module memory takes the last value, 0xC3. The memory not
    // selected by the state stays FF.
    const row rows[] = {{"loader: new = old & buffer", 1, 0x00, 0xFF}, {"module: no AND rule", 2, 0xFF, 0xC3}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::sim_config c;
        c.state = r.state;
        rig t(c);
        const std::string prompt = r.state == 2 ? module_prompt : loader_prompt;
        for (const char* hex : {"3C", "C3"}) {
            std::string data;
            for (int i = 0; i < 32; ++i) data += hex;
            t.expect("BW 0x00000000 32 " + data, reply("BW OK", prompt));
            t.expect("PROGRAM 0x00000200", reply("PROGRAM OK", prompt));
        }
        const std::vector<std::uint8_t> flash = t.sim.flash();
        const std::vector<std::uint8_t> module = t.sim.module_memory();
        EXPECT_EQ(flash[0x200], r.flash_byte);
        // 0x21F is the last of the 32 written bytes and 0x220 the first after them, so these
        // checks pin down the length of the write.
        EXPECT_EQ(flash[0x21F], r.flash_byte);
        EXPECT_EQ(module[0x200], r.module_byte);
        EXPECT_EQ(flash[0x220], 0xFF);  // the rest of the page buffer was never written
        EXPECT_EQ(module[0x220], 0xFF);
    }
}

TEST(adapter_sim, module_state_reads_back_module_memory) {
    sim::sim_config c;
    c.state = 2;
    rig t(c);
    const std::vector<std::uint8_t> data = pattern(32, 7);
    t.expect("BW 0x00000000 32 " + hex_of(data), reply("BW OK", module_prompt));
    t.expect("PROGRAM 0x00000100", reply("PROGRAM OK", module_prompt));
    // Zeroes the page buffer so that the data in the BR answer must come from module memory
    // through READ, not from the earlier BW.
    t.expect("BW 0x00000000 32 " + std::string(64, '0'), reply("BW OK", module_prompt));
    t.expect("READ 0x00000100", reply("READ OK", module_prompt));
    t.expect("BR 0x00000000 32", reply("BR 0x00000000 " + hex_of(data), module_prompt));
    // In module state PROGRAM goes to module memory only, so the flash is still fully erased.
    EXPECT_EQ(t.sim.flash(), std::vector<std::uint8_t>(4 * 1024 * 1024, 0xFF));
}

TEST(adapter_sim, bad_and_out_of_range_commands_fail_and_change_nothing) {
    sim::sim_config c;
    // 8192 is 0x2000, which makes 0x00002000 the first address past the end: aligned, yet out of
    // range.
    c.flash_size = 8192;
    rig t(c);
    // Filled with zeros so that an erase carried out by mistake would show up as FF bytes.
    t.sim.set_flash(std::vector<std::uint8_t>(8192, 0x00));
    const std::string block(64, 'A');
    struct row {
        const char* name;
        std::string command;
        std::string words;
    };
    // Each row breaks one rule: alignment, range or syntax. For BW at 0xF0 with 32 bytes the end
    // is 0x110, past the 0x100-byte buffer. 0xFFFFFF00 plus a 256-byte page comes to 2^32, which
    // is 0 in 32 bits, so a range check that adds in that width would let it through.
    const row rows[] = {
        {"erase not aligned", "ERASE 0x00000001", "ERASE FAIL"},
        {"erase past the end", "ERASE 0x00002000", "ERASE FAIL"},
        {"erase without address", "ERASE", "ERASE FAIL"},
        {"erase of a word", "ERASE zero", "ERASE FAIL"},
        {"program not aligned", "PROGRAM 0x00000010", "PROGRAM FAIL"},
        {"program past the end", "PROGRAM 0x00002000", "PROGRAM FAIL"},
        {"program of a huge address", "PROGRAM 0xFFFFFF00", "PROGRAM FAIL"},
        {"read not aligned", "READ 0x00000080", "READ FAIL"},
        {"read past the end", "READ 0x00002000", "READ FAIL"},
        {"bw past the page buffer", "BW 0x000000F0 32 " + block, "BW FAIL"},
        {"bw bad hex", "BW 0x00000000 2 0G00", "BW FAIL"},
        {"bw fewer digits than bytes", "BW 0x00000000 2 00", "BW FAIL"},
        {"bw more digits than bytes", "BW 0x00000000 1 0000", "BW FAIL"},
        {"bw without data", "BW 0x00000000 2", "BW FAIL"},
        {"bw with a huge length", "BW 0x00000000 4294967295 00", "BW FAIL"},
        {"br past the page buffer", "BR 0x000000F0 32", "BR FAIL"},
        {"br without length", "BR 0x00000000", "BR FAIL"},
        {"br with a word for offset", "BR offset 32", "BR FAIL"},
    };
    for (const row& r : rows) t.expect(r.command, reply(r.words));
    EXPECT_EQ(t.sim.flash(), std::vector<std::uint8_t>(8192, 0x00));
    // No failing BW touched the page buffer.
    t.expect("BR 0x00000000 256", reply("BR 0x00000000 " + std::string(512, 'F')));
}

TEST(adapter_sim, trace_keeps_every_frame_in_order) {
    rig t;
    // Bytes outside a frame other than CR are ignored: no answer, no entry.
    ASSERT_TRUE(t.port->send("xyz\n\x01"));
    // The stray bytes above are followed by a wake-up, so the prompt must be the first thing to
    // arrive; an answer to the stray bytes would come before it and break the comparison.
    ASSERT_TRUE(t.port->send("\r"));
    EXPECT_EQ(t.port->read_bytes(loader_prompt.size()), loader_prompt);
    t.expect("MODEL", reply("MODEL VO-DIZI-DED"));
    t.expect("BW 0x00000000 1 AB", reply("BW OK"));
    const std::vector<std::string> want = {"", "MODEL", "BW 0x00000000 1 AB"};
    EXPECT_EQ(t.sim.trace(), want);
    // trace() leaves the entries in place, take_trace() hands them over and empties the trace.
    // Both calls must therefore give the same list, in this order.
    EXPECT_EQ(t.sim.take_trace(), want);
    EXPECT_TRUE(t.sim.trace().empty());
    t.expect("GM", loader_prompt);
    t.sim.clear_trace();
    EXPECT_TRUE(t.sim.trace().empty());

    sim::sim_config c;
    c.keep_trace = false;
    rig quiet(c);
    quiet.expect("MODEL", reply("MODEL VO-DIZI-DED"));
    EXPECT_TRUE(quiet.sim.trace().empty());
}

TEST(adapter_sim, frames_split_across_writes_and_packed_in_one_write) {
    rig t;
    const std::string split = ":MODEL\r";
    for (char ch : split) {
        ASSERT_TRUE(t.port->send(std::string(1, ch)));
        // The pause makes it likely that the simulator reads the frame in several pieces and has
        // to keep a partial frame between reads.
        std::this_thread::sleep_for(milliseconds(2));
    }
    const std::string model = reply("MODEL VO-DIZI-DED");
    EXPECT_EQ(t.port->read_bytes(model.size()), model);

    // Four commands and one bare CR in a single write. The CR and the GM are each answered by a
    // lone prompt, so two prompts stand next to each other in the expected bytes.
    const std::string packed = ":MODEL\r:FUNC\r\r:GM\r:BYPASS\r";
    const std::string answers = model + reply("FUNC JTAG FLASH WRITER") + loader_prompt + loader_prompt +
                                reply("BYPASS OK");
    ASSERT_TRUE(t.port->send(packed));
    EXPECT_EQ(t.port->read_bytes(answers.size()), answers);

    // A ':' inside a frame starts it again.
    t.expect("MOD:FUNC", reply("FUNC JTAG FLASH WRITER"));
    // The first MODEL is from the split frame. The restarted frame is traced as "FUNC" alone: the
    // "MOD" before the second ':' is dropped.
    const std::vector<std::string> want = {"MODEL", "MODEL", "FUNC", "", "GM", "BYPASS", "FUNC"};
    EXPECT_EQ(t.sim.trace(), want);
}

TEST(adapter_sim, fault_switches_shape_the_answers) {
    struct row {
        const char* name;
        std::function<void(sim::sim_config&)> set;
        std::string sent;
        std::string answer;  // empty: nothing may come
    };
    // Each row sets one fault and sends one frame or wake-up. Noise comes ahead of the whole
    // answer, also when that is only a prompt; prompt_first moves the prompt before the reply line
    // and leaves none after it. The strings with a zero byte are given a length, since a plain
    // literal would end at the zero.
    const row rows[] = {
        {"silent wake-up", [](sim::sim_config& c) { c.silent = true; }, "\r", ""},
        {"silent command", [](sim::sim_config& c) { c.silent = true; }, ":MODEL\r", ""},
        {"no prompt on wake-up", [](sim::sim_config& c) { c.no_prompt = true; }, "\r", ""},
        {"no prompt still answers commands", [](sim::sim_config& c) { c.no_prompt = true; }, ":MODEL\r",
         reply("MODEL VO-DIZI-DED")},
        {"noise before the prompt", [](sim::sim_config& c) { c.noise = std::string("\0zz\n", 4); }, "\r",
         std::string("\0zz\n", 4) + loader_prompt},
        {"noise before the reply", [](sim::sim_config& c) { c.noise = "~#"; }, ":BYPASS\r",
         "~#" + reply("BYPASS OK")},
        {"noise before a prompt-only answer", [](sim::sim_config& c) { c.noise = "~#"; }, ":RST\r",
         "~#" + loader_prompt},
        {"prompt first", [](sim::sim_config& c) { c.prompt_first = true; }, ":MODEL\r",
         loader_prompt + "%MODEL VO-DIZI-DED\r\n"},
        {"prompt first in module state",
         [](sim::sim_config& c) {
             c.prompt_first = true;
             c.state = 2;
         },
         ":BYPASS\r", module_prompt + "%BYPASS OK\r\n"},
        {"odd page size reported", [](sim::sim_config& c) { c.odd_page_size = 100; }, ":FLASH_CTRL_INFO\r",
         reply("FLASH_CTRL_INFO 4096 100 4096")},
        {"failing erase", [](sim::sim_config& c) { c.fail_command = "ERASE"; }, ":ERASE 0x00000000\r",
         reply("ERASE FAIL")},
        {"failing block read", [](sim::sim_config& c) { c.fail_command = "BR"; }, ":BR 0x00000000 32\r",
         reply("BR FAIL")},
        {"failing bypass", [](sim::sim_config& c) { c.fail_command = "BYPASS"; }, ":BYPASS\r",
         reply("BYPASS FAIL")},
        {"failing one command leaves the others", [](sim::sim_config& c) { c.fail_command = "ERASE"; },
         ":BYPASS\r", reply("BYPASS OK")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::sim_config c;
        r.set(c);
        rig t(c);
        ASSERT_TRUE(t.port->send(r.sent));
        // Silence cannot be checked by byte count, as waiting for 0 bytes returns at once, so
        // these rows listen for a fixed time.
        if (r.answer.empty())
            EXPECT_EQ(t.port->read_for(quiet_ms), "");
        else
            EXPECT_EQ(t.port->read_bytes(r.answer.size()), r.answer);
        EXPECT_EQ(t.sim.trace().size(), 1u);  // received frames are traced whatever the fault
    }
}

TEST(adapter_sim, failing_commands_have_no_effect) {
    sim::sim_config c;
    c.fail_command = "BW";
    rig t(c);
    t.expect("BW 0x00000000 1 00", reply("BW FAIL"));
    // Programs a buffer that the failed BW must have left at FF. Had the 00 been taken, the byte
    // at address 0 would now be 00.
    t.expect("PROGRAM 0x00000000", reply("PROGRAM OK"));
    EXPECT_EQ(t.sim.flash()[0], 0xFF);

    c.fail_command = "ERASE";
    // Replaces the whole configuration, so BW no longer fails from here on and ERASE does.
    t.sim.set_config(c);
    t.sim.set_flash(std::vector<std::uint8_t>(16, 0x00));
    t.expect("ERASE 0x00000000", reply("ERASE FAIL"));
    EXPECT_EQ(t.sim.flash()[0], 0x00);
}

TEST(adapter_sim, odd_page_size_is_only_reported) {
    sim::sim_config c;
    c.odd_page_size = 100;
    rig t(c);
    // Offset 0xE0 plus 32 bytes ends at 0x100, which fits the real 256-byte page but not the
    // reported 100. The last byte then lands at 0x100 + 0xFF = 0x1FF.
    t.expect("BW 0x000000E0 32 " + std::string(64, '0'), reply("BW OK"));
    t.expect("PROGRAM 0x00000100", reply("PROGRAM OK"));
    EXPECT_EQ(t.sim.flash()[0x1FF], 0x00);
    // 0x64 is 100: a multiple of the reported page size but not of the real one, so PROGRAM
    // refuses it.
    t.expect("PROGRAM 0x00000064", reply("PROGRAM FAIL"));
}

TEST(adapter_sim, drop_every_leaves_every_nth_command_unanswered) {
    sim::sim_config c;
    c.drop_every = 3;
    rig t(c);
    // Frames 3 and 6 get nothing; the answers that come are those of the others, in order.
    const std::vector<std::string> commands = {"MODEL", "FUNC", "BYPASS", "GM", "RST", "MODEL", "FUNC"};
    std::string want;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        ASSERT_TRUE(t.port->send(":" + commands[i] + "\r"));
        // i starts at 0 and the count at 1, so places 3 (BYPASS) and 6 (the second MODEL) are
        // skipped. BYPASS stands only at a dropped place, which is why no branch below builds its
        // reply.
        if ((i + 1) % 3 == 0) continue;
        if (commands[i] == "GM" || commands[i] == "RST")
            want += loader_prompt;
        else if (commands[i] == "MODEL")
            want += reply("MODEL VO-DIZI-DED");
        else if (commands[i] == "FUNC")
            want += reply("FUNC JTAG FLASH WRITER");
    }
    EXPECT_EQ(t.port->read_bytes(want.size()), want);
    // Shows that nothing follows the expected bytes, such as a dropped answer sent late.
    EXPECT_EQ(t.port->read_for(quiet_ms / 2), "");
    // Wake-ups are not counted.
    ASSERT_TRUE(t.port->send("\r"));
    EXPECT_EQ(t.port->read_bytes(loader_prompt.size()), loader_prompt);
    // Dropped commands are still traced; the extra entry is the wake-up.
    EXPECT_EQ(t.sim.trace().size(), commands.size() + 1);
}

TEST(adapter_sim, hang_up_after_n_commands_is_seen_on_the_slave) {
    sim::sim_config c;
    // Two commands are answered, and the third makes the simulator hang up instead of answering.
    c.hangup_after = 2;
    rig t(c);
    t.expect("MODEL", reply("MODEL VO-DIZI-DED"));
    t.expect("BYPASS", reply("BYPASS OK"));
    ASSERT_TRUE(t.port->send(":FUNC\r"));

    pollfd p{t.port->fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, answer_deadline_ms), 1);
    // poll reports POLLHUP without being asked for it, so requesting POLLIN is enough.
    EXPECT_NE(p.revents & POLLHUP, 0);
    char byte = 0;
    errno = 0;
    const ssize_t n = read(t.port->fd(), &byte, 1);
    // After a hang-up a terminal read may give end of file or EIO, and either is accepted.
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << errno;

    // The slave can see the hang-up a moment before serving() turns false, so the flag is polled
    // up to a deadline.
    const auto deadline = clock_type::now() + milliseconds(answer_deadline_ms);
    while (t.sim.serving() && clock_type::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
    EXPECT_FALSE(t.sim.serving());
    EXPECT_EQ(t.sim.trace().back(), "FUNC");

    // A new start serves on a new terminal.
    ASSERT_TRUE(t.sim.start());
    // The path is asked for again because the rig's own line still belongs to the terminal that
    // hung up.
    line again(t.sim.slave_path());
    EXPECT_EQ(again.exchange("GM", loader_prompt.size()), loader_prompt);
}

TEST(adapter_sim, slow_answers_come_late_but_come) {
    sim::sim_config c;
    // Three quiet windows, 300 ms: the first read listens for 100 ms and must get nothing, the
    // second has the full deadline to collect the prompt.
    c.slow_ms = 3 * quiet_ms;
    rig t(c);
    ASSERT_TRUE(t.port->send("\r"));
    EXPECT_EQ(t.port->read_for(quiet_ms), "");
    EXPECT_EQ(t.port->read_bytes(loader_prompt.size()), loader_prompt);
}

TEST(adapter_sim, command_delay_holds_back_only_the_answers_to_that_command) {
    // "At once" leaves room for a loaded machine; the delay is well beyond it.
    constexpr int at_once_ms = 2 * quiet_ms;
    sim::sim_config c;
    c.command_delay_ms["ERASE"] = 5 * quiet_ms;
    rig t(c);
    // Reads until the expected size or 200 ms, whichever comes first. An answer delayed by 500 ms
    // is therefore cut off and fails the comparison.
    const auto within = [&](const std::string& want) {
        return t.port->read_until([&](const std::string& s) { return s.size() >= want.size(); }, at_once_ms);
    };
    ASSERT_TRUE(t.port->send("\r"));
    EXPECT_EQ(within(loader_prompt), loader_prompt);
    const std::string bypass = reply("BYPASS OK");
    ASSERT_TRUE(t.port->send(":BYPASS\r"));
    EXPECT_EQ(within(bypass), bypass);
    // Answers keep the order of the frames: what follows the ERASE waits with it.
    const std::string later = reply("ERASE OK") + bypass;
    // Both frames go in one write. The BYPASS has no delay of its own, yet its answer has to wait
    // behind the ERASE.
    ASSERT_TRUE(t.port->send(":ERASE 0x00000000\r:BYPASS\r"));
    EXPECT_EQ(t.port->read_for(at_once_ms), "");
    EXPECT_EQ(t.port->read_bytes(later.size()), later);
}

TEST(adapter_sim, set_config_switches_faults_and_state_while_serving) {
    rig t;
    t.expect("MODEL", reply("MODEL VO-DIZI-DED"));

    // Starts from the running configuration, so each set_config below changes only the named
    // fields and keeps the rest.
    sim::sim_config c = t.sim.config();
    c.silent = true;
    t.sim.set_config(c);
    ASSERT_TRUE(t.port->send(":MODEL\r"));
    // The wait has a second use: it gives the simulator time to handle the frame while it is still
    // silent. Switching back too early could let the MODEL be answered.
    EXPECT_EQ(t.port->read_for(quiet_ms), "");

    c.silent = false;
    c.state = 2;
    c.model = "OTHER";
    t.sim.set_config(c);
    EXPECT_EQ(t.sim.config().model, "OTHER");
    t.expect("MODEL", reply("MODEL OTHER", module_prompt));

    // A drop switched on counts from its switching.
    c.drop_every = 2;
    t.sim.set_config(c);
    t.expect("GM", module_prompt);
    ASSERT_TRUE(t.port->send(":GM\r"));
    t.expect("RST", module_prompt);
}

TEST(adapter_sim, pacing_keeps_the_bytes_and_both_counters_count) {
    sim::sim_config c;
    c.baud = 115200;
    c.noise = std::string(1000, 'n');
    rig t(c);
    ASSERT_TRUE(t.port->send("\r"));
    const std::string want = c.noise + loader_prompt;
    EXPECT_EQ(t.port->read_bytes(want.size()), want);
    t.expect("MODEL", c.noise + reply("MODEL VO-DIZI-DED"));
    // The counters move right after each write, so they may trail the bytes
    // the test has already read.
    const std::uint64_t sent = want.size() + c.noise.size() + reply("MODEL VO-DIZI-DED").size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (t.sim.bytes_sent() < sent && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // One byte for the CR and seven for ":MODEL\r".
    EXPECT_EQ(t.sim.bytes_received(), 1u + 7u);
    EXPECT_EQ(t.sim.bytes_sent(), sent);
}

TEST(adapter_sim, stop_ends_a_long_answer_promptly) {
    struct row {
        const char* name;
        std::function<void(sim::sim_config&)> set;
    };
    // Left alone, either answer would take minutes: 600000 ms is ten of them, and 10000 bytes at
    // 300 baud need over four even at 8 bits a byte. stop() has to break off both the wait before
    // an answer and the pacing within one.
    const row rows[] = {
        {"slow", [](sim::sim_config& c) { c.slow_ms = 600000; }},
        {"paced at 300 baud",
         [](sim::sim_config& c) {
             c.baud = 300;
             c.noise = std::string(10000, 'n');
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        sim::sim_config c;
        r.set(c);
        rig t(c);
        ASSERT_TRUE(t.port->send("\r"));
        // Gives the simulator time to take the CR and begin its answer, so that stop() meets it in
        // the middle.
        std::this_thread::sleep_for(milliseconds(20));
        t.sim.stop();  // a hang here fails the test by its time-out
        EXPECT_FALSE(t.sim.serving());
        EXPECT_TRUE(t.sim.slave_path().size() > 0);
    }
}

TEST(adapter_sim, port_closed_and_opened_again_finds_the_adapter) {
    rig t;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        line port(t.sim.slave_path());
        ASSERT_TRUE(port.is_open());
        // The program locks the port while it holds it.
        ASSERT_EQ(flock(port.fd(), LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(ioctl(port.fd(), TIOCEXCL), 0);
        ASSERT_EQ(tcflush(port.fd(), TCIOFLUSH), 0);
        EXPECT_EQ(port.exchange("BYPASS", reply("BYPASS OK").size()), reply("BYPASS OK"));
        // Exclusive mode belongs to the terminal, not to the descriptor. The rig's own line keeps
        // the terminal open, so without this the mode would last and could make the next round's
        // open fail with EBUSY.
        ioctl(port.fd(), TIOCNXCL);
    }
    // With the last line closed, nobody holds the slave for a moment, which on Linux looks like a
    // hang-up from the master side. The simulator must keep serving through it.
    t.port.reset();
    line last(t.sim.slave_path());
    EXPECT_EQ(last.exchange("GM", loader_prompt.size()), loader_prompt);
    EXPECT_TRUE(t.sim.serving());
}

TEST(adapter_sim, restart_after_stop_keeps_flash_and_trace) {
    rig t;
    t.expect("BW 0x00000000 1 12", reply("BW OK"));
    t.expect("PROGRAM 0x00000000", reply("PROGRAM OK"));
    t.sim.stop();
    EXPECT_FALSE(t.sim.serving());
    ASSERT_TRUE(t.sim.start());
    // Uses a new line, since the rig's was opened on the terminal from before the stop.
    line port(t.sim.slave_path());
    EXPECT_EQ(port.exchange("GM", loader_prompt.size()), loader_prompt);
    EXPECT_EQ(t.sim.flash()[0], 0x12);
    // BW and PROGRAM from before the stop, plus the GM after it.
    EXPECT_EQ(t.sim.trace().size(), 3u);
}

// The program, run as a subprocess with its standard output on a pipe.
class program {
public:
    explicit program(const std::vector<std::string>& args) {
        int out[2];
        int err[2];
        // Close-on-exec keeps the pipe ends out of the child. The copies made as descriptors 1 and
        // 2 do not carry the flag, so only those two stay open there.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all = {ZAZUZAD_SIM_PROGRAM_FILE};
        all.insert(all.end(), args.begin(), args.end());
        // posix_spawn wants writable char pointers ended by a null. They point into the strings of
        // all, which must not change or go before the call.
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number and not -1. The child gets the test's own
        // environment through environ.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close its write ends, or reading would not reach end of file when the
        // child exits and all_out() would wait for its deadline.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~program() {
        // A child already collected by wait_exit() must not be signalled, since its process id may
        // by then belong to another process.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    bool running() const { return pid_ > 0; }

    // Standard output up to its first newline.
    std::string first_line() { return read_from(out_, true); }
    // Reads to end of file, which comes when the child exits; while it still runs, this waits
    // until the deadline and gives what came so far.
    std::string all_out() { return read_from(out_, false); }
    std::string all_err() { return read_from(err_, false); }

    // Exit code, -1 when it did not end in time or ended by a signal.
    int wait_exit(int timeout_ms = answer_deadline_ms) {
        const auto deadline = clock_type::now() + milliseconds(timeout_ms);
        for (;;) {
            int status = 0;
            // WNOHANG returns 0 while the child runs, so the loop asks again every 2 ms until the
            // deadline. A child that did not end in time is left for the destructor to kill.
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (r < 0 || clock_type::now() >= deadline) return -1;
            std::this_thread::sleep_for(milliseconds(2));
        }
    }

    // Call only when running() holds: with pid_ at -1, kill would signal each process the user may
    // signal.
    void signal(int sig) { kill(pid_, sig); }

private:
    std::string read_from(int fd, bool one_line) {
        std::string got;
        const auto deadline = clock_type::now() + milliseconds(answer_deadline_ms);
        for (;;) {
            // Looks for the newline before each read and returns the text before it. Bytes that
            // came after the newline in the same read are discarded, so a later all_out() does not
            // see them.
            if (one_line && got.find('\n') != std::string::npos) return got.substr(0, got.find('\n'));
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock_type::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return got;
            char buf[4096];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return got;
            got.append(buf, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool exited_ = false;
};

// A fresh directory for one test's files.
class scratch_dir {
public:
    scratch_dir() {
        // Must be a writable array, as mkdtemp puts the real name in place of the X's.
        char name[] = "/tmp/zazuzad-sim-test-XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~scratch_dir() {
        // path_ stays empty when the directory could not be made, and then nothing is removed.
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Binary, so line ends and zero bytes arrive unchanged. A file that cannot be opened gives an
// empty string.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string link_target(const std::string& path) {
    char buf[PATH_MAX];
    // readlink does not end its result with a zero byte, so the string is built from the returned
    // count. A missing path or one that is no link gives an empty string.
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(adapter_sim_program, help_lists_every_option) {
    program p({"--help"});
    ASSERT_TRUE(p.running());
    // Output is read before waiting for the exit: a child that fills the pipe would block on
    // writing and not end until somebody reads.
    const std::string out = p.all_out();
    EXPECT_EQ(p.wait_exit(), 0);
    for (const char* option :
         {"--link", "--module-state", "--page-size", "--erase-size", "--flash-size", "--model", "--func",
          "--flash-model", "--trace", "--baud", "--silent", "--no-prompt", "--drop-every", "--fail", "--noise",
          "--odd-page-size", "--hangup-after", "--prompt-first", "--slow-ms", "--delay", "--flash-file",
          "--save-flash"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
}

TEST(adapter_sim_program, bad_options_exit_2_with_a_message) {
    // Covers unknown options, missing or malformed values, a value on a switch that takes none,
    // and a stray argument. Noise must not hold an unknown escape such as \q or a \x with one
    // digit. The delay of 3600001 is one millisecond over an hour.
    const std::vector<std::vector<std::string>> rows = {
        {"--bogus"},          {"--page-size"},          {"--page-size", "abc"}, {"--page-size", "0"},
        {"--drop-every", "-1"}, {"--baud", "12x"},      {"--silent=yes"},       {"extra"},
        {"--flash-file", "/nonexistent/zazuzad-flash.bin"}, {"--noise", "bad\\q"}, {"--noise", "\\x4"},
        {"--delay"},          {"--delay", "ERASE"},     {"--delay", "=5"},      {"--delay", "ERASE=x"},
        {"--delay", "ERASE=-1"}, {"--delay", "ERASE=3600001"}, {"--delay", "ER ASE=5"},
    };
    for (const std::vector<std::string>& args : rows) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        program p(args);
        ASSERT_TRUE(p.running());
        EXPECT_EQ(p.wait_exit(), 2);
        // What the child wrote stays in the pipes after its exit, so it can be read now.
        EXPECT_NE(p.all_err(), "");
        EXPECT_EQ(p.all_out(), "");
    }
}

TEST(adapter_sim_program, link_serves_until_sigterm_then_goes) {
    scratch_dir dir;
    const std::string link = dir / "adapter";
    const std::string trace = dir / "trace.txt";
    ASSERT_EQ(symlink("/nonexistent/old-adapter", link.c_str()), 0);  // an old link is replaced

    // The doubled backslashes hand the program escape text, not the bytes. It has to decode them
    // into the five bytes 01 7A 00 0D 0A that the noise string below spells out.
    program p({"--link", link, "--trace", trace, "--model", "BENCH ONE", "--noise", "\\x01z\\0\\r\\n"});
    ASSERT_TRUE(p.running());
    // The printed path is also the sign that the program is ready: the link must already be in
    // place by the time this line arrives.
    const std::string slave = p.first_line();
    ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
    EXPECT_EQ(link_target(link), slave);

    {
        line port(link);
        ASSERT_TRUE(port.is_open());
        EXPECT_TRUE(isatty(port.fd()));
        const std::string noise("\x01z\0\r\n", 5);
        ASSERT_TRUE(port.send("\r"));
        EXPECT_EQ(port.read_bytes(noise.size() + loader_prompt.size()), noise + loader_prompt);
        const std::string model = noise + reply("MODEL BENCH ONE");
        EXPECT_EQ(port.exchange("MODEL", model.size()), model);
    }

    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);
    struct stat st {};
    // lstat looks at the link itself. stat would follow it and could fail merely because its
    // target is gone, even with the link still there.
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    // One line per frame: the wake-up gives an empty line, then comes MODEL.
    EXPECT_EQ(file_text(trace), "\nMODEL\n");
}

TEST(adapter_sim_program, delay_holds_back_the_named_command) {
    constexpr int at_once_ms = 2 * quiet_ms;
    // Both spellings of an option are used. In "--delay=BYPASS=0" the first '=' ends the option
    // name and the second separates command and milliseconds.
    program p({"--delay", "ERASE=500", "--delay=BYPASS=0"});
    ASSERT_TRUE(p.running());
    line port(p.first_line());
    ASSERT_TRUE(port.is_open());
    const std::string bypass = reply("BYPASS OK");
    ASSERT_TRUE(port.send(":BYPASS\r"));
    EXPECT_EQ(port.read_until([&](const std::string& s) { return s.size() >= bypass.size(); }, at_once_ms), bypass);
    ASSERT_TRUE(port.send(":ERASE 0x00000000\r"));
    EXPECT_EQ(port.read_for(at_once_ms), "");
    EXPECT_EQ(port.read_bytes(reply("ERASE OK").size()), reply("ERASE OK"));
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(adapter_sim_program, link_never_replaces_a_file) {
    scratch_dir dir;
    const std::string file = dir / "not-a-link";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the program starts.
    std::ofstream(file) << "keep me";
    program p({"--link", file});
    ASSERT_TRUE(p.running());
    EXPECT_NE(p.wait_exit(), 0);
    EXPECT_NE(p.all_err(), "");
    EXPECT_EQ(file_text(file), "keep me");
}

TEST(adapter_sim_program, flash_file_preloads_and_save_flash_keeps_the_result) {
    scratch_dir dir;
    const std::string in = dir / "in.bin";
    const std::string out = dir / "out.bin";
    // 600 bytes are more than one 512-byte page and less than the 8192-byte flash, so the saved
    // image must be the pattern followed by FF.
    const std::vector<std::uint8_t> bytes = pattern(600, 3);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));

    program p({"--flash-file", in, "--save-flash", out, "--flash-size", "8192", "--page-size", "512"});
    ASSERT_TRUE(p.running());
    const std::string slave = p.first_line();
    {
        line port(slave);
        const std::string loaded = reply("BR 0x00000000 " + hex_of({bytes.begin(), bytes.begin() + 32}));
        // READ loads page 0 into the buffer, so the PROGRAM below combines bytes 1 to 511 with
        // themselves and leaves them as they are. Only byte 0 meets a new value, the 0x0F from BW.
        EXPECT_EQ(port.exchange("READ 0x00000000", reply("READ OK").size()), reply("READ OK"));
        EXPECT_EQ(port.exchange("BR 0x00000000 32", loaded.size()), loaded);
        EXPECT_EQ(port.exchange("BW 0x00000000 1 0F", reply("BW OK").size()), reply("BW OK"));
        EXPECT_EQ(port.exchange("PROGRAM 0x00000000", reply("PROGRAM OK").size()), reply("PROGRAM OK"));
    }
    p.signal(SIGINT);
    // The wait has to come before the saved file is read, since the image is complete only once
    // the program has ended. SIGINT must lead to exit code 0, just as SIGTERM does.
    EXPECT_EQ(p.wait_exit(), 0);
    std::vector<std::uint8_t> want(8192, 0xFF);
    std::copy(bytes.begin(), bytes.end(), want.begin());
    // PROGRAM can only clear bits, so the expected byte is old AND new: 0x03 & 0x0F = 0x03.
    want[0] &= 0x0F;
    const std::string saved = file_text(out);
    EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.end()), want);
}

}  // namespace
