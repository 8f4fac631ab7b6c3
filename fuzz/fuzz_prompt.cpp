// Fuzzes the prompt parser byte by byte against a plain model of its states.
#include <cstring>
#include <memory>
#include <string>

#include "adapter/qz_jtag_api.h"
#include "fuzz/fuzz_check.h"

namespace {

// A '!' restarts the word from either state; other bytes count only while inside, up to the
// closing '>'.
struct prompt_model {
    bool inside = false;
    std::string word;

    int feed(std::uint8_t byte) {
        if (byte == '!') {
            word.clear();
            inside = true;
            return 0;
        }
        if (!inside) return 0;
        if (byte == '>') {
            inside = false;
            // A recognised word stays in place after '>', so the expected length is still 6 after
            // DOVIVA; an unknown word drops to 0.
            if (word == "DOVIVA") return PROMPT_LOADER;
            if (word == "VOZUZIZE") return PROMPT_MODULE;
            word.clear();
            return 0;
        }
        // At PROMPT_BUF_SIZE - 1 characters the word is full, and the next byte becomes the first
        // of a new one.
        if (word.size() == c_qz_jtag_api::PROMPT_BUF_SIZE - 1) word.clear();
        word.push_back(static_cast<char>(byte));
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto api = std::make_unique<c_qz_jtag_api>(true);
    prompt_model model;
    for (std::size_t i = 0; i < size; ++i) {
        const int code = api->parse_prompt(data[i]);
        // The model advances inside this check, so the checks below compare both sides after the
        // same byte.
        FUZZ_CHECK(code == model.feed(data[i]));
        FUZZ_CHECK(api->prompt_on == (model.inside ? 1 : 0));
        FUZZ_CHECK(api->prompt_len >= 0 && api->prompt_len < c_qz_jtag_api::PROMPT_BUF_SIZE);
        FUZZ_CHECK(static_cast<std::size_t>(api->prompt_len) == model.word.size());
        FUZZ_CHECK(std::memcmp(api->prompt_buf, model.word.data(), model.word.size()) == 0);
        if (data[i] == '>' && code != 0) FUZZ_CHECK(api->prompt_buf[api->prompt_len] == '\0');
    }
    return 0;
}
