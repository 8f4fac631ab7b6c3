// The simulated adapter: serves the adapter's side of the protocol on the
// master of a pseudo-terminal, with a flash model, a frame trace and faults.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct sim_config {
    int state = 1;  // 1: loader ("DOVIVA"), 2: module ("VOZUZIZE")
    std::string model = "VO-DIZI-DED";
    std::string func = "JTAG FLASH WRITER";
    std::string flash_type = "SPI";
    std::string product_id = "0xEF";
    std::string device_id = "0x4016";
    std::string flash_model = "SIM25Q32 4MB";
    std::int32_t flash_size = 4 * 1024 * 1024;  // bytes; total size reported in K
    std::int32_t page_size = 256;
    std::int32_t erase_size = 4096;
    // Module memory: in module state ERASE, PROGRAM and READ act on it, with
    // pages of 256 bytes and no AND rule, and FLASH_CTRL_INFO reports it.
    std::int32_t module_size = 256 * 1024;

    // Pacing: 0 = as fast as the pty goes; else both directions move no
    // faster than 10 bits per byte at this baud rate: a frame is taken when
    // its last byte would have arrived, and answers leave at that rate.
    int baud = 0;

    // Faults. drop_every and hangup_after count command frames from start,
    // or from the set_config that changed their value.
    bool silent = false;             // never sends anything
    bool no_prompt = false;          // ignores the wake-up CR
    int drop_every = 0;              // ignore every Nth command frame (1-based count)
    std::string fail_command;        // this command (first word) answers "%<cmd> FAIL"
    std::string noise;               // bytes sent between answers (before each answer)
    std::int32_t odd_page_size = 0;  // reported page size when non-zero (e.g. 100)
    int hangup_after = 0;            // answer N command frames, hang up at the next
    bool prompt_first = false;       // prompt before the reply line
    int slow_ms = 0;                 // delay before every answer
    // Delay before the answer to a command, by its first word (e.g. "ERASE"),
    // on top of slow_ms; the wake-up and other commands are not delayed.
    std::map<std::string, int> command_delay_ms;
    std::string bypass_reply;        // replaces "OK" of BYPASS when non-empty

    // false: frames are not kept (long runs whose trace nobody reads).
    bool keep_trace = true;
};

class adapter_sim {
public:
    explicit adapter_sim(sim_config config = {});
    ~adapter_sim();  // stops

    adapter_sim(const adapter_sim&) = delete;
    adapter_sim& operator=(const adapter_sim&) = delete;

    // Opens the pseudo-terminal and starts serving on a thread of its own.
    bool start();
    void stop();
    // True from start until stop or a hang-up ends the serving thread.
    bool serving() const;
    // The slave's path, the name the program opens (empty before start).
    std::string slave_path() const;

    // Every frame received, in order: a command's text without ':' and CR,
    // or "" for a lone wake-up CR.
    std::vector<std::string> trace() const;
    void clear_trace();
    // The trace so far, emptied in the same step (nothing is lost between).
    std::vector<std::string> take_trace();

    std::vector<std::uint8_t> flash() const;
    void set_flash(const std::vector<std::uint8_t>& bytes);  // from address 0
    std::vector<std::uint8_t> module_memory() const;

    // Bytes the two sides exchanged since the last start (for the wire-time figure).
    std::uint64_t bytes_received() const;
    std::uint64_t bytes_sent() const;

    // Replaces the configuration while serving (faults switched on later).
    void set_config(const sim_config& config);
    sim_config config() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace sim
