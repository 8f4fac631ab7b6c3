// The prompt and reply parsers and the reply tokeniser, fed from tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adapter/qz_jtag_api.h"

namespace {

using results = std::vector<std::pair<std::size_t, int>>;  // byte index, non-zero result

enum class parser { prompt, reply };

// Hit indexes count over all chunks together, so outcomes of the same bytes cut in different
// places can be compared directly.
struct parse_outcome {
    results hits;
    std::string buf;  // the parser's buffer up to its first NUL
    int len = 0;
    int on = 0;
    // Compares the leftover state as well as the hits, so a split that reports the right byte but
    // leaves a wrong length or flag still counts as a difference.
    bool operator==(const parse_outcome& o) const {
        return hits == o.hits && buf == o.buf && len == o.len && on == o.on;
    }
};

// Feeds the chunks in order to a fresh worker.
parse_outcome feed(parser which, const std::vector<std::string>& chunks) {
    // Parser state lives in the worker, so a half-read word from one split would change the
    // outcome of the next if the worker were reused.
    auto w = std::make_unique<c_qz_jtag_api>(true);
    parse_outcome out;
    std::size_t index = 0;
    for (const std::string& chunk : chunks) {
        for (char c : chunk) {
            const auto b = static_cast<std::uint8_t>(c);
            const int r = which == parser::prompt ? w->parse_prompt(b) : w->parse_reply(b);
            if (r != 0) out.hits.emplace_back(index, r);
            ++index;
        }
    }
    if (which == parser::prompt) {
        // strnlen stops at the array's end if there is no NUL. The sizeof needs an array member
        // here; for a pointer it would give the pointer's size and cut the text short.
        out.buf.assign(w->prompt_buf, strnlen(w->prompt_buf, sizeof w->prompt_buf));
        out.len = w->prompt_len;
        out.on = w->prompt_on;
    } else {
        out.buf.assign(w->reply_buf, strnlen(w->reply_buf, sizeof w->reply_buf));
        out.len = w->reply_len;
        out.on = w->reply_on;
    }
    return out;
}

// Whole, byte by byte and split at every position must all agree.
parse_outcome feed_every_way(parser which, const std::string& bytes) {
    const parse_outcome whole = feed(which, {bytes});
    std::vector<std::string> singles;
    // Builds a string of one character, so a NUL byte becomes a chunk of length one and not an
    // empty chunk.
    for (char c : bytes) singles.emplace_back(1, c);
    EXPECT_TRUE(feed(which, singles) == whole) << "byte by byte";
    for (std::size_t at = 1; at < bytes.size(); ++at) {
        // Long rows: the splits near both ends and every 64th position keep
        // the table quick; the short rows take every position.
        const bool near_end = at < 8 || bytes.size() - at < 8;
        // For the 8193 bytes of "8191 characters fit" this leaves 141 splits: 1 to 7, the 127
        // multiples of 64 up to 8128, and 8186 to 8192.
        if (bytes.size() > 512 && !near_end && at % 64 != 0) continue;
        if (!(feed(which, {bytes.substr(0, at), bytes.substr(at)}) == whole)) {
            ADD_FAILURE() << "split at " << at;
            break;
        }
    }
    return whole;
}

struct prompt_row {
    const char* name;
    std::string bytes;
    results hits;
};

}  // namespace

TEST(prompt_parser, table) {
    // In "!" + x127 + "DOVIVA>" the D is the 128th character and starts the word afresh, so DOVIVA
    // matches at index 134. With one x fewer the O is the 128th, the word becomes OVIVA and
    // nothing matches.
    const std::string x127(127, 'x');
    // A hit's index is that of the closing '>': in "%OK\r\n!DOVIVA>" five bytes come before the
    // bang, which puts it at 12. The NUL row passes its length, 9, because a string built from the
    // bare literal would end at the NUL.
    const prompt_row rows[] = {
        {"loader prompt", "!DOVIVA>", {{7, PROMPT_LOADER}}},
        {"module prompt", "!VOZUZIZE>", {{9, PROMPT_MODULE}}},
        {"second bang restarts the word", "!abc!DOVIVA>", {{11, PROMPT_LOADER}}},
        {"no bang", "DOVIVA>", {}},
        {"blank inside", "!DOVIVA >", {}},
        {"lower case", "!dovivA>", {}},
        {"longer word", "!DOVIVAX>", {}},
        {"shorter word", "!DOVIV>", {}},
        {"older word", "!qzload>", {}},
        {"NUL inside the word", std::string("!DOVIVA\0>", 9), {}},
        {"128th character restarts the word", "!" + x127 + "DOVIVA>", {{134, PROMPT_LOADER}}},
        {"127th character does not", "!" + x127.substr(1) + "DOVIVA>", {}},
        {"CR LF and percent are stored", "!DOV\r\n%IVA>", {}},
        {"reply line before the prompt", "%OK\r\n!DOVIVA>", {{12, PROMPT_LOADER}}},
        {"stray closer before", ">>!DOVIVA>", {{9, PROMPT_LOADER}}},
        {"closer after the prompt is ignored", "!DOVIVA>>", {{7, PROMPT_LOADER}}},
        {"two prompts", "!DOVIVA>!VOZUZIZE>", {{7, PROMPT_LOADER}, {17, PROMPT_MODULE}}},
        {"unknown word then a prompt", "!FOO>!VOZUZIZE>", {{14, PROMPT_MODULE}}},
        {"unfinished prompt", "!DOVIVA", {}},
    };
    for (const prompt_row& r : rows) {
        SCOPED_TRACE(r.name);
        const parse_outcome out = feed_every_way(parser::prompt, r.bytes);
        EXPECT_EQ(out.hits, r.hits);
    }
}

