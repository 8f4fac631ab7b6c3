// A verify of the matching image A against a verify of image B, which
// differs in every 16-byte piece, through the Windows main window (its core
// on its Win32 form), against a simulated adapter behind a COM port whose
// flash holds A: what a wrong image's mismatch lines cost the job. Each
// figure is printed as soon as it is measured.
//   bench_win32_verify.exe {PORT BAUD GOAL IMAGE_A}...
// BAUD and GOAL are only printed; the adapter behind PORT is paced at BAUD.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/verify_images.h"
#include "ui/core/main_window.h"
#include "ui/core/program.h"
#include "ui/core/view.h"
#include "ui/win32/form_view.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_dispatcher.h"

namespace {

using ui_core::control;

constexpr auto kJobTimeout = std::chrono::minutes(10);

// The main window as the program builds it, shown without its first
// activation (no splash, no search), its device fields as a search that
// found the adapter on port fills them.
struct main_window {
    main_window(ui_core::front_end& fe, const std::string& port)
        : run(fe), core(run.main()), view(static_cast<win32ui::form_view&>(run.main_view())) {
        core.FirstActivate = 0;
        run.show();
        view.set_text(control::edDeviceName, "VO-DIZI-DED");
        view.set_text(control::edDevFunc, "JTAG FLASH WRITER");
        view.set_text(control::edPortName, port);
    }
    ui_core::program run;
    ui_core::TfrmMain& core;
    win32ui::form_view& view;
};

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(win32ui::to_utf16(path).c_str(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return static_cast<bool>(in) || in.eof();
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(win32ui::to_utf16(path).c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::size_t count_lines(const std::string& text) {
    if (text.empty()) return 0;
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    return lines;
}

struct outcome {
    bool ended = false;
    double seconds = 0;
    std::string state;
    std::int64_t mismatch_lines = 0;
};

// Clicks verify with the image at path and handles messages until the
// job's completion has run.
outcome verify(main_window& w, const std::string& path) {
    w.view.set_text(control::edImageName, path);
    const std::size_t from = count_lines(w.view.text(control::meLog));
    const auto start = std::chrono::steady_clock::now();
    SendMessageW(w.view.control_window(control::btnVerifyFlash), BM_CLICK, 0, 0);
    outcome out;
    out.ended = win32ui::pump_messages_until([&] { return w.core.JtagApi == nullptr; },
                                             std::chrono::duration_cast<std::chrono::milliseconds>(kJobTimeout));
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.state = w.view.text(control::edCurrentState);
    const std::string log = w.view.text(control::meLog);
    std::size_t line = 0, at = 0;
    while (at <= log.size()) {
        const std::size_t end = log.find('\n', at);
        if (line >= from && (log.compare(at, 2, "F:") == 0 || log.compare(at, 2, "I:") == 0)) ++out.mismatch_lines;
        if (end == std::string::npos) break;
        at = end + 1;
        ++line;
    }
    return out;
}

bool ended_well(const outcome& r, std::int64_t lines, const char* image) {
    if (!r.ended) {
        std::fprintf(stderr, "bench_win32_verify: the verify of %s did not end\n", image);
        return false;
    }
    if (r.state != "flash verify end" || r.mismatch_lines != lines) {
        std::fprintf(stderr, "bench_win32_verify: the verify of %s ended with \"%s\" and %lld mismatch lines (%lld expected)\n",
                     image, r.state.c_str(), static_cast<long long>(r.mismatch_lines), static_cast<long long>(lines));
        return false;
    }
    return true;
}

bool run_case(ui_core::front_end& fe, const std::string& port, const std::string& baud, const std::string& goal,
              const std::string& path_a) {
    std::vector<std::uint8_t> a;
    if (!read_file(path_a, a) || a.empty()) {
        std::fprintf(stderr, "bench_win32_verify: cannot read image A %s\n", path_a.c_str());
        return false;
    }
    std::printf("verify at %s baud on %s, %zu-byte image, flash holding A (%lld mismatch lines for B)\n",
                baud.c_str(), port.c_str(), a.size(), static_cast<long long>(bench_support::mismatch_lines_of(a.size())));
    std::fflush(stdout);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::string path_b = win32ui::to_utf8(temp) + "zazuzad-bench-b-" + std::to_string(a.size()) + ".bin";
    if (!write_file(path_b, bench_support::every_byte_inverted(a))) {
        std::fprintf(stderr, "bench_win32_verify: cannot write image B %s\n", path_b.c_str());
        return false;
    }
    main_window w(fe, port);
    const outcome ra = verify(w, path_a);
    if (!ended_well(ra, 0, "A")) return false;
    std::printf("  verify of A %8.3f s\n", ra.seconds);
    std::fflush(stdout);
    const outcome rb = verify(w, path_b);
    DeleteFileW(win32ui::to_utf16(path_b).c_str());
    if (!ended_well(rb, bench_support::mismatch_lines_of(a.size()), "B")) return false;
    const double ratio = rb.seconds / ra.seconds;
    std::printf("  verify of B %8.3f s, B / A %.3f (goal <= %s)\n", rb.seconds, ratio, goal.c_str());
    std::printf("win32_verify_%zu_%s_b_over_a=%.3f\n", a.size(), baud.c_str(), ratio);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 1) % 4 != 0) {
        std::fprintf(stderr, "usage: %s {PORT BAUD GOAL IMAGE_A}...\n", argv[0]);
        return 2;
    }
    win32ui::win32_dispatcher gui;
    platform::install_gui_dispatcher(&gui);
    std::printf("Windows main window, verify of A against a verify of B\n");
    win32ui::win32_front_end fe;
    bool ok = true;
    for (int i = 1; ok && i + 3 < argc; i += 4) ok = run_case(fe, argv[i], argv[i + 1], argv[i + 2], argv[i + 3]);
    platform::install_gui_dispatcher(nullptr);
    gui.shut_down();
    return ok ? 0 : 1;
}
