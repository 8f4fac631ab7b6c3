// The four jobs: search one port, module write, flash write, flash verify.
#include <cstring>

#include "adapter/qz_jtag_api.h"
#include "adapter/qz_protocol_text.h"
#include "adapter/qz_text.h"

namespace {

constexpr std::int32_t BAUD_RATE = 115200;
constexpr std::int32_t DATA_BITS = 8;
constexpr char PARITY_NONE = 'n';
constexpr char IMAGE_OVER_FLASH_TEXT[] = "image size over flash size";

// The one last status text of a job, always before the port is closed.
void end_job(c_qz_jtag_api& api, const std::string& text) {
    api.send_status(text);
    serial_close(api.port);
}

// Ends the job with "user stop" when the stop request is raised.
bool stop_ends(c_qz_jtag_api& api) {
    if (!api.Terminated()) return false;
    end_job(api, "user stop");
    return true;
}

std::int64_t image_size(const c_qz_jtag_api& api) { return api.image ? api.image->size() : 0; }
const std::uint8_t* image_bytes(const c_qz_jtag_api& api) { return api.image ? api.image->memory() : nullptr; }

// Image bytes of the block at image position pos: block_size, fewer for the
// last block, none past the image (a block count larger than the image).
std::int32_t block_bytes(std::int64_t size, std::int64_t pos, std::int32_t block_size) {
    const std::int64_t left = size - pos;
    if (left <= 0) return 0;
    return left >= block_size ? block_size : static_cast<std::int32_t>(left);
}

// Offsets and addresses are 32-bit and wrap for images beyond 2 GiB instead
// of overflowing; image reads use the 64-bit position.
std::int32_t low32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// The one check of the block geometry, for the page size the module dialog
// set and the one the adapter reported alike: the block loops need blocks of
// 1..1024 bytes and pages that hold a whole number of them.
bool geometry_ok(const c_qz_jtag_api& api) {
    return api.block_size > 0 && api.block_size <= c_qz_jtag_api::BLOCK_BUF_SIZE && api.page_size > 0 &&
           api.page_size % api.block_size == 0;
}

std::string read_fail_text(std::int32_t page_address) {
    return "flash read fail " + int_to_hex(static_cast<std::uint32_t>(page_address), 8);
}

// Start status, open, set-up, wake-up. false when the job has ended.
bool opening(c_qz_jtag_api& api, const char* start_text) {
    api.send_status(start_text);
    // 0 is a null record: nothing was opened either.
    if (serial_open(api.port, api.port_name) <= 0) {
        api.send_status("port open error");
        return false;
    }
    if (serial_setup(api.port, BAUD_RATE, DATA_BITS, PARITY_NONE) < 0) {
        end_job(api, "serial port error stop");
        return false;
    }
    const int prompt = api.wake_adapter();
    if (prompt < 0) {
        end_job(api, "serial port error stop");
        return false;
    }
    if (prompt == PROMPT_NONE) {
        end_job(api, "serial open error stop");
        return false;
    }
    return true;
}

// A command's outcome: the stop request first, then its result.
bool command_ends(c_qz_jtag_api& api, std::int32_t result, const std::string& fail_text) {
    if (stop_ends(api)) return true;
    if (result >= 0) return false;
    end_job(api, fail_text);
    return true;
}

// GM, BYPASS, DETECT and FLASH_CTRL_INFO of the flash jobs.
bool flash_preparation(c_qz_jtag_api& api) {
    if (command_ends(api, api.cmd_gm(), "serial port error stop")) return false;
    api.send_status("jtag bypass test");
    if (command_ends(api, api.cmd_bypass(), "jtag bypass test fail")) return false;
    api.send_status("jtag bypass test sucess");
    api.send_status("flash detect");
    if (command_ends(api, api.cmd_detect(), "flash detect fail")) return false;
    api.send_status("flash control info");
    if (command_ends(api, api.cmd_flash_ctrl_info(), "flash control info fail")) return false;
    if (!geometry_ok(api)) {
        end_job(api, "flash control info fail");
        return false;
    }
    // Past its end a flash may wrap the address and overwrite its start.
    if (!qz::image_fits_flash(image_size(api), api.flash_size_kb)) {
        end_job(api, IMAGE_OVER_FLASH_TEXT);
        return false;
    }
    return true;
}

// Blocks into the adapter's page buffer from block 0, one PROGRAM per page.
// false when the job has ended.
bool block_transfer(c_qz_jtag_api& api) {
    api.block_index = 0;
    api.offset = 0;
    const std::int64_t size = image_size(api);
    const std::uint8_t* bytes = image_bytes(api);
    while (api.block_index < api.block_count) {
        if (stop_ends(api)) return false;
        api.send_progress(api.block_index);

        const std::int64_t pos = static_cast<std::int64_t>(api.block_index) * api.block_size;
        std::memset(api.block_buf, 0xFF, static_cast<std::size_t>(api.block_size));
        const std::int32_t n = block_bytes(size, pos, api.block_size);
        if (n > 0) std::memcpy(api.block_buf, bytes + pos, static_cast<std::size_t>(n));

        const std::int32_t buffer_offset = static_cast<std::int32_t>(pos % api.page_size);
        if (command_ends(api, api.cmd_bw(api.block_buf, buffer_offset, api.block_size), "serial port error stop"))
            return false;

        const bool page_end = (pos + api.block_size) % api.page_size == 0;
        if (page_end || api.block_index + 1 >= api.block_count) {
            const std::int32_t page_address = low32(pos - pos % api.page_size);
            const std::string fail =
                "flash program fail " + int_to_hex(static_cast<std::uint32_t>(page_address), 8);
            if (command_ends(api, api.cmd_program(page_address), fail)) return false;
        }

        api.block_index += 1;
        api.offset = low32(pos + api.block_size);
    }
    return true;
}

}  // namespace

