// Fuzzes the reply parser against a plain model of its states, and cuts every
// completed line, and the buffer as the input leaves it, with each max 1..15.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr int MAX_SPLIT = c_qz_jtag_api::TOKEN_SLOTS - 1;

struct reply_model {
    bool inside = false;
    std::string line;

    int feed(std::uint8_t byte) {
        if (byte == '\n') return 0;
        if (byte == '\r') {
            if (!inside) return 0;
            inside = false;
            return 1;
        }
        if (byte == '%') {
            line.clear();
            inside = true;
            return 0;
        }
        if (!inside) return 0;
        if (line.size() == c_qz_jtag_api::REPLY_BUF_SIZE - 1) line.clear();
        line.push_back(static_cast<char>(byte));
        return 0;
    }
};

bool inside_reply_buf(const c_qz_jtag_api& api, const char* p) {
    return p >= api.reply_buf && p < api.reply_buf + c_qz_jtag_api::REPLY_BUF_SIZE;
}

// Cuts the buffer with max and checks the token table; expected is the line
// the buffer holds when it was completed, or null when it is mid-line.
void check_split(c_qz_jtag_api& api, int max, const std::string* expected) {
    api.split_reply(max);
    FUZZ_CHECK(api.token_count >= 0 && api.token_count <= max);
    FUZZ_CHECK(api.tokens[0] == api.reply_buf);
    for (int i = 0; i < c_qz_jtag_api::TOKEN_SLOTS; ++i) {
        const char* t = api.tokens[i];
        if (i > api.token_count) {
            FUZZ_CHECK(t == nullptr);
            continue;
        }
        FUZZ_CHECK(t != nullptr && inside_reply_buf(api, t));
        const void* end = std::memchr(t, '\0', static_cast<std::size_t>(api.reply_buf + c_qz_jtag_api::REPLY_BUF_SIZE - t));
        FUZZ_CHECK(end != nullptr);
        if (i > 0) FUZZ_CHECK(t[-1] == '\0');
    }
    if (expected == nullptr) return;
    const std::vector<std::string> want = fuzz_model::split(*expected, max);
    FUZZ_CHECK(api.token_count == static_cast<int>(want.size()) - 1);
    for (std::size_t i = 0; i < want.size(); ++i) FUZZ_CHECK(want[i] == api.tokens[i]);
}

void check_every_max(c_qz_jtag_api& api, const std::string* expected) {
    std::vector<char> saved(api.reply_buf, api.reply_buf + c_qz_jtag_api::REPLY_BUF_SIZE);
    for (int max = 1; max <= MAX_SPLIT; ++max) {
        check_split(api, max, expected);
        std::memcpy(api.reply_buf, saved.data(), saved.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto api = std::make_unique<c_qz_jtag_api>(true);
    reply_model model;
    for (std::size_t i = 0; i < size; ++i) {
        const int done = api->parse_reply(data[i]);
        FUZZ_CHECK(done == model.feed(data[i]));
        FUZZ_CHECK(api->reply_on == (model.inside ? 1 : 0));
        FUZZ_CHECK(api->reply_len >= 0 && api->reply_len < c_qz_jtag_api::REPLY_BUF_SIZE);
        if (model.inside || done == 1) {
            FUZZ_CHECK(static_cast<std::size_t>(api->reply_len) == model.line.size());
            FUZZ_CHECK(std::memcmp(api->reply_buf, model.line.data(), model.line.size()) == 0);
        }
        if (done == 1) {
            FUZZ_CHECK(api->reply_buf[api->reply_len] == '\0');
            check_every_max(*api, &model.line);
        }
    }
    // Where an exchange ends at a prompt inside a later line, the buffer is
    // cut mid-line: the tokens must still stay inside it.
    FUZZ_CHECK(api->reply_buf[c_qz_jtag_api::REPLY_BUF_SIZE - 1] == '\0');
    check_every_max(*api, nullptr);
    return 0;
}
