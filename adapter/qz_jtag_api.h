// The adapter worker: one thread object per job (search one port, module
// write, flash write, flash verify), reporting to a window. Its members are
// defined in four files, named at each group below.
#pragma once

#include <cstdint>
#include <string>

#include "adapter/ui_report.h"
#include "platform/memory_stream.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "serial/Win_serial_api.h"

constexpr std::int32_t JOB_NONE = 0;
constexpr std::int32_t JOB_SEARCH = 1;
constexpr std::int32_t JOB_MODULE_WRITE = 2;
constexpr std::int32_t JOB_FLASH_WRITE = 3;
constexpr std::int32_t JOB_FLASH_VERIFY = 4;

// Results of the adapter link: the prompt codes, and what stands for no
// prompt, a failure and no answer.
constexpr int PROMPT_NONE = 0;
constexpr int PROMPT_LOADER = 1;  // "!DOVIVA>"
constexpr int PROMPT_MODULE = 2;  // "!VOZUZIZE>"
constexpr int LINK_FAILED = -1;     // a serial call failed or the stop request was raised
constexpr int LINK_NO_ANSWER = -2;  // no attempt of an exchange was answered in time

// qz_jtag_api.cpp: the log sink and the block count.

// Sink of the worker's serial_port: sends the text as a status report.
std::int32_t serial_log_callback(serial_port* port, const char* text);

// Blocks of block_size bytes that hold size_bytes, the last one possibly
// short: size / block_size rounded up. block_size must be above 0.
std::int32_t block_count_of(std::int64_t size_bytes, std::int32_t block_size);

class c_qz_jtag_api : public platform::TThread {
public:
    static constexpr int PORT_NAME_SIZE = 128;
    static constexpr int PROMPT_BUF_SIZE = 128;
    static constexpr int REPLY_BUF_SIZE = 8192;
    static constexpr int TOKEN_SLOTS = 16;
    static constexpr int BLOCK_BUF_SIZE = 1024;

    // qz_jtag_api.cpp: life, settings, report senders and the thread body.
    explicit c_qz_jtag_api(bool create_suspended);
    ~c_qz_jtag_api() override;

    // Settings: GUI thread, before Resume.
    void set_window(platform::window_handle handle);
    void set_debug(std::int32_t value);
    // A name of more than 127 characters is refused: the name stays empty.
    void set_port_name(const char* name);
    void set_retry_count(std::int32_t value);
    void set_image(const platform::memory_stream* stream);
    void set_job_search();
    void set_job_module_write();
    void set_job_flash_write();
    void set_job_flash_verify();

    // Report senders (worker thread), through encode_ui_text and
    // encode_ui_value: a text over 1015 bytes is cut to at most 1015, never
    // inside a UTF-8 character.
    void send_status(std::string text);
    void send_log(std::string text);
    void send_flash_model(std::string text);
    void send_flash_info(std::string text);
    void send_progress(std::int32_t value);
    void send_progress_max(std::int32_t value);
    void send_ui_message();

    // qz_link.cpp: the adapter link (worker thread).
    //
    // send_command: sends ':' text CR up to retry_count times, each attempt
    // waiting up to timeout_ms for its answer: a prompt when prompt_only is
    // set, else a reply line and a prompt, both begun after the frame. Each
    // attempt that runs out logs "serial ack time over". Returns 0 or more
    // on an answer: the prompt code when the prompt came last, PROMPT_NONE
    // when the reply line ended after it. LINK_FAILED: a serial call failed
    // or the stop request was raised (tested after every serial call), or,
    // with nothing sent, a length outside 0..8190 or a null text with a
    // length. LINK_NO_ANSWER: retry_count is not above 0, or no attempt was
    // answered.
    int send_command(const char* text, int length, std::uint32_t timeout_ms,
                     int prompt_only);
    // Cuts reply_buf at its first `max` blanks (at most 15): tokens[0] is the
    // command word, tokens[1..token_count] follow; every other slot is null.
    void split_reply(int max);
    // Up to three tries of purge, CR, a 100 ms pause and a look at what came
    // back. Returns the prompt code found, PROMPT_NONE when no try brought
    // one, LINK_FAILED when the write or the queue count failed.
    int wake_adapter();
    // Byte-fed: PROMPT_LOADER or PROMPT_MODULE for the byte that ends
    // "!DOVIVA>" or "!VOZUZIZE>", else PROMPT_NONE.
    int parse_prompt(std::uint8_t byte);
    // Byte-fed: 1 for the CR that ends a line begun with '%' (the line is
    // then in reply_buf, NUL-terminated, without the '%'), else 0.
    int parse_reply(std::uint8_t byte);
    void dump_rx(const std::uint8_t* bytes, int count);