TEST(prompt_parser, state_after_a_word) {
    const parse_outcome known = feed(parser::prompt, {"!DOVIVA>"});
    EXPECT_EQ(known.on, 0);
    EXPECT_EQ(known.buf, "DOVIVA");
    // An unknown word is closed by '>' too, but its length goes back to 0.
    const parse_outcome unknown = feed(parser::prompt, {"!FOO>"});
    EXPECT_EQ(unknown.on, 0);
    EXPECT_EQ(unknown.len, 0);
    const parse_outcome open = feed(parser::prompt, {"!AB"});
    EXPECT_EQ(open.on, 1);
    EXPECT_EQ(open.len, 2);
    const parse_outcome restarted = feed(parser::prompt, {"!" + std::string(127, 'x') + "Y"});
    EXPECT_EQ(restarted.len, 1);
    // The length is 1, so bytes behind the Y do not belong to the word and are not compared.
    EXPECT_EQ(restarted.buf.substr(0, 1), "Y");
}

namespace {

struct reply_row {
    const char* name;
    std::string bytes;
    results hits;
    std::string buf;  // reply_buf up to its first NUL afterwards
    // Belongs to the line being read or last completed, so it can be shorter than buf: 2 against
    // the nine characters of "XYPASS OK".
    int len;
    int on;
};

}  // namespace

TEST(reply_parser, table) {
    // The longest line that fits. One more character goes to the start of the buffer while the
    // line stays open, so the CR still returns 1, at index 8193, for the line "b".
    const std::string a8191(8191, 'a');
    // A hit is the index of the CR that closes an open line. Dropped bytes take an index too: in
    // "%O\nK\r" the CR is at 4 although two characters are stored.
    const reply_row rows[] = {
        {"line with CR LF", "%OK\r\n", {{3, 1}}, "OK", 2, 0},
        {"LF inside the line is dropped", "%O\nK\r", {{4, 1}}, "OK", 2, 0},
        {"second percent restarts", "%AB%CD\r", {{6, 1}}, "CD", 2, 0},
        {"CR without percent", "\r", {}, "", 0, 0},
        {"text without percent", "OK\r", {}, "", 0, 0},
        {"prompt bytes are stored", "%A!B>C\r", {{6, 1}}, "A!B>C", 5, 0},
        {"empty line", "%%\r", {{2, 1}}, "", 0, 0},
        {"second CR is ignored", "%OK\r\r", {{3, 1}}, "OK", 2, 0},
        {"8191 characters fit", "%" + a8191 + "\r", {{8192, 1}}, a8191, 8191, 0},
        {"8192nd character restarts", "%" + a8191 + "b\r", {{8193, 1}}, "b", 1, 0},
        // The new line overwrites the completed one from the start; the old
        // NUL stays where it was until the new line's CR.
        {"new line overwrites a completed one", "%BYPASS OK\r%XY", {{10, 1}}, "XYPASS OK", 2, 1},
        {"unfinished line", "%PART", {}, "PART", 4, 1},
    };
    for (const reply_row& r : rows) {
        SCOPED_TRACE(r.name);
        const parse_outcome out = feed_every_way(parser::reply, r.bytes);
        EXPECT_EQ(out.hits, r.hits);
        EXPECT_EQ(out.buf, r.buf);
        EXPECT_EQ(out.len, r.len);
        EXPECT_EQ(out.on, r.on);
    }
}

