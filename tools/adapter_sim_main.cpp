// zazuzad-adapter-sim: a simulated adapter on a pseudo-terminal, until SIGINT/SIGTERM.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/adapter_sim.h"

namespace {

// Turns the command line into a sim_config and a few file names, runs one adapter_sim with them
// and prints the path of the terminal to open. Bad options end the program before a terminal
// exists. While the simulator serves on its own thread, main wakes at least every 50 ms to move
// received frames into the trace file and to look for an ending signal or a hang-up. The end keeps
// an order: stop serving, write the last frames, remove the link, save the flash.
constexpr int exit_bad_options = 2;
constexpr const char* program_name = "zazuzad-adapter-sim";
// One hour. It bounds --slow-ms and each --delay, and fits an int, so the later casts lose
// nothing.
constexpr long max_delay_ms = 3'600'000;

// The defaults in parentheses are typed by hand and have to follow sim_config: 4194304 is its 4 *
// 1024 * 1024.
const char* const usage_text =
    "usage: zazuzad-adapter-sim [options]\n"
    "Serves a simulated VO-DIZI-DED adapter on a pseudo-terminal and prints\n"
    "the terminal's path on the first line of standard output. Ends on\n"
    "SIGINT or SIGTERM.\n"
    "\n"
    "  --link PATH          symbolic link to the terminal (an old link is\n"
    "                       replaced, any other file is left alone); removed\n"
    "                       at the end\n"
    "  --module-state       answer with the module prompt instead of the loader's\n"
    "  --page-size N        flash page size in bytes (256)\n"
    "  --erase-size N       flash erase block size in bytes (4096)\n"
    "  --flash-size N       flash size in bytes (4194304)\n"
    "  --model TEXT         device name in the MODEL reply\n"
    "  --func TEXT          function name in the FUNC reply\n"
    "  --flash-model TEXT   flash model name in the DETECT reply\n"
    "  --trace FILE         append every frame received as a line\n"
    "  --baud N             pace both directions at N baud, 10 bits per byte\n"
    "                       (0: unpaced, the default)\n"
    "  --flash-file FILE    load the flash from FILE, from address 0\n"
    "  --save-flash FILE    write the flash to FILE at the end\n"
    "faults:\n"
    "  --silent             never answer\n"
    "  --no-prompt          ignore wake-up CRs, still answer commands\n"
    "  --drop-every N       leave every Nth command unanswered\n"
    "  --fail CMD           answer the command CMD with \"<CMD> FAIL\"\n"
    "  --noise TEXT         send TEXT before every answer; \\r \\n \\t \\0 \\\\ and\n"
    "                       \\xHH stand for their bytes\n"
    "  --odd-page-size N    report N as the page size (the real one stays)\n"
    "  --hangup-after N     answer N commands, then hang up at the next\n"
    "  --prompt-first       send the prompt before the reply line\n"
    "  --slow-ms N          wait N ms before every answer\n"
    "  --delay CMD=N        wait N ms more before answering the command CMD\n"
    "                       (its first word, e.g. ERASE); may be repeated\n"
    "  --help               show this text\n";

// The config goes to the simulator, while the four strings stay with main. An empty string means
// the option was not given.
struct options {
    sim::sim_config config;
    std::string link;
    std::string trace_file;
    std::string flash_file;
    std::string save_file;
};

// Takes a whole decimal number within min .. max. On failure value is left untouched.
bool parse_int(const char* text, long min, long max, long& value) {
    // strtol reads an empty text as 0 with end on the terminator, so "--baud=" would otherwise
    // pass as 0.
    if (*text == '\0') return false;
    // strtol sets errno on overflow but does not clear it, so an old error would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The test of *end refuses trailing text: "12k" stops at the k.
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    value = v;
    return true;
}

// C-style escapes, so that a NUL or CR can be given on a command line.
bool unescape(const std::string& text, std::string& bytes) {
    // The output is emptied before the input is read, so the two must not be the same string.
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the text is refused.
        if (++i == text.size()) return false;
        switch (text[i]) {
        case 'r': bytes += '\r'; break;
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        // Takes a single digit: \012 gives a NUL followed by the characters 1 and 2.
        case '0': bytes += '\0'; break;
        case '\\': bytes += '\\'; break;
        case 'x': {
            // At the end of the text substr gives fewer than two characters, so "\x4" fails the
            // size test, while "\x0D" gives the byte 13.
            const std::string digits = text.substr(i + 1, 2);
            if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
                !std::isxdigit(static_cast<unsigned char>(digits[1])))
                return false;
            bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
            // Stops on the second digit; the loop's own ++i then moves past it.
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Returns the exit code so that a caller can report and return in one statement. main uses it for
// unusable flash and trace files too, which therefore also exit with 2.
int bad_option(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n%s: --help lists the options\n", program_name, why.c_str(), program_name);
    return exit_bad_options;
}

// -1: go on; otherwise the exit code.
int parse_options(int argc, char** argv, options& o) {
    sim::sim_config& c = o.config;
    struct number_option {
        const char* name;
        long min;
        long max;
        long* target;
    };
    // Parsed as long, so the range check comes before any narrowing. Each starts from the config's
    // default, which is written back unchanged when the option is absent.
    long page = c.page_size, erase = c.erase_size, flash = c.flash_size, baud = c.baud, drop = c.drop_every,
         odd = c.odd_page_size, hangup = c.hangup_after, slow = c.slow_ms;
    // The sizes start at 1, so zero is refused; for the other numbers 0 is allowed and switches
    // the feature off.
    const number_option numbers[] = {
        {"--page-size", 1, 1 << 20, &page},       {"--erase-size", 1, INT_MAX, &erase},
        {"--flash-size", 1, INT_MAX, &flash},      {"--baud", 0, 100'000'000, &baud},
        {"--drop-every", 0, INT_MAX, &drop},       {"--odd-page-size", 0, INT_MAX, &odd},
        {"--hangup-after", 0, INT_MAX, &hangup},   {"--slow-ms", 0, max_delay_ms, &slow},
    };
    struct text_option {
        const char* name;
        std::string* target;
    };
    // Values go straight into their targets, so an option given twice keeps the last one.
    const text_option texts[] = {
        {"--link", &o.link},           {"--model", &c.model},         {"--func", &c.func},
        {"--flash-model", &c.flash_model}, {"--trace", &o.trace_file}, {"--flash-file", &o.flash_file},
        {"--save-flash", &o.save_file}, {"--fail", &c.fail_command},  {"--noise", &c.noise},
    };

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool has_value = false;
        const std::size_t eq = arg.find('=');
        // Only the first '=' splits: "--delay=ERASE=200" becomes "--delay" with the value
        // "ERASE=200".
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            // Kept apart from the value itself, because "--model=" gives an empty value, which is
            // not the same as none.
            has_value = true;
        }
        // Uses the text after '=', or else the next argument, and moves i so that the loop skips
        // it. That argument is taken even when it starts with "--".
        auto take_value = [&](std::string& out) {
            if (has_value) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };

        if (arg == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        bool flag = true;
        if (arg == "--module-state") c.state = 2;
        else if (arg == "--silent") c.silent = true;
        else if (arg == "--no-prompt") c.no_prompt = true;
        else if (arg == "--prompt-first") c.prompt_first = true;
        else flag = false;
        if (flag) {
            if (has_value) return bad_option(arg + " takes no value");
            continue;
        }

        bool known = false;
        for (const number_option& n : numbers) {
            if (arg != n.name) continue;
            known = true;
            std::string text;
            if (!take_value(text)) return bad_option(arg + " needs a number");
            if (!parse_int(text.c_str(), n.min, n.max, *n.target))
                return bad_option(arg + ": '" + text + "' is not a number from " + std::to_string(n.min) + " to " +
                                  std::to_string(n.max));
        }
        for (const text_option& t : texts) {
            if (arg != t.name) continue;
            known = true;
            if (!take_value(*t.target)) return bad_option(arg + " needs a value");
        }
        if (arg == "--delay") {
            known = true;
            std::string text;
            if (!take_value(text)) return bad_option("--delay needs CMD=N");
            // For "ERASE=200" at is 5 and the number starts at 6.
            const std::size_t at = text.find('=');
            const std::string command = text.substr(0, at);
            long ms = 0;
            // The test for npos has to stay first: it keeps the pointer sum below from being made
            // without a '='. Names with a space are refused because delays are keyed by a
            // command's first word.
            if (at == std::string::npos || command.empty() || command.find(' ') != std::string::npos ||
                !parse_int(text.c_str() + at + 1, 0, max_delay_ms, ms))
                return bad_option("--delay: '" + text + "' is not CMD=N with N from 0 to " +
                                  std::to_string(max_delay_ms));
            // Different commands add up; the same command given again replaces its earlier delay.
            c.command_delay_ms[command] = static_cast<int>(ms);
        }
        // Nothing has taken a value on this path, so argv[i] is still the option itself, with the
        // '=' part that arg lost.
        if (!known) return bad_option("unknown option '" + std::string(argv[i]) + "'");
    }
    std::string noise;
    // Decoded once, after the loop, into a second string, so the message can still quote the text
    // as typed.
    if (!unescape(c.noise, noise)) return bad_option("--noise: bad escape in '" + c.noise + "'");
    c.noise = noise;
    c.page_size = static_cast<std::int32_t>(page);
    c.erase_size = static_cast<std::int32_t>(erase);
    c.flash_size = static_cast<std::int32_t>(flash);
    c.baud = static_cast<int>(baud);
    c.drop_every = static_cast<int>(drop);
    c.odd_page_size = static_cast<std::int32_t>(odd);
    c.hangup_after = static_cast<int>(hangup);
    c.slow_ms = static_cast<int>(slow);
    // Without a trace file nobody reads the trace: don't let it grow.
    c.keep_trace = !o.trace_file.empty();
    // Cannot be mistaken for an exit code, since main ends on any result of 0 or more.
    return -1;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A failed open or write leaves the stream in a failed state, so the single test after flush
// covers all three steps.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// False when the path is missing or not a link. readlink adds no terminator, so the string is
// built from the length it returns.
bool points_at(const std::string& link, const std::string& target) {
    std::vector<char> buf(PATH_MAX);
    const ssize_t n = readlink(link.c_str(), buf.data(), buf.size() - 1);
    return n > 0 && std::string(buf.data(), static_cast<std::size_t>(n)) == target;
}

// Replaces an old symbolic link in one step (rename), never another file.
bool make_link(const std::string& link, const std::string& target, std::string& why) {
    struct stat st {};
    // lstat looks at the link itself, so a link left dangling by an earlier run still counts as
    // one and can be replaced. A missing path passes as well.
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        why = "'" + link + "' exists and is not a symbolic link; not replacing it";
        return false;
    }
    // Made beside the final name because rename cannot cross file systems; the process id keeps
    // two running simulators apart.
    const std::string temp = link + ".tmp-" + std::to_string(getpid());
    // A leftover with the same process id would make symlink fail.
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), link.c_str()) != 0) {
        // The message is built before unlink, which could overwrite errno.
        why = "cannot make the link '" + link + "': " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// A lone wake-up CR becomes an empty line. Frames are written by length, so a NUL inside one does
// not cut it short, and the flush lets a reader follow the file live.
void append_trace(std::FILE* file, const std::vector<std::string>& frames) {
    if (file == nullptr || frames.empty()) return;
    for (const std::string& f : frames) {
        std::fwrite(f.data(), 1, f.size(), file);
        std::fputc('\n', file);
    }
    std::fflush(file);
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    const int parsed = parse_options(argc, argv, o);
    if (parsed >= 0) return parsed;

    std::vector<std::uint8_t> preload;
    if (!o.flash_file.empty()) {
        if (!read_file(o.flash_file, preload)) return bad_option("cannot read '" + o.flash_file + "'");
        // flash_size is at least 1 after parsing, so the cast cannot turn a negative into a huge
        // limit.
        if (preload.size() > static_cast<std::size_t>(o.config.flash_size))
            return bad_option("'" + o.flash_file + "' is larger than the flash (" +
                              std::to_string(o.config.flash_size) + " bytes)");
    }
    std::FILE* trace = nullptr;
    if (!o.trace_file.empty()) {
        // Appending keeps the frames of earlier runs.
        trace = std::fopen(o.trace_file.c_str(), "a");
        if (trace == nullptr)
            return bad_option("cannot open '" + o.trace_file + "': " + std::strerror(errno));
    }

    // Blocked before the serving thread exists, so only sigtimedwait takes them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A reader that closes our output then causes a write error instead of ending the process
    // before the link is removed and the flash saved.
    signal(SIGPIPE, SIG_IGN);

    sim::adapter_sim sim(o.config);
    // Loaded before start, so no command can meet a flash without its contents.
    sim.set_flash(preload);
    if (!sim.start()) {
        std::fprintf(stderr, "%s: cannot open a pseudo-terminal: %s\n", program_name, std::strerror(errno));
        if (trace != nullptr) std::fclose(trace);
        return 1;
    }
    // Read after start, as it is empty before, and kept for the points_at check at the end.
    const std::string slave = sim.slave_path();
    if (!o.link.empty()) {
        std::string why;
        if (!make_link(o.link, slave, why)) {
            std::fprintf(stderr, "%s: %s\n", program_name, why.c_str());
            sim.stop();
            if (trace != nullptr) std::fclose(trace);
            return 1;
        }
    }
    // Printed after the link is made, so whoever reads this line can already use the link.
    // Standard output is buffered when piped, hence the flush.
    std::printf("%s\n", slave.c_str());
    std::fflush(stdout);

    int code = 0;
    for (;;) {
        const timespec tick{0, 50'000'000};
        // Returns at once on a signal and gives -1 after 50 ms without one, which matches neither
        // test below.
        const int sig = sigtimedwait(&ending, nullptr, &tick);
        append_trace(trace, sim.take_trace());
        if (sig == SIGINT || sig == SIGTERM) break;
        // A hang-up is a normal end: the code stays 0 unless saving the flash fails.
        if (!sim.serving()) {
            std::fprintf(stderr, "%s: the line is hung up, ending\n", program_name);
            break;
        }
    }
    sim.stop();
    // Picks up frames that came between the last tick and the stop.
    append_trace(trace, sim.take_trace());
    if (trace != nullptr) std::fclose(trace);
    // Another simulator may have pointed the link at its own terminal meanwhile; that link is left
    // in place.
    if (!o.link.empty() && points_at(o.link, slave)) unlink(o.link.c_str());
    // Runs after stop, so the copy is not taken while commands still change the flash.
    if (!o.save_file.empty() && !write_file(o.save_file, sim.flash())) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", program_name, o.save_file.c_str());
        code = 1;
    }
    return code;
}