    // qz_commands.cpp: the command set (worker thread). Each returns 0 or
    // more when done: cmd_bw the exchange's result, cmd_br the bytes its reply
    // supplied, the others 0. LINK_FAILED also for a reply that fails its
    // check and for a cmd_bw length outside 0..BW_MAX_BYTES; otherwise the
    // exchange's negative result.
    std::int32_t cmd_rst();
    std::int32_t cmd_gm();
    std::int32_t cmd_model();
    std::int32_t cmd_func();
    std::int32_t cmd_bypass();
    std::int32_t cmd_detect();
    std::int32_t cmd_flash_ctrl_info();
    std::int32_t cmd_bw(const std::uint8_t* data, std::int32_t offset, std::int32_t length);
    std::int32_t cmd_erase(std::int32_t address);
    std::int32_t cmd_program(std::int32_t address);
    std::int32_t cmd_read(std::int32_t address);
    // The number of bytes the reply supplied (0..length), or the exchange's
    // negative result.
    std::int32_t cmd_br(std::uint8_t* buffer, std::int32_t offset, std::int32_t length);

    // qz_jobs.cpp: the four jobs and the verify's mismatch lines.
    void job_search();
    void job_module_write();
    void job_flash_write();
    void job_flash_verify();
    void dump_mismatch(std::uint32_t address, const std::uint8_t* flash,
                       std::int32_t count, const std::uint8_t* image);
    void dump_verify_line(char tag, std::uint32_t address, std::int32_t count,
                          const std::uint8_t* bytes);

    // Fields. The windows write block_size, block_count and page_size
    // directly before the start and read the results in the completion
    // handler; tests read the rest.
    serial_port* port = nullptr;
    platform::window_handle window = 0;
    alignas(4) std::uint8_t msg[UI_MESSAGE_SIZE] = {};
    std::int32_t job = JOB_NONE;
    std::int32_t debug = 0;
    std::int32_t retry_count = 0;
    char prompt_buf[PROMPT_BUF_SIZE] = {};
    std::int32_t prompt_len = 0;
    std::int32_t prompt_on = 0;
    char reply_buf[REPLY_BUF_SIZE] = {};
    std::int32_t reply_len = 0;
    std::int32_t reply_on = 0;
    std::int32_t token_count = 0;
    char* tokens[TOKEN_SLOTS] = {};
    std::int32_t user_stopped = 0;
    std::int32_t found = 0;
    char port_name[PORT_NAME_SIZE] = {};
    std::string device_name;
    std::string func_name;
    const platform::memory_stream* image = nullptr;
    std::int32_t erase_count = 0;
    std::int32_t block_index = 0;
    std::int32_t block_count = 0;
    std::int32_t offset = 0;
    std::int32_t page_size = 0;
    std::int32_t erase_size = 0;
    // The flash's total size in K bytes, as the last FLASH_CTRL_INFO that
    // passed its check gave it; the flash jobs write no image beyond it.
    std::int32_t flash_size_kb = 0;
    std::int32_t block_size = 0;
    std::uint8_t block_buf[BLOCK_BUF_SIZE] = {};

protected:
    void Execute() override;  // qz_jtag_api.cpp
};