TEST(reply_parser, restart_never_writes_past_the_buffer) {
    auto w = std::make_unique<c_qz_jtag_api>(true);
    w->parse_reply('%');
    // No CR comes in three buffer lengths, so the line has to restart more than once.
    for (int i = 0; i < 3 * c_qz_jtag_api::REPLY_BUF_SIZE; ++i) w->parse_reply('z');
    EXPECT_LT(w->reply_len, c_qz_jtag_api::REPLY_BUF_SIZE);
    EXPECT_EQ(w->reply_buf[c_qz_jtag_api::REPLY_BUF_SIZE - 1], '\0');
    EXPECT_EQ(w->parse_reply('\r'), 1);
    // Equal lengths mean that the NUL stands directly behind the last stored character, with no
    // leftover z between them.
    EXPECT_EQ(std::strlen(w->reply_buf), static_cast<std::size_t>(w->reply_len));
}

namespace {

struct split_row {
    const char* name;
    std::string line;
    // The greatest number of cuts, not of tokens: 1 gives up to two tokens, and the last one keeps
    // any later blanks.
    int max;
    std::vector<std::string> tokens;  // tokens 0 .. token_count
};

std::string words(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += "w" + std::to_string(i);
    }
    return out;
}

}  // namespace

TEST(split_reply, table) {
    // Twenty words cut fifteen times give sixteen tokens: w0 to w14 singly, and the uncut rest in
    // the last.
    std::vector<std::string> first16;
    for (int i = 0; i < 15; ++i) first16.push_back("w" + std::to_string(i));
    first16.push_back("w15 w16 w17 w18 w19");
    const split_row rows[] = {
        {"one blank", "BYPASS OK", 1, {"BYPASS", "OK"}},
        {"last token keeps the rest", "A B C", 1, {"A", "B C"}},
        {"no blank", "OK", 1, {"OK"}},
        {"two blanks give an empty token", "A  B", 4, {"A", "", "B"}},
        {"leading blank", " A", 1, {"", "A"}},
        {"trailing blank", "A ", 2, {"A", ""}},
        {"detect line", "DETECT SPI 0xEF 0x4016 SIM25Q32 4MB", 4,
         {"DETECT", "SPI", "0xEF", "0x4016", "SIM25Q32 4MB"}},
        {"tab is no separator", "A\tB C", 1, {"A\tB", "C"}},
        {"empty line", "", 1, {""}},
        {"fifteen cuts at most", words(20), 15, first16},
        {"max above fifteen is held to fifteen", words(20), 40, first16},
        {"max below one cuts nothing", "A B", 0, {"A B"}},
    };
    for (const split_row& r : rows) {
        SCOPED_TRACE(r.name);
        auto w = std::make_unique<c_qz_jtag_api>(true);
        // The line goes through parse_reply because split_reply works on the buffer and length
        // that the parser leaves behind.
        for (char c : "%" + r.line + "\r") w->parse_reply(static_cast<std::uint8_t>(c));
        w->split_reply(r.max);
        // token_count is the number of cuts, one less than the number of tokens; an empty line has
        // count 0 and still one empty token.
        ASSERT_EQ(w->token_count + 1, static_cast<int>(r.tokens.size()));
        for (int i = 0; i < c_qz_jtag_api::TOKEN_SLOTS; ++i) {
            SCOPED_TRACE("token " + std::to_string(i));
            if (i < static_cast<int>(r.tokens.size())) {
                // Ends the test before a std::string is built from a null pointer, which is
                // undefined.
                ASSERT_NE(w->tokens[i], nullptr);
                // Tokens point into reply_buf and are not copies, so the next line fed to the
                // parser can overwrite their text.
                EXPECT_GE(w->tokens[i], w->reply_buf);
                EXPECT_LT(w->tokens[i], w->reply_buf + c_qz_jtag_api::REPLY_BUF_SIZE);
                EXPECT_EQ(std::string(w->tokens[i]), r.tokens[i]);
            } else {
                EXPECT_EQ(w->tokens[i], nullptr);
            }
        }
    }
}

TEST(split_reply, a_new_split_clears_the_old_tokens) {
    auto w = std::make_unique<c_qz_jtag_api>(true);
    for (char c : std::string("%A B C D\r")) w->parse_reply(static_cast<std::uint8_t>(c));
    w->split_reply(3);
    ASSERT_EQ(w->token_count, 3);
    for (char c : std::string("%OK\r")) w->parse_reply(static_cast<std::uint8_t>(c));
    w->split_reply(3);
    EXPECT_EQ(w->token_count, 0);
    EXPECT_STREQ(w->tokens[0], "OK");
    // Slots 1 to 3 held B, C and D; left uncleared, they would point into a buffer that now holds
    // another line.
    for (int i = 1; i < c_qz_jtag_api::TOKEN_SLOTS; ++i) EXPECT_EQ(w->tokens[i], nullptr);
}
