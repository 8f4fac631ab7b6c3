// Engine benchmark: flash write and verify against the simulated adapter on
// a pseudo-terminal, paced at 115200 baud and unpaced, one exchange against
// the bare round trip under it, and the peak memory of a large unpaced write
// measured in a child process of its own. Each figure is printed as soon as
// it is measured.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "bench/support/verify_images.h"
#include "platform/gui_dispatch.h"
#include "platform/memory_stream.h"
#include "platform/window.h"
#include "tests/support/pty_open.h"
#include "tools/adapter_sim.h"

extern char** environ;

namespace {

constexpr int PACED_BAUD = 115200;
constexpr double BITS_PER_BYTE = 10.0;
constexpr std::int32_t BLOCK_SIZE = 32;
constexpr std::int32_t RETRY_COUNT = 3;
constexpr double MIB = 1024.0 * 1024.0;
constexpr double GOAL_PACED_RATIO = 1.05;
constexpr double GOAL_EXCHANGE_OVER_ROUND_TRIP = 1.2;
constexpr double GOAL_EXCHANGES_PER_S = 20000.0;
constexpr double GOAL_RSS_OVER_IMAGE_MIB = 40.0;
constexpr auto JOB_TIMEOUT = std::chrono::minutes(10);
constexpr const char* PEAK_CHILD_FLAG = "--peak-child";
// The peak-memory write moves the image in the largest blocks the engine
// takes, into pages that hold four of them: the image and the engine's
// buffers set the peak, not the number of exchanges, and 32 times fewer of
// them keep that part short.
constexpr std::int32_t PEAK_BLOCK_SIZE = c_qz_jtag_api::BLOCK_BUF_SIZE;
constexpr std::int32_t PEAK_PAGE_SIZE = 4 * PEAK_BLOCK_SIZE;
// The floor and the exchange alternate in this many rounds, so that a change
// in the machine's load falls on both.
constexpr int FLOOR_ROUNDS = 10;
// The wake-up sleeps this long after its CR before it looks for the prompt.
constexpr double WAKE_PAUSE_S = 0.1;
// About one paced BW exchange: how long the GUI thread sleeps between reports.
constexpr int PACED_IDLE_MS = 8;

struct image_sizes {
    std::size_t paced;
    std::size_t unpaced;
    std::size_t peak;
    int context_count;
};
constexpr image_sizes FULL_SIZES{64 * 1024, 1024 * 1024, 8 * 1024 * 1024, 20000};
constexpr image_sizes SMOKE_SIZES{4 * 1024, 64 * 1024, 256 * 1024, 1000};

struct job_outcome {
    bool completed = false;
    double seconds = 0;
    std::string last_status;
    std::int64_t mismatch_lines = 0;
    std::uint64_t wire_bytes = 0;
    std::size_t exchanges = 0;
};

// Runs one job to its end, the calling thread acting as the GUI thread.
// Reports are only counted, so a long job keeps no list of them.
job_outcome run_job(const std::string& port_name, const platform::memory_stream& image, std::int32_t job,
                    std::int32_t block_size = BLOCK_SIZE) {
    platform::queue_dispatcher gui;
    platform::install_gui_dispatcher(&gui);
    job_outcome out;
    const platform::window_handle window = platform::register_window([&out](const platform::copy_data_struct& d) {
        ui_message m{};
        std::memcpy(&m, d.lpData, d.cbData < sizeof m ? d.cbData : sizeof m);
        if (m.kind != UI_STATUS && m.kind != UI_LOG) return;
        const std::string text(reinterpret_cast<const char*>(m.payload));
        if (m.kind == UI_STATUS) out.last_status = text;
        if (m.kind == UI_LOG && text.rfind("F:", 0) == 0) ++out.mismatch_lines;
    });

    bool done = false;
    auto* worker = new c_qz_jtag_api(true);
    worker->OnTerminate = [&done](platform::TThread*) { done = true; };
    worker->FreeOnTerminate = true;
    worker->set_window(window);
    worker->set_port_name(port_name.c_str());
    worker->set_retry_count(RETRY_COUNT);
    worker->set_image(&image);
    worker->block_size = block_size;
    worker->block_count = block_count_of(image.size(), block_size);
    if (job == JOB_FLASH_VERIFY) {
        worker->set_job_flash_verify();
    } else {
        worker->set_job_flash_write();
    }

    const auto start = std::chrono::steady_clock::now();
    worker->Resume();
    out.completed = gui.pump_until([&done] { return done; }, JOB_TIMEOUT);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!out.completed) {
        // The worker still holds references into this frame: nothing to unwind safely.
        std::fprintf(stderr, "engine bench: job did not end within %lld s\n",
                     static_cast<long long>(std::chrono::seconds(JOB_TIMEOUT).count()));
        std::_Exit(2);
    }
    platform::unregister_window(window);
    platform::install_gui_dispatcher(nullptr);
    return out;
}

