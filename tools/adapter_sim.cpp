// The simulated adapter: pty, serving thread, command table, memories, pacing, faults.
#include "tools/adapter_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace sim {

namespace {

constexpr char cr = '\r';
constexpr std::size_t read_chunk_bytes = 64 * 1024;
// Longer than any frame the program sends; a runaway frame is dropped.
constexpr std::size_t max_frame_bytes = 64 * 1024;
// In state 2 this replaces the configured page size, for the page buffer and for address checks
// alike.
constexpr std::int32_t module_page_bytes = 256;
// Upper limit for a configured page, 1 MiB, which also bounds the page buffer.
constexpr std::int32_t max_page_bytes = 1 << 20;
// Paced output leaves in pieces of about this much wire time.
constexpr std::int64_t pace_piece_ns = 2'000'000;
// A sleep wakes late by a few hundred microseconds on a busy machine, which
// paced exchanges would pay every time: the last stretch of a wait spins.
constexpr std::int64_t spin_ns = 1'000'000;

// The monotonic clock keeps the pacing right when the system time is changed.
std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Raw mode passes each byte unchanged. CLOCAL ignores modem lines, CREAD enables input, and VMIN 1
// with VTIME 0 lets a blocking read return at the first byte.
bool make_raw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Keeps our descriptors off 0..2: stray output to a closed standard stream
// must never land on the line.
int off_std(int fd) {
    // A failed open, -1, passes through too, so callers need only one check.
    if (fd < 0 || fd > 2) return fd;
    // Takes the lowest free descriptor from 3 up. The old one is closed even if this fails, so the
    // result is then -1 and nothing leaks.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// Resetting to -1 makes a second call do nothing, which close_all needs after a hang-up or a
// half-finished open.
void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "0x" and 1 to 8 hex digits, or decimal digits; the whole token, 32 bits.
bool parse_number(const std::string& text, std::uint32_t& value) {
    // Sixty-four bits hold any ten decimal digits, so the range check can come after the loop:
    // 4294967295 passes and 4294967296 is refused. `value` is written only on success.
    std::uint64_t v = 0;
    // A bare "0x" is too short for this branch and fails at the 'x' in the decimal one.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text.size() > 10) return false;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const int d = hex_value(text[i]);
            if (d < 0) return false;
            v = v * 16 + static_cast<std::uint64_t>(d);
        }
    } else {
        if (text.empty() || text.size() > 10) return false;
        for (char c : text) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Adds two upper-case digits per byte after what is already there; 0x3C becomes "3C".
void append_hex(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    const std::size_t at = out.size();
    out.resize(at + count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out[at + 2 * i] = digits[bytes[i] >> 4];
        out[at + 2 * i + 1] = digits[bytes[i] & 0x0F];
    }
}

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Single blanks separate the words; two in a row give an empty word.
std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t from = 0;
    // "A  B" gives "A", an empty word and "B". Empty text gives one empty word, so a command
    // ending in a blank has one argument, which no number parser accepts.
    for (;;) {
        const std::size_t blank = text.find(' ', from);
        if (blank == std::string::npos) {
            words.push_back(text.substr(from));
            return words;
        }
        words.push_back(text.substr(from, blank - from));
        from = blank + 1;
    }
}

// Brings settings into the range the rest relies on. Page and erase sizes are divisors and must be
// at least 1, memory sizes become vector lengths, and 0 turns baud pacing and the counted or timed
// faults off.
sim_config sane(sim_config c) {
    c.flash_size = std::max<std::int32_t>(c.flash_size, 0);
    c.module_size = std::max<std::int32_t>(c.module_size, 0);
    c.page_size = std::clamp<std::int32_t>(c.page_size, 1, max_page_bytes);
    c.erase_size = std::max<std::int32_t>(c.erase_size, 1);
    c.baud = std::max(c.baud, 0);
    c.drop_every = std::max(c.drop_every, 0);
    c.hangup_after = std::max(c.hangup_after, 0);
    c.slow_ms = std::max(c.slow_ms, 0);
    for (auto& delay : c.command_delay_ms) delay.second = std::max(delay.second, 0);
    return c;
}

}  // namespace