void c_qz_jtag_api::job_search() {
    found = 0;
    device_name.clear();
    func_name.clear();
    if (serial_open(port, port_name) <= 0) return;
    if (serial_setup(port, BAUD_RATE, DATA_BITS, PARITY_NONE) < 0) {
        serial_close(port);
        return;
    }
    const int prompt = wake_adapter();
    if (prompt < 0) {
        end_job(*this, "serial port error stop");
        return;
    }
    if (prompt == PROMPT_NONE) {
        serial_close(port);
        return;
    }
    send_status(std::string("found qz-jtag ") + port_name +
                (prompt == PROMPT_MODULE ? " (qzmodule state)" : " (qzload state)"));
    found = 1;

    if (command_ends(*this, cmd_rst(), "serial port error stop")) return;
    if (command_ends(*this, cmd_model(), "serial port error stop")) return;
    if (command_ends(*this, cmd_func(), "serial port error stop")) return;
    serial_close(port);
}

void c_qz_jtag_api::job_module_write() {
    if (!opening(*this, "module write start.............................")) return;
    if (image_size(*this) > qz::IMAGE_MAX_BYTES) {
        end_job(*this, IMAGE_OVER_FLASH_TEXT);
        return;
    }
    // A page that holds no whole number of blocks cannot be transferred.
    if (!geometry_ok(*this)) {
        end_job(*this, "serial port error stop");
        return;
    }
    if (command_ends(*this, cmd_rst(), "serial port error stop")) return;
    if (!block_transfer(*this)) return;
    end_job(*this, "module write end");
}

void c_qz_jtag_api::job_flash_write() {
    if (!opening(*this, "flash write start.............................")) return;
    if (!flash_preparation(*this)) return;

    send_status("flash erase");
    erase_count = block_count_of(image_size(*this), erase_size);
    send_progress_max(erase_count);
    for (std::int32_t i = 0; i < erase_count; ++i) {
        send_progress(i);
        const std::int32_t address = low32(static_cast<std::int64_t>(i) * erase_size);
        if (command_ends(*this, cmd_erase(address), "flash erase fail")) return;
    }

    send_status("flash write");
    send_progress_max(block_count);
    if (!block_transfer(*this)) return;
    end_job(*this, "flash write end");
}

void c_qz_jtag_api::job_flash_verify() {
    if (!opening(*this, "flash verify start.............................")) return;
    if (!flash_preparation(*this)) return;

    send_status("flash verify");
    send_progress_max(block_count);
    const std::int32_t blocks_per_page = page_size / block_size;
    offset = 0;
    block_index = 0;
    const std::int64_t size = image_size(*this);
    const std::uint8_t* bytes = image_bytes(*this);
    std::int64_t pos = 0;
    while (block_index < block_count) {
        if (stop_ends(*this)) return;
        send_progress(block_index);
        const std::int64_t block_pos = static_cast<std::int64_t>(block_index) * block_size;
        const std::int32_t page_address = low32(block_pos - block_pos % page_size);
        if (block_index % blocks_per_page == 0) {
            if (command_ends(*this, cmd_read(page_address), read_fail_text(page_address))) return;
        }
        const std::int32_t buffer_offset = (block_index % blocks_per_page) * block_size;
        const std::int32_t supplied = cmd_br(block_buf, buffer_offset, block_size);
        if (command_ends(*this, supplied, "serial port error stop")) return;
        // A short reply leaves bytes of an earlier block in the buffer: what
        // was not read back cannot be compared, so the page counts as unread.
        if (supplied < block_size) {
            end_job(*this, read_fail_text(page_address));
            return;
        }

        const std::int32_t n = block_bytes(size, pos, block_size);
        if (n > 0 && std::memcmp(block_buf, bytes + pos, static_cast<std::size_t>(n)) != 0)
            dump_mismatch(static_cast<std::uint32_t>(offset), block_buf, n, bytes + pos);
        pos += n;
        offset = low32(pos);
        block_index += 1;
    }
    end_job(*this, "flash verify end");
}

void c_qz_jtag_api::dump_mismatch(std::uint32_t address, const std::uint8_t* flash, std::int32_t count,
                                  const std::uint8_t* image_part) {
    std::int32_t k = 0;
    while (k < count) {
        const std::int32_t piece = count - k < DUMP_LINE_BYTES ? count - k : DUMP_LINE_BYTES;
        if (std::memcmp(flash + k, image_part + k, static_cast<std::size_t>(piece)) != 0) {
            const std::uint32_t piece_address = address + static_cast<std::uint32_t>(k);
            dump_verify_line('F', piece_address, piece, flash + k);
            dump_verify_line('I', piece_address, piece, image_part + k);
        }
        k += piece;
    }
}

void c_qz_jtag_api::dump_verify_line(char tag, std::uint32_t address, std::int32_t count,
                                     const std::uint8_t* bytes) {
    if (count <= 0) return;
    send_log(qz::verify_line_text(tag, address, count, bytes));
}