// One job against the simulator, with the bytes and command frames it cost.
job_outcome run_against(sim::adapter_sim& adapter, const platform::memory_stream& image, std::int32_t job) {
    adapter.clear_trace();
    const std::uint64_t before = adapter.bytes_received() + adapter.bytes_sent();
    job_outcome out = run_job(adapter.slave_path(), image, job);
    out.wire_bytes = adapter.bytes_received() + adapter.bytes_sent() - before;
    for (const std::string& frame : adapter.take_trace())
        if (!frame.empty()) ++out.exchanges;  // a lone CR is the wake-up
    return out;
}

bool flash_holds(const sim::adapter_sim& adapter, const std::vector<std::uint8_t>& bytes) {
    const std::vector<std::uint8_t> flash = adapter.flash();
    return flash.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), flash.begin());
}

bool check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "engine bench: %s\n", what);
    return ok;
}

bool job_ok(const job_outcome& r, std::int32_t job) {
    const char* end_text = job == JOB_FLASH_VERIFY ? "flash verify end" : "flash write end";
    if (r.last_status != end_text) {
        std::fprintf(stderr, "engine bench: job ended with \"%s\"\n", r.last_status.c_str());
        return false;
    }
    return check(r.mismatch_lines == 0, "verify logged differing bytes");
}

sim::sim_config bench_config(std::size_t image_size, int baud) {
    sim::sim_config c;
    c.baud = baud;
    if (image_size > static_cast<std::size_t>(c.flash_size)) c.flash_size = static_cast<std::int32_t>(image_size);
    return c;
}

double wire_seconds(std::uint64_t bytes) { return static_cast<double>(bytes) * BITS_PER_BYTE / PACED_BAUD; }

struct figures {
    double paced_write_ratio = 0;
    double paced_verify_ratio = 0;
    double unpaced_exchanges_per_s = 0;
    double unpaced_image_bytes_per_s = 0;
    double peak_rss_mb = 0;
    double round_trip_us = 0;
    double exchange_us = 0;
};

bool paced_runs(std::size_t size, figures& f) {
    std::printf("paced at %d baud, %zu-byte image\n", PACED_BAUD, size);
    sim::adapter_sim adapter(bench_config(size, PACED_BAUD));
    if (!check(adapter.start(), "simulator did not start")) return false;
    const std::vector<std::uint8_t> bytes = bench_support::image_a(size);
    platform::memory_stream image;
    image.assign(bytes.data(), bytes.size());
    const std::int32_t jobs[] = {JOB_FLASH_WRITE, JOB_FLASH_VERIFY};
    for (const std::int32_t job : jobs) {
        const job_outcome r = run_against(adapter, image, job);
        if (!job_ok(r, job)) return false;
        if (job == JOB_FLASH_WRITE && !check(flash_holds(adapter, bytes), "flash differs after the write"))
            return false;
        const double wire = wire_seconds(r.wire_bytes);
        const double ratio = r.seconds / wire;
        std::printf("  %-12s elapsed %8.3f s, wire %8.3f s (%llu bytes both ways), ratio %.4f (goal <= %.2f),"
                    " %.4f without the wake-up's %.1f s pause\n",
                    job == JOB_FLASH_WRITE ? "flash write" : "flash verify", r.seconds, wire,
                    static_cast<unsigned long long>(r.wire_bytes), ratio, GOAL_PACED_RATIO,
                    (r.seconds - WAKE_PAUSE_S) / wire, WAKE_PAUSE_S);
        (job == JOB_FLASH_WRITE ? f.paced_write_ratio : f.paced_verify_ratio) = ratio;
    }
    return true;
}

bool unpaced_runs(std::size_t size, figures& f) {
    std::printf("unpaced, %zu-byte image\n", size);
    sim::adapter_sim adapter(bench_config(size, 0));
    if (!check(adapter.start(), "simulator did not start")) return false;
    const std::vector<std::uint8_t> bytes = bench_support::image_a(size);
    platform::memory_stream image;
    image.assign(bytes.data(), bytes.size());
    const std::int32_t jobs[] = {JOB_FLASH_WRITE, JOB_FLASH_VERIFY};
    for (const std::int32_t job : jobs) {
        const job_outcome r = run_against(adapter, image, job);
        if (!job_ok(r, job)) return false;
        if (job == JOB_FLASH_WRITE && !check(flash_holds(adapter, bytes), "flash differs after the write"))
            return false;
        const double per_s = static_cast<double>(r.exchanges) / r.seconds;
        const double bytes_per_s = static_cast<double>(size) / r.seconds;
        std::printf("  %-12s %zu exchanges in %.3f s: %.0f exchanges/s (goal >= %.0f), %.0f image bytes/s\n",
                    job == JOB_FLASH_WRITE ? "flash write" : "flash verify", r.exchanges, r.seconds, per_s,
                    GOAL_EXCHANGES_PER_S, bytes_per_s);
        if (job == JOB_FLASH_WRITE) {
            f.unpaced_exchanges_per_s = per_s;
            f.unpaced_image_bytes_per_s = bytes_per_s;
        }
    }
    return true;
}

