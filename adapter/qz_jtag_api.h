// The adapter worker: one thread object per job (search one port, module
// write, flash write, flash verify), reporting to a window.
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

constexpr int PROMPT_LOADER = 1;  // "!DOVIVA>"
constexpr int PROMPT_MODULE = 2;  // "!VOZUZIZE>"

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

    // Report senders (worker thread). A text over 1015 bytes is cut to at
    // most 1015, never inside a UTF-8 character.
    void send_status(std::string text);
    void send_log(std::string text);
    void send_flash_model(std::string text);
    void send_flash_info(std::string text);
    void send_progress(std::int32_t value);
    void send_progress_max(std::int32_t value);
    void send_ui_message();

    // Adapter link. send_command: 0 or more, the prompt code of a success;
    // -1 stop request or serial error, and, with nothing sent, a length
    // outside 0..8190; -2 no attempt answered in time.
    int send_command(const char* text, int length, std::uint32_t timeout_ms,
                     int prompt_only);
    void split_reply(int max);
    int wake_adapter();
    int parse_prompt(std::uint8_t byte);
    int parse_reply(std::uint8_t byte);
    void dump_rx(const std::uint8_t* bytes, int count);

    // Command set.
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

    // Jobs.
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
    void Execute() override;

private:
    void send_text(std::uint32_t kind, const std::string& text);
    void send_value(std::uint32_t kind, std::int32_t value);
};
