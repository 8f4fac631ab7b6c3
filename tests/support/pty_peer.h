// A scripted adapter stand-in on the master side of a pseudo-terminal: it
// collects the frames the host writes (each up to its CR) and answers frame
// N with entry N of its script; frames past the script get silence.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/pty_open.h"

namespace test_support {

struct peer_answer {
    std::vector<std::string> chunks;  // written in order; none: silence
    int gap_ms = 0;                   // pause before each chunk after the first
    bool hang_up = false;             // close the master after the chunks
};

class pty_peer {
public:
    explicit pty_peer(std::vector<peer_answer> script = {}) : script_(std::move(script)) {
        pty_options options;
        options.raw = true;
        pty_ends ends;
        if (!open_pty(ends, options)) return;
        master_ = ends.master;
        // Held open so the master never sees a hang-up when the host closes.
        slave_ = ends.slave;
        slave_path_ = ends.slave_path;
        thread_ = std::thread([this] { serve(); });
    }

    ~pty_peer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }

    pty_peer(const pty_peer&) = delete;
    pty_peer& operator=(const pty_peer&) = delete;

    bool ok() const { return thread_.joinable(); }
    const std::string& slave_path() const { return slave_path_; }

    // Every frame received so far, each with its CR.
    std::vector<std::string> frames() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

    bool wait_frames(std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
    }

private:
    void serve() {
        std::string pending;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            char buf[4096];
            const ssize_t got = ::read(master_, buf, sizeof buf);
            if (got <= 0) continue;
            for (ssize_t i = 0; i < got; ++i) {
                pending += buf[i];
                if (buf[i] != '\r') continue;
                std::size_t index = 0;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    frames_.push_back(pending);
                    index = frames_.size() - 1;
                }
                cv_.notify_all();
                pending.clear();
                if (index < script_.size() && !answer(script_[index])) return;
            }
        }
    }

    // false once the master is closed.
    bool answer(const peer_answer& a) {
        for (std::size_t c = 0; c < a.chunks.size(); ++c) {
            if (c > 0 && a.gap_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(a.gap_ms));
            write_all(a.chunks[c]);
        }
        if (!a.hang_up) return true;
        ::close(master_);
        master_ = -1;
        return false;
    }

    void write_all(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size() && !stop_) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 5);
        }
    }

    std::vector<peer_answer> script_;
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> frames_;
    std::thread thread_;
};

}  // namespace test_support
