// Gauge window: the core's range rules, drawn as a black bar on white.
#include "ui/win32/TCGauge.h"

#include <algorithm>

#include "ui/core/gauge.h"

namespace win32ui {

namespace {

// Implements a progress bar as a window class whose procedure keeps one state block per window,
// made in WM_NCCREATE, reached through the window's user data and freed in WM_NCDESTROY. The
// public functions only send messages, so the state is touched in the thread that owns the window.
// A setter passes its value to the model, and if that reports a change the window is invalidated;
// WM_PAINT later draws the whole picture from the model.
struct gauge {
    ui_core::gauge_model model;
    int repaints = 0;
    HFONT font = nullptr;
};

// Null for messages that arrive before WM_NCCREATE or after WM_NCDESTROY, which is why the
// procedure tests the pointer before using it.
gauge* state_of(HWND hwnd) {
    return reinterpret_cast<gauge*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The model says when the whole percentage shown changed: only then a repaint.
void repaint_if(HWND hwnd, gauge& g, bool changed) {
    if (!changed) return;
    // Counts requests, not paintings: Windows may merge several invalidations into one WM_PAINT.
    ++g.repaints;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void paint(HWND hwnd, const gauge& g) {
    PAINTSTRUCT ps;
    HDC target = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    const int width = client.right, height = client.bottom;
    // Drawn off screen first, so the text never flickers over the bar.
    HDC dc = CreateCompatibleDC(target);
    // Made from the target, because a new memory DC holds a monochrome bitmap and would pass that
    // format on. The minimum of 1 keeps an empty client area from asking for a zero-sized bitmap.
    HBITMAP bitmap = CreateCompatibleBitmap(target, std::max(width, 1), std::max(height, 1));
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);

    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT inner = client;
    InflateRect(&inner, -1, -1);
    // A client area 1 pixel wide shrinks to a width of -1 inside the border, which is raised to 0.
    const int inner_width = std::max(0, static_cast<int>(inner.right - inner.left));
    RECT bar = inner;
    // Multiplied before dividing, as the integer 45 / 100 would be 0. A client 202 wide leaves 200
    // inside; at 45 percent the bar is 200 * 45 / 100 = 90 wide and runs from 1 to 91.
    bar.right = inner.left + inner_width * g.model.percent_done() / 100;
    FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    wchar_t text[16];
    const int length = wsprintfW(text, L"%d%%", g.model.percent_done());
    HGDIOBJ old_font = SelectObject(dc, g.font ? g.font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    // Black on white, white where the bar lies under the text.
    HRGN clip = CreateRectRgnIndirect(&inner);
    SelectClipRgn(dc, clip);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text, length, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // SelectClipRgn works on a copy, so the same region can be reshaped to the bar for the second
    // pass. Both passes use the same text rectangle, so the white glyphs fall exactly on the black
    // ones.
    SetRectRgn(clip, bar.left, bar.top, bar.right, bar.bottom);
    SelectClipRgn(dc, clip);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, text, length, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    SelectObject(dc, old_font);

    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap that
    // is still selected.
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK gauge_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    gauge* g = state_of(hwnd);
    // Going through the signed INT_PTR mirrors the cast in set, so a negative value such as -5
    // arrives unchanged.
    const int value = static_cast<int>(static_cast<INT_PTR>(wparam));
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new gauge));
        break;
    case WM_NCDESTROY:
        // Cleared before the delete, so a later message finds null instead of freed state.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete g;
        break;
    case WM_PAINT:
        if (g) {
            paint(hwnd, *g);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        // Claims the background as erased; paint covers the whole client area, and a separate
        // erase would flicker.
        return 1;
    case WM_SETFONT:
        if (g) {
            // The font is borrowed: the gauge never deletes it, so the sender must keep it alive
            // while the gauge uses it.
            g->font = reinterpret_cast<HFONT>(wparam);
            // The low word of lparam is the sender's redraw flag. This repaint is not added to the
            // counter.
            if (LOWORD(lparam)) InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_GETFONT:
        return g ? reinterpret_cast<LRESULT>(g->font) : 0;
    case CGM_SETMINVALUE:
        if (g) repaint_if(hwnd, *g, g->model.set_min_value(value));
        return 0;
    case CGM_SETMAXVALUE:
        if (g) repaint_if(hwnd, *g, g->model.set_max_value(value));
        return 0;
    case CGM_SETPROGRESS:
        if (g) repaint_if(hwnd, *g, g->model.set_progress(value));
        return 0;
    case CGM_GETMINVALUE: return g ? g->model.min_value() : 0;
    case CGM_GETMAXVALUE: return g ? g->model.max_value() : 0;
    case CGM_GETPROGRESS: return g ? g->model.progress() : 0;
    case CGM_GETPERCENT: return g ? g->model.percent_done() : 0;
    case CGM_GETREPAINTS: return g ? g->repaints : 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

int get(HWND gauge_window, UINT msg) {
    return static_cast<int>(SendMessageW(gauge_window, msg, 0, 0));
}
void set(HWND gauge_window, UINT msg, int value) {
    SendMessageW(gauge_window, msg, static_cast<WPARAM>(static_cast<INT_PTR>(value)), 0);
}

}  // namespace

bool register_gauge_class() {
    // The static runs the registration once and keeps its result, so a failure is also remembered
    // and not retried.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = gauge_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = TCGAUGE_CLASS;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

HWND create_gauge(HWND parent, int x, int y, int width, int height, int id) {
    if (!register_gauge_class()) return nullptr;
    return CreateWindowExW(0, TCGAUGE_CLASS, L"", WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                           nullptr);
}

void gauge_set_min(HWND gauge_window, int value) { set(gauge_window, CGM_SETMINVALUE, value); }
void gauge_set_max(HWND gauge_window, int value) { set(gauge_window, CGM_SETMAXVALUE, value); }
void gauge_set_progress(HWND gauge_window, int value) { set(gauge_window, CGM_SETPROGRESS, value); }
int gauge_min(HWND gauge_window) { return get(gauge_window, CGM_GETMINVALUE); }
int gauge_max(HWND gauge_window) { return get(gauge_window, CGM_GETMAXVALUE); }
int gauge_progress(HWND gauge_window) { return get(gauge_window, CGM_GETPROGRESS); }
int gauge_percent(HWND gauge_window) { return get(gauge_window, CGM_GETPERCENT); }
int gauge_repaints(HWND gauge_window) { return get(gauge_window, CGM_GETREPAINTS); }

}  // namespace win32ui