// State and behaviour of the adapter. Bytes go from serve to take, which splits them into wakes
// and frames; on_wake and on_frame build answers, execute runs the command, and emit sends or
// collects the result. Callers change `cfg` under the mutex, while the serving thread works from
// its own copy `cur`, so it needs the lock only for refreshing, tracing and the memories.
struct adapter_sim::impl {
    // Guarded by mu: everything the serving thread and the callers share.
    mutable std::mutex mu;
    sim_config cfg;
    std::vector<std::string> frames;
    std::vector<std::uint8_t> flash;
    std::vector<std::uint8_t> module;
    std::string slave_name;
    // Starts above cur_generation, so the first refresh always copies the settings.
    std::uint64_t cfg_generation = 1;

    // The flags and byte counters are atomic so that callers can read them without the mutex.
    std::atomic<bool> serving{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> rx_bytes{0};
    std::atomic<std::uint64_t> tx_bytes{0};

    // Owned by the serving thread while it runs, by start/stop otherwise.
    int master = -1;
    // Our own open slave end; the program opens the same path separately.
    int kept_slave = -1;
    // The two ends of a pipe. One byte written by stop wakes the serving thread from any poll,
    // since each of them watches this end.
    int stop_read = -1;
    int stop_write = -1;
    std::thread thread;

    // Serving thread only.
    sim_config cur;
    std::uint64_t cur_generation = 0;
    // The one page that BW fills, PROGRAM writes to memory, READ loads and BR returns.
    std::vector<std::uint8_t> page_buf;
    bool in_frame = false;
    std::string frame;
    std::uint64_t drop_count = 0;
    std::uint64_t hangup_count = 0;
    // Answers without pacing or delay collect here and leave together.
    std::string out;
    // Simulated wire time: when the last received byte was complete. The clock below does the same
    // for sent bytes.
    std::int64_t rx_clock_ns = 0;
    std::int64_t tx_clock_ns = 0;

    // Both memories start as 0xFF, the erased state.
    explicit impl(const sim_config& c) : cfg(sane(c)) {
        flash.assign(static_cast<std::size_t>(cfg.flash_size), 0xFF);
        module.assign(static_cast<std::size_t>(cfg.module_size), 0xFF);
    }

    bool module_state() const { return cur.state == 2; }
    std::int32_t page_bytes() const { return module_state() ? module_page_bytes : cur.page_size; }
    std::string prompt() const { return module_state() ? "!VOZUZIZE>" : "!DOVIVA>"; }
    // Ten bits per byte: start, eight data and stop. At 115200 baud that is 86805 ns. Zero means
    // no pacing, so nobody may divide by it unchecked.
    std::int64_t byte_ns() const { return cur.baud > 0 ? 10'000'000'000LL / cur.baud : 0; }

    void refresh_config() {
        {
            std::lock_guard<std::mutex> lock(mu);
            if (cfg_generation == cur_generation) return;
            // Each counter restarts only when its own setting changes; changing any other option
            // does not shift which frame is dropped or hung up on.
            if (cfg.drop_every != cur.drop_every) drop_count = 0;
            if (cfg.hangup_after != cur.hangup_after) hangup_count = 0;
            cur = cfg;
            cur_generation = cfg_generation;
        }
        // Done outside the lock because callers never touch this buffer. Its contents are kept and
        // added bytes are 0xFF. A change of state or page size takes effect here.
        page_buf.resize(static_cast<std::size_t>(page_bytes()), 0xFF);
    }

    // Relaxed order is enough: the flag only asks the thread to leave and hands over no data.
    bool stop_asked() const { return stopping.load(std::memory_order_relaxed); }

    // Sleeps until the monotonic deadline, spinning the last stretch when
    // asked to; false when stop was asked.
    bool sleep_until(std::int64_t deadline_ns, bool spin = false) const {
        const std::int64_t spin_part_ns = spin ? spin_ns : 0;
        for (;;) {
            std::int64_t left = deadline_ns - now_ns();
            if (left <= 0) return true;
            if (left <= spin_part_ns) {
                // The spin does not poll the pipe, so a stop is noticed here through the flag.
                if (stop_asked()) return false;
                continue;
            }
            // With 5 ms left and spinning allowed, the poll lasts 4 ms and the loop spins the
            // rest. An interrupted poll simply computes the remaining time again.
            left -= spin_part_ns;
            timespec ts{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
            pollfd p{stop_read, POLLIN, 0};
            // The stop pipe is the only descriptor watched, so any event on it means a stop and a
            // timeout means the time is up.
            const int r = ppoll(&p, 1, &ts, nullptr);
            if (r > 0) return false;
            if (r < 0 && errno != EINTR) return false;
        }
    }

    // One write when the pty takes it all; waits for room otherwise.
    bool write_all(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(master, data, size);
            if (n > 0) {
                // Counted per accepted part, so bytes_sent is right even if the rest never leaves.
                tx_bytes += static_cast<std::uint64_t>(n);
                data += n;
                size -= static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // The master does not block, so EAGAIN only means that the buffer is full; other
            // errors end the serving.
            if (n < 0 && errno != EAGAIN) return false;
            // The wait has no time limit. Without the stop pipe in it, stop would hang in its join
            // whenever the program does not read.
            pollfd p[2] = {{master, POLLOUT, 0}, {stop_read, POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR) return false;
            if (p[1].revents != 0) return false;
            if ((p[0].revents & (POLLERR | POLLNVAL)) != 0) return false;
        }
        return true;
    }

    bool flush_out() {
        if (out.empty()) return true;
        const bool ok = write_all(out.data(), out.size());
        // Emptied on failure too, as a failed flush ends the serving anyway.
        out.clear();
        return ok;
    }

    // Each piece leaves when its last byte would have gone out on the wire.
    // Only the last one waits exactly: the running schedule absorbs a late
    // wake-up of the others.
    bool send_paced(const std::string& bytes, std::int64_t ready_ns) {
        const std::int64_t per_byte = byte_ns();
        // At 115200 baud a piece is 2000000 / 86805 = 23 bytes. At 300 baud one byte takes longer
        // than a piece, so the minimum of 1 keeps the loop moving.
        const std::size_t piece = static_cast<std::size_t>(std::max<std::int64_t>(1, pace_piece_ns / per_byte));
        // An answer starts no sooner than the previous output has ended, the request has arrived
        // and the present moment has come.
        tx_clock_ns = std::max({tx_clock_ns, ready_ns, now_ns()});
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            // The schedule advances by wire time and not by the measured time, so late wake-ups do
            // not add up.
            tx_clock_ns += static_cast<std::int64_t>(n) * per_byte;
            if (!sleep_until(tx_clock_ns, at + n == bytes.size())) return false;
            if (!write_all(bytes.data() + at, n)) return false;
        }
        return true;
    }

    // ready_ns: when the frame that this answers was complete on the wire;
    // delay_ms: how much later than that the answer starts.
    bool emit(const std::string& bytes, std::int64_t ready_ns, std::int64_t delay_ms) {
        // Several commands in one read are then answered by one write, when take flushes.
        if (cur.baud == 0 && delay_ms == 0) {
            out += bytes;
            return true;
        }
        // Collected answers were produced earlier and must leave before this one.
        if (!flush_out()) return false;
        if (delay_ms > 0) {
            // Counted from now if the frame was complete on the wire before that.
            const std::int64_t from = std::max(ready_ns, now_ns());
            if (!sleep_until(from + delay_ms * 1'000'000)) return false;
        }
        if (cur.baud > 0) return send_paced(bytes, ready_ns);
        return write_all(bytes.data(), bytes.size());
    }

    void record(const std::string& text) {
        // Without a trace nothing is stored and the lock is not taken.
        if (!cur.keep_trace) return;
        std::lock_guard<std::mutex> lock(mu);
        frames.push_back(text);
    }

    bool on_wake(std::int64_t ready_ns) {
        // A wake shows up in the trace as an empty string, and is recorded even when no prompt
        // follows.
        record(std::string());
        if (cur.silent || cur.no_prompt) return true;
        // A wake is delayed only by the general setting; the per-command delays need a name.
        return emit(cur.noise + prompt(), ready_ns, cur.slow_ms);
    }

    std::int64_t delay_of(const std::string& name) const {
        const auto found = cur.command_delay_ms.find(name);
        // Both delays add up, in 64 bits so that two large settings cannot overflow an int.
        return std::int64_t{cur.slow_ms} + (found == cur.command_delay_ms.end() ? 0 : found->second);
    }

    // false: stop serving (stop asked, line gone, or hung up on purpose).
    bool on_frame(const std::string& text, std::int64_t ready_ns) {
        // Recording and counting come before every fault, so the trace also shows the frames that
        // got no answer.
        record(text);
        ++drop_count;
        ++hangup_count;
        // With a setting of 3, frames one to three pass this check and the fourth hangs up.
        if (cur.hangup_after > 0 && hangup_count > static_cast<std::uint64_t>(cur.hangup_after)) {
            // Answers to earlier frames of the same read are still collected and would be lost
            // with the line.
            flush_out();
            hang_up();
            return false;
        }
        // With a setting of 3, frames 3, 6 and 9 go unanswered. They are not executed either, so
        // memory stays as it was, and so it is for a silent adapter.
        if (cur.drop_every > 0 && drop_count % static_cast<std::uint64_t>(cur.drop_every) == 0) return true;
        if (cur.silent) return true;

        bool has_reply = true;
        // Without a blank the search gives npos and the whole text is the name.
        const std::string name = text.substr(0, text.find(' '));
        const std::string words = execute(text, has_reply);
        std::string answer = cur.noise;
        if (!has_reply) {
            answer += prompt();
        } else if (cur.prompt_first) {
            answer += prompt() + "%" + words + "\r\n";
        } else {
            // An erase, for example, is answered by "%ERASE OK", CR, LF and the prompt, with any
            // configured noise in front.
            answer += "%" + words + "\r\n" + prompt();
        }
        return emit(answer, ready_ns, delay_of(name));
    }

    // Refers straight into the shared memories, so the caller must hold the mutex for as long as
    // it uses the result.
    std::vector<std::uint8_t>& memory() { return module_state() ? module : flash; }

    // The reply's words without '%'; has_reply false for a prompt-only answer.
    std::string execute(const std::string& text, bool& has_reply) {
        const std::size_t blank = text.find(' ');
        const std::string name = text.substr(0, blank);
        const std::vector<std::string> args =
            blank == std::string::npos ? std::vector<std::string>{} : split_words(text.substr(blank + 1));
        const std::string fail = name + " FAIL";

        // Tested before any command runs, so a forced failure changes neither the memory nor the
        // page buffer.
        if (!cur.fail_command.empty() && name == cur.fail_command) return fail;
        if (name == "RST" || name == "GM") {
            has_reply = false;
            return {};
        }
        if (name == "MODEL") return "MODEL " + cur.model;
        if (name == "FUNC") return "FUNC " + cur.func;
        if (name == "BYPASS") return "BYPASS " + (cur.bypass_reply.empty() ? std::string("OK") : cur.bypass_reply);
        if (name == "DETECT")
            return "DETECT " + cur.flash_type + " " + cur.product_id + " " + cur.device_id + " " + cur.flash_model;
        if (name == "FLASH_CTRL_INFO") {
            const std::int32_t total = module_state() ? cur.module_size : cur.flash_size;
            // The odd size changes only what is reported; PROGRAM and READ keep using page_bytes.
            const std::int32_t page = cur.odd_page_size != 0 ? cur.odd_page_size : page_bytes();
            // The total is given in units of 1024 bytes, the page and erase sizes in bytes.
            return "FLASH_CTRL_INFO " + std::to_string(total / 1024) + " " + std::to_string(page) + " " +
                   std::to_string(cur.erase_size);
        }
        if (name == "ERASE") return erase(args) ? "ERASE OK" : fail;
        if (name == "BW") return block_write(args) ? "BW OK" : fail;
        if (name == "PROGRAM") return program(args) ? "PROGRAM OK" : fail;
        if (name == "READ") return read_page(args) ? "READ OK" : fail;
        if (name == "BR") {
            std::string reply = "BR ";
            // The words are added to `reply` as they are built; on failure the started text is
            // thrown away.
            return block_read(args, reply) ? reply : fail;
        }
        return "ERROR unknown";
    }

    static bool one_address(const std::vector<std::string>& args, std::uint32_t& address) {
        // A missing or extra argument fails the command just as a bad number does.
        return args.size() == 1 && parse_number(args[0], address);
    }

    bool erase(const std::vector<std::string>& args) {
        std::uint32_t address = 0;
        if (!one_address(args, address)) return false;
        std::lock_guard<std::mutex> lock(mu);
        std::vector<std::uint8_t>& mem = memory();
        const auto block = static_cast<std::uint32_t>(cur.erase_size);
        // The address must be the start of an erase block inside the memory; it is refused, not
        // rounded down.
        if (address % block != 0 || address >= mem.size()) return false;
        // The last block may be short. With 10000 bytes and blocks of 4096, erasing 8192 clears
        // 8192 to 9999.
        const std::size_t end = std::min<std::size_t>(mem.size(), std::size_t{address} + block);
        std::fill(mem.begin() + address, mem.begin() + static_cast<std::ptrdiff_t>(end), 0xFF);
        return true;
    }

    // The page at the address, clipped to the memory's end; false when the
    // address is not a page start inside it.
    bool page_span(const std::vector<std::uint8_t>& mem, std::uint32_t address, std::size_t& count) const {
        const auto page = static_cast<std::uint32_t>(page_bytes());
        if (address % page != 0 || address >= mem.size()) return false;
        // With 1000 bytes and pages of 256, address 768 gives 232. The count never exceeds the
        // page buffer, which is one page long.
        count = std::min<std::size_t>(page, mem.size() - address);
        return true;
    }

    bool program(const std::vector<std::string>& args) {
        std::uint32_t address = 0;
        if (!one_address(args, address)) return false;
        std::lock_guard<std::mutex> lock(mu);
        std::vector<std::uint8_t>& mem = memory();
        std::size_t count = 0;
        if (!page_span(mem, address, count)) return false;
        // NOR flash only clears bits; module memory takes the bytes as they are.
        const bool and_rule = !module_state();
        for (std::size_t i = 0; i < count; ++i) {
            std::uint8_t& cell = mem[address + i];
            // In flash a cell of 0xF0 programmed with 0x3C becomes 0x30, while an erased 0xFF
            // takes the byte unchanged. A page that was not erased first therefore ends up with
            // mixed data.
            cell = and_rule ? static_cast<std::uint8_t>(cell & page_buf[i]) : page_buf[i];
        }
        return true;
    }

    bool read_page(const std::vector<std::string>& args) {
        std::uint32_t address = 0;
        if (!one_address(args, address)) return false;
        std::lock_guard<std::mutex> lock(mu);
        const std::vector<std::uint8_t>& mem = memory();
        std::size_t count = 0;
        if (!page_span(mem, address, count)) return false;
        std::copy_n(mem.begin() + address, count, page_buf.begin());
        // After a short last page the rest reads as erased, and no bytes of an earlier page remain
        // to be returned by BR.
        std::fill(page_buf.begin() + static_cast<std::ptrdiff_t>(count), page_buf.end(), 0xFF);
        return true;
    }

    bool buffer_range(const std::string& offset_text, const std::string& length_text, std::uint32_t& offset,
                      std::uint32_t& length) const {
        // The sum comes after both numbers have parsed and is made in 64 bits, so a huge offset
        // cannot wrap into range. A length of 0 is accepted, even right at the end of the buffer.
        return parse_number(offset_text, offset) && parse_number(length_text, length) &&
               std::uint64_t{offset} + length <= page_buf.size();
    }

    bool block_write(const std::vector<std::string>& args) {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        if (args.size() != 3 || !buffer_range(args[0], args[1], offset, length)) return false;
        const std::string& hex = args[2];
        // Two digits per byte: a length of 16 needs exactly 32 characters.
        if (hex.size() != std::size_t{length} * 2) return false;
        // All digits are checked before the first byte is stored, so a refused BW leaves the
        // buffer untouched.
        for (char c : hex)
            if (hex_value(c) < 0) return false;
        for (std::uint32_t i = 0; i < length; ++i)
            page_buf[offset + i] = static_cast<std::uint8_t>(hex_value(hex[2 * i]) * 16 + hex_value(hex[2 * i + 1]));
        return true;
    }

    bool block_read(const std::vector<std::string>& args, std::string& reply) const {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        if (args.size() != 2 || !buffer_range(args[0], args[1], offset, length)) return false;
        // The offset is returned in hex even if it came in decimal: 16 gives "0x00000010", then a
        // blank and the data.
        reply += hex32(offset) + " ";
        append_hex(reply, page_buf.data() + offset, length);
        return true;
    }

    // Closing both ends leaves the program's descriptor hung up.
    void hang_up() {
        // The serving loop must not poll again after this, so on_frame returns false right behind
        // it. The old path stays readable until the next start.
        close_fd(master);
        close_fd(kept_slave);
    }

    // false: stop serving.
    bool take(const char* bytes, std::size_t count, std::int64_t read_ns) {
        // Settings are taken over once per read, so all frames of one chunk see the same ones.
        refresh_config();
        const std::int64_t per_byte = byte_ns();
        // After an idle time the clock jumps to the moment of reading; otherwise new bytes queue
        // behind those still on the simulated wire.
        if (per_byte > 0) rx_clock_ns = std::max(rx_clock_ns, read_ns);
        for (std::size_t i = 0; i < count; ++i) {
            const char b = bytes[i];
            // At 115200 baud the third byte counts as complete 260415 ns after the clock. An
            // answer is timed from the CR that ended its frame, not from the read.
            const std::int64_t arrived_ns = rx_clock_ns + static_cast<std::int64_t>(i + 1) * per_byte;
            if (in_frame) {
                if (b == cr) {
                    in_frame = false;
                    if (!on_frame(frame, arrived_ns)) return false;
                } else if (b == ':') {
                    // A new start mark discards what was gathered, so "AB:RST" inside a frame is
                    // executed as "RST".
                    frame.clear();
                } else if (frame.size() < max_frame_bytes) {
                    frame.push_back(b);
                } else {
                    // The rest of a runaway frame is ignored up to the next ':', and a CR on the
                    // way counts as a wake.
                    in_frame = false;
                    frame.clear();
                }
            } else if (b == ':') {
                // Outside a frame only ':' and CR have a meaning; other bytes are skipped.
                in_frame = true;
                frame.clear();
            } else if (b == cr) {
                if (!on_wake(arrived_ns)) return false;
            }
        }
        // Done once after the loop, because the arrival times above count from the clock at the
        // start of the chunk.
        rx_clock_ns += static_cast<std::int64_t>(count) * per_byte;
        return flush_out();
    }

    void serve() {
        std::vector<char> buf(read_chunk_bytes);
        for (;;) {
            pollfd p[2] = {{master, POLLIN, 0}, {stop_read, POLLIN, 0}};
            const int r = poll(p, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Looked at before the data, so a stop wins even while input keeps coming.
            if (p[1].revents != 0) break;
            if ((p[0].revents & (POLLERR | POLLNVAL)) != 0) break;
            // A hang-up event goes on to the read, which delivers what is left or fails and ends
            // the loop.
            if ((p[0].revents & (POLLIN | POLLHUP)) == 0) continue;
            const ssize_t n = ::read(master, buf.data(), buf.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            rx_bytes += static_cast<std::uint64_t>(n);
            if (!take(buf.data(), static_cast<std::size_t>(n), now_ns())) break;
        }
        // Tells start that the thread has ended by itself; it still has to be joined by stop.
        serving = false;
    }

    void close_all() {
        close_fd(master);
        close_fd(kept_slave);
        close_fd(stop_read);
        close_fd(stop_write);
    }

    bool open_pty() {
        // O_NOCTTY keeps the terminal from becoming the controlling one of this process.
        master = off_std(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        char name[128];
        if (ptsname_r(master, name, sizeof name) != 0) return false;
        // Held for our whole life: with no slave open the master reads EIO
        // and polls POLLHUP, so the program's closing of the port between
        // jobs would look like a hang-up.
        kept_slave = off_std(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
        if (kept_slave < 0) return false;
        // The line carries CRs: no echo and no CR/LF translation either way.
        if (!make_raw(kept_slave) || !make_raw(master)) return false;
        // Writes must not block in the kernel, where a stop could not reach them; write_all waits
        // in poll instead.
        if (fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) return false;
        int pipe_fds[2];
        if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        // Both ends go into their members before the check, so after a failure close_all finds
        // whichever one is open.
        stop_read = off_std(pipe_fds[0]);
        stop_write = off_std(pipe_fds[1]);
        if (stop_read < 0 || stop_write < 0) return false;
        // The path is published last, when everything behind it works.
        std::lock_guard<std::mutex> lock(mu);
        slave_name = name;
        return true;
    }
};

adapter_sim::adapter_sim(sim_config config) : impl_(std::make_unique<impl>(config)) {}

// The thread uses impl_ and must have ended before that is destroyed.
adapter_sim::~adapter_sim() { stop(); }

bool adapter_sim::start() {
    // Starting twice keeps the running line and its path.
    if (impl_->serving) return true;
    // After a hang-up: a new pseudo-terminal, with a new path.
    stop();
    // A failed step may leave some descriptors open, so all are closed, and the path of an earlier
    // run is cleared.
    if (!impl_->open_pty()) {
        impl_->close_all();
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->slave_name.clear();
        return false;
    }
    // Line state and counters start afresh, while the memories, the trace and the settings carry
    // over from the last run.
    impl_->rx_bytes = 0;
    impl_->tx_bytes = 0;
    impl_->in_frame = false;
    impl_->frame.clear();
    impl_->out.clear();
    impl_->cur_generation = 0;
    impl_->cur = sim_config{};
    impl_->drop_count = 0;
    impl_->hangup_count = 0;
    impl_->rx_clock_ns = 0;
    impl_->tx_clock_ns = 0;
    impl_->refresh_config();
    // Set before the thread exists. If it were set afterwards, it could overwrite the false of a
    // thread that had already ended.
    impl_->serving = true;
    impl_->stopping = false;
    impl_->thread = std::thread([this] { impl_->serve(); });
    return true;
}

void adapter_sim::stop() {
    // Also true for a thread that ended after a hang-up; it must be joined before start can assign
    // a new one.
    if (impl_->thread.joinable()) {
        // The flag comes first for the spinning wait, the byte then wakes any poll.
        impl_->stopping = true;
        const char byte = 1;
        while (::write(impl_->stop_write, &byte, 1) < 0 && errno == EINTR) {
        }
        // Descriptors are closed only after the join, because the thread uses them until it ends.
        impl_->thread.join();
    }
    impl_->serving = false;
    impl_->close_all();
}

// Turns false by itself when the line fails or hangs up, without a call to stop.
bool adapter_sim::serving() const { return impl_->serving; }

std::string adapter_sim::slave_path() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->slave_name;
}

std::vector<std::string> adapter_sim::trace() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->frames;
}

void adapter_sim::clear_trace() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->frames.clear();
}

std::vector<std::string> adapter_sim::take_trace() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Taking and clearing under one lock loses no frame that arrives in between, as trace followed
    // by clear_trace could.
    return std::exchange(impl_->frames, {});
}

std::vector<std::uint8_t> adapter_sim::flash() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->flash;
}

void adapter_sim::set_flash(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    std::vector<std::uint8_t>& mem = impl_->flash;
    // Extra bytes are cut off, and a shorter input leaves the rest of the flash as it is. The
    // bytes are stored directly, without the bit-clearing rule of PROGRAM.
    std::copy_n(bytes.begin(), std::min(bytes.size(), mem.size()), mem.begin());
}

std::vector<std::uint8_t> adapter_sim::module_memory() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->module;
}

std::uint64_t adapter_sim::bytes_received() const { return impl_->rx_bytes; }

std::uint64_t adapter_sim::bytes_sent() const { return impl_->tx_bytes; }

void adapter_sim::set_config(const sim_config& config) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->cfg = sane(config);
    // A resize keeps the contents, adds 0xFF when growing and cuts the end off when shrinking.
    impl_->flash.resize(static_cast<std::size_t>(impl_->cfg.flash_size), 0xFF);
    impl_->module.resize(static_cast<std::size_t>(impl_->cfg.module_size), 0xFF);
    // The serving thread sees the new number, and copies the settings, when the next bytes arrive.
    ++impl_->cfg_generation;
}

sim_config adapter_sim::config() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // The settings after clamping, which can differ from those passed in.
    return impl_->cfg;
}

}  // namespace sim
