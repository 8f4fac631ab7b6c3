// The progress gauge as a window class of its own: black bar on white,
// single border, the whole percentage as text over the bar.
#pragma once

#include <windows.h>

namespace win32ui {

constexpr wchar_t TCGAUGE_CLASS[] = L"TCGauge";

// The gauge's own messages. The setters take the value in wParam (as a
// signed 32-bit int) and return nothing; the getters return the value.
enum : UINT {
    CGM_SETMINVALUE = WM_USER + 0x100,  // a minimum at or above the maximum is ignored
    CGM_SETMAXVALUE,                    // 0, or a maximum at or below the minimum, is ignored
    CGM_SETPROGRESS,                    // kept within the minimum .. maximum
    CGM_GETMINVALUE,
    CGM_GETMAXVALUE,
    CGM_GETPROGRESS,
    CGM_GETPERCENT,   // the whole percentage shown
    CGM_GETREPAINTS,  // how many repaints the gauge has asked for
};

// Registers the class once per process; true when it is available.
bool register_gauge_class();
// A child gauge of 0 .. 100 at progress 0; nullptr when it could not be made.
HWND create_gauge(HWND parent, int x, int y, int width, int height, int id);

void gauge_set_min(HWND gauge, int value);
void gauge_set_max(HWND gauge, int value);
void gauge_set_progress(HWND gauge, int value);
int gauge_min(HWND gauge);
int gauge_max(HWND gauge);
int gauge_progress(HWND gauge);
int gauge_percent(HWND gauge);
int gauge_repaints(HWND gauge);

}  // namespace win32ui