void print_rate(const char* name, int count, double seconds, const char* unit) {
    std::printf("  %-28s %6d in %7.3f s: %6.0f %s/s, %7.1f us each\n", name, count, seconds, count / seconds, unit,
                seconds / count * 1e6);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor under every exchange: a bare pseudo-terminal, a thread echoing
// on its master, a busy reader on its slave; no engine, no simulator.
bool pty_round_trips(int count) {
    test_support::pty_options options;
    options.master_non_blocking = false;
    options.slave_non_blocking = true;
    options.raw = true;
    test_support::pty_ends ends;
    if (!check(test_support::open_pty(ends, options), "no pseudo-terminal")) return false;
    const int master = ends.master;
    const int slave = ends.slave;
    static const char frame[] = ":BYPASS\r%BYPASS OK\r";
    constexpr int frame_bytes = sizeof frame - 1;
    std::atomic<bool> stop{false};
    std::thread echo([master, &stop] {
        char buf[256];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0 && write(master, buf, static_cast<std::size_t>(n)) != n) break;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        ok = write(slave, frame, frame_bytes) == frame_bytes;
        char buf[256];
        for (int got = 0; ok && got < frame_bytes;) {
            const ssize_t n = read(slave, buf, sizeof buf);
            if (n > 0) got += static_cast<int>(n);
            ok = n > 0 || errno == EAGAIN;
        }
    }
    const double seconds = seconds_since(start);
    stop = true;
    echo.join();
    test_support::close_pty(ends);
    if (!check(ok, "the pseudo-terminal failed")) return false;
    print_rate("pty round trip", count, seconds, "trips");
    return true;
}

// The floor under one exchange: its frame to the same simulator over the
// same open port, the host spinning on FIONREAD until the prompt's '>' has
// come; no purge, no parsing, no engine.
bool bare_round_trip(int fd) {
    static const char frame[] = ":BYPASS\r";
    constexpr auto frame_bytes = static_cast<ssize_t>(sizeof frame - 1);
    if (write(fd, frame, frame_bytes) != frame_bytes) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    char buf[256];
    for (;;) {
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) != 0) return false;
        if (waiting > 0) {
            const ssize_t n = read(fd, buf, std::min(sizeof buf, static_cast<std::size_t>(waiting)));
            if (n <= 0) return false;
            if (std::memchr(buf, '>', static_cast<std::size_t>(n)) != nullptr) return true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
    }
}

// One exchange through the engine's link, with no job and no report around
// it, against that floor.
bool exchange_against_round_trip(int count, figures& f) {
    sim::adapter_sim adapter(bench_config(0, 0));
    if (!check(adapter.start(), "simulator did not start")) return false;
    c_qz_jtag_api link(true);
    link.set_retry_count(RETRY_COUNT);
    if (!check(serial_open(link.port, adapter.slave_path().c_str()) > 0, "cannot open the simulator's port"))
        return false;
    if (!check(serial_setup(link.port, 115200, 8, 'n') == 0, "cannot set up the simulator's port")) return false;
    const int fd = static_cast<int>(link.port->handle);
    const int per_round = std::max(1, count / FLOOR_ROUNDS);
    double round_trip_seconds = 0;
    double exchange_seconds = 0;
    for (int round = 0; round < FLOOR_ROUNDS; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < per_round; ++i)
            if (!check(bare_round_trip(fd), "bare round trip failed")) return false;
        round_trip_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < per_round; ++i)
            if (!check(link.cmd_bypass() == 0, "BYPASS failed")) return false;
        exchange_seconds += seconds_since(start);
    }
    serial_close(link.port);
    const int total = per_round * FLOOR_ROUNDS;
    print_rate("bare round trip (FIONREAD)", total, round_trip_seconds, "trips");
    print_rate("exchange (BYPASS)", total, exchange_seconds, "exchanges");
    f.round_trip_us = round_trip_seconds / total * 1e6;
    f.exchange_us = exchange_seconds / total * 1e6;
    std::printf("  exchange / bare round trip %.3f (goal <= %.1f)\n", exchange_seconds / round_trip_seconds,
                GOAL_EXCHANGE_OVER_ROUND_TRIP);
    return true;
}

