// A simulated adapter on a pseudo-terminal plus a job harness: builds job
// workers for it, and tells whether the worker holds the port open.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "platform/memory_stream.h"
#include "tests/support/job_harness.h"
#include "tools/adapter_sim.h"

namespace rig_support {

inline std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed = 1) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed + (i >> 8)) & 0xFF);
    return bytes;
}

inline std::string start_text(const char* job) { return std::string(job) + " start" + std::string(29, '.'); }

inline std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Whether the descriptor names the device (resolved path); a pseudo-terminal
// whose master hung up shows as " (deleted)".
inline bool names_device(std::intptr_t fd, const std::string& device) {
    if (fd <= 0) return false;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return target == device || target == device + " (deleted)";
}

// Locks the tty at path in canonical mode: the kernel then keeps that mode
// whatever a set-up asks, and the port's set-up fails as on a driver that
// keeps quiet about what it cannot do. Needs CAP_SYS_ADMIN; false without.
inline bool lock_canonical(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    termios line{};
    bool ok = tcgetattr(fd, &line) == 0;
    line.c_lflag |= ICANON;
    ok = ok && tcsetattr(fd, TCSANOW, &line) == 0;
    termios lock{};
    lock.c_lflag = ICANON;
    ok = ok && ioctl(fd, TIOCSLCKTRMIOS, &lock) == 0;
    close(fd);
    return ok;
}

// Frames that are commands (wake-up CRs left out).
inline std::vector<std::string> commands(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    for (const std::string& f : trace)
        if (!f.empty()) out.push_back(f);
    return out;
}

// Commands whose text starts with the prefix.
inline std::vector<std::string> starting(const std::vector<std::string>& trace, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& f : trace)
        if (f.compare(0, prefix.size(), prefix) == 0) out.push_back(f);
    return out;
}

// A command cut after its first `words` blank-separated words.
inline std::string head(const std::string& frame, int words) {
    std::size_t pos = 0;
    for (int i = 0; i < words; ++i) {
        pos = frame.find(' ', pos);
        if (pos == std::string::npos) return frame;
        ++pos;
    }
    return frame.substr(0, pos - 1);
}

inline int count_of(const std::vector<std::string>& texts, const std::string& text) {
    int n = 0;
    for (const std::string& t : texts) n += t == text ? 1 : 0;
    return n;
}

struct sim_rig {
    explicit sim_rig(const sim::sim_config& config = {}) : sim(config) {
        started = sim.start();
        path = sim.slave_path();
        device = real_path(path);
        // The worker waits in its report while these run, so its record
        // can be read here.
        harness.on_report = [this](const test_support::report& r) {
            if (r.kind == UI_STATUS) {
                const std::intptr_t fd = current ? current->port->handle : 0;
                if (fd != 0) last_fd = fd;
                open_at_status.push_back(names_device(fd, device));
            }
            if (on_report) on_report(r);
        };
        harness.on_complete = [this](c_qz_jtag_api* w) {
            open_at_completion = w->port->handle != 0 || names_device(last_fd, device);
        };
    }

    // A suspended worker for the job, configured as its window would.
    c_qz_jtag_api* worker(std::int32_t job, const std::vector<std::uint8_t>& bytes = {}, int retry_count = 3) {
        image.assign(bytes);
        c_qz_jtag_api* w = harness.make_worker(path, job == JOB_SEARCH ? 1 : retry_count);
        if (job != JOB_SEARCH) {
            w->set_image(&image);
            w->block_size = 32;
            w->block_count = block_count_of(static_cast<std::int64_t>(bytes.size()), 32);
        }
        switch (job) {
        case JOB_SEARCH: w->set_job_search(); break;
        case JOB_MODULE_WRITE:
            w->page_size = 256;
            w->set_job_module_write();
            break;
        case JOB_FLASH_WRITE: w->set_job_flash_write(); break;
        case JOB_FLASH_VERIFY: w->set_job_flash_verify(); break;
        default: break;
        }
        current = w;
        return w;
    }

    // Also waits until the worker has destroyed itself, so no worker of one
    // job outlives its rig.
    bool run(c_qz_jtag_api* w) {
        return harness.run(w);
    }

    // Resumes and pumps; poll runs in the GUI thread between pumps while the
    // worker is still alive, so it may raise the stop request.
    bool run_polling(c_qz_jtag_api* w, const std::function<void(c_qz_jtag_api*)>& poll,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
        harness.result = test_support::job_results{};
        w->Resume();
        return harness.gui.pump_until(
                   [&] {
                       if (harness.result.completed) return true;
                       poll(w);
                       return false;
                   },
                   timeout) &&
               harness.wait_gone(timeout);
    }

    // Stop request from a report handler; only while the worker runs.
    void stop_current() {
        if (current != nullptr && !harness.result.completed) current->Terminate();
    }

    sim::adapter_sim sim;
    test_support::job_harness harness;
    platform::memory_stream image;
    std::string path;
    std::string device;
    bool started = false;
    std::intptr_t last_fd = 0;
    std::vector<bool> open_at_status;  // port open while each status was handled
    bool open_at_completion = true;
    c_qz_jtag_api* current = nullptr;
    std::function<void(const test_support::report&)> on_report;
};

}  // namespace rig_support