// Synchronous reports into a pumped GUI thread, back to back or each after
// the worker has been busy for idle_ms (the GUI thread then sleeps).
bool report_handoffs(int count, int idle_ms) {
    platform::queue_dispatcher gui;
    bool done = false;
    double handoff_seconds = 0;
    std::thread worker([&gui, &done, &handoff_seconds, count, idle_ms] {
        for (int i = 0; i < count; ++i) {
            if (idle_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
            const auto start = std::chrono::steady_clock::now();
            gui.run_sync([] {});
            handoff_seconds += seconds_since(start);
        }
        gui.run_sync([&done] { done = true; });
    });
    gui.pump_until([&done] { return done; }, JOB_TIMEOUT);
    worker.join();
    const std::string name = idle_ms > 0 ? "report after " + std::to_string(idle_ms) + " ms idle" : "report";
    print_rate(name.c_str(), count, handoff_seconds, "reports");
    return true;
}

// What bounds the job figures above.
bool context_runs(int count, figures& f) {
    std::printf("unpaced, what one block of a job costs\n");
    return pty_round_trips(count) && exchange_against_round_trip(count, f) && report_handoffs(count, 0) &&
           report_handoffs(count / 20, PACED_IDLE_MS);
}

// The child: one unpaced write of the image to the given port, nothing else,
// so its peak resident size is the engine's own.
int peak_child(const char* port_name, const char* size_text) {
    const std::size_t size = std::strtoull(size_text, nullptr, 10);
    platform::memory_stream image;
    image.assign(bench_support::image_a(size));
    const job_outcome r = run_job(port_name, image, JOB_FLASH_WRITE, PEAK_BLOCK_SIZE);
    return job_ok(r, JOB_FLASH_WRITE) ? 0 : 1;
}

bool peak_run(std::size_t size, figures& f) {
    std::printf("peak memory of an unpaced write, %zu-byte image in %d-byte blocks, in a child process\n", size,
                PEAK_BLOCK_SIZE);
    sim::sim_config config = bench_config(size, 0);
    config.keep_trace = false;
    config.page_size = PEAK_PAGE_SIZE;
    sim::adapter_sim adapter(config);
    if (!check(adapter.start(), "simulator did not start")) return false;
    const std::string port = adapter.slave_path();
    const std::string size_text = std::to_string(size);
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), const_cast<char*>(PEAK_CHILD_FLAG), const_cast<char*>(port.c_str()),
                    const_cast<char*>(size_text.c_str()), nullptr};
    pid_t pid = 0;
    if (!check(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0, "cannot start the child"))
        return false;
    int status = 0;
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    if (!check(wait4(pid, &status, 0, &usage) == pid, "lost the child")) return false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child's write failed")) return false;
    if (!check(flash_holds(adapter, bench_support::image_a(size)), "flash differs after the child's write"))
        return false;
    // ru_maxrss is in KiB on Linux.
    f.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::printf("  peak resident %.1f MiB in %.3f s (goal <= image %.1f MiB + %.0f MiB)\n", f.peak_rss_mb, seconds,
                static_cast<double>(size) / MIB, GOAL_RSS_OVER_IMAGE_MIB);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], PEAK_CHILD_FLAG) == 0) return peak_child(argv[2], argv[3]);
    // A run cut short still shows what it has measured.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            std::fprintf(stderr, "usage: %s [--smoke]\n", argv[0]);
            return 2;
        }
    }
    const image_sizes sizes = smoke ? SMOKE_SIZES : FULL_SIZES;
    if (smoke) std::printf("smoke run: small images, figures not comparable with a full run\n");
    figures f;
    if (!paced_runs(sizes.paced, f) || !unpaced_runs(sizes.unpaced, f) || !context_runs(sizes.context_count, f) ||
        !peak_run(sizes.peak, f))
        return 1;
    std::printf("paced_write_ratio=%.4f\n", f.paced_write_ratio);
    std::printf("paced_verify_ratio=%.4f\n", f.paced_verify_ratio);
    std::printf("unpaced_exchanges_per_s=%.0f\n", f.unpaced_exchanges_per_s);
    std::printf("unpaced_image_bytes_per_s=%.0f\n", f.unpaced_image_bytes_per_s);
    std::printf("bare_round_trip_us=%.1f\n", f.round_trip_us);
    std::printf("exchange_us=%.1f\n", f.exchange_us);
    std::printf("exchange_over_round_trip=%.3f\n", f.exchange_us / f.round_trip_us);
    std::printf("peak_rss_mb_8mib_write=%.1f\n", f.peak_rss_mb);
    return 0;
}
