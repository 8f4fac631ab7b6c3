// The four windows' controls as tables (kind, name, caption, place, tab
// order, font) and the one routine that creates a form's controls from them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace win32ui {

enum class control_kind {
    group_box,       // a container: its controls lie in it and tab within it
    label,           // static text, no click
    click_label,     // static text that takes the clicks on it
    edit,            // single line, flat
    read_only_edit,  // single line, flat, shows the start of a long text
    memo,            // multi-line, word wrap, no scroll bars
    button,
    check_box,
    list_box,
    gauge,
    picture,         // an empty picture that takes its clicks
};

enum class font_kind { form, log, form_bold, splash_bold, splash_bold_underline };

struct control_layout {
    const char* name;
    control_kind kind;
    int parent;           // index of the containing group box in the table; -1: the form
    const char* caption;  // UTF-8; nullptr: none
    int left, top, width, height;
    int tab;              // order among the controls of the same parent; -1: after those
    bool tab_stop;
    font_kind font;
};

struct form_layout {
    const char* name;
    const char* caption;
    int width, height;  // outer size, or the client area when client_size
    bool client_size;
    DWORD style, ex_style;
    const control_layout* controls;
    std::size_t count;
};

extern const form_layout kMainForm;
extern const form_layout kSearchForm;
extern const form_layout kModuleForm;
extern const form_layout kSplashForm;

// The control ids: the control's index in its table plus this base, so no id
// meets IDOK or IDCANCEL, which the dialog keys send.
constexpr int kFirstControlId = 100;

// The table index of a control name; -1 when the form has none of that name.
int control_index(const form_layout& form, const char* name);

// The outer window size that gives the form its size.
SIZE form_outer_size(const form_layout& form);

// The font of a kind: the form font "굴림" of 12 pixels, the log's "굴림체",
// and the bold and underlined ones of the search dialog and the splash.
HFONT control_font(font_kind kind);

// Creates the form's controls in tab order (the others after them, later
// table entries above earlier ones) and gives each its font; returns the
// handles by table index. Group boxes pass their controls' notifications on
// to the form.
std::vector<HWND> create_controls(HWND form, const form_layout& layout);

// The control of that name on a form made from layout, found among its
// descendants by id; nullptr when there is none.
HWND find_control(HWND form, const form_layout& layout, const char* name);

// A label sized to its text; underlined text keeps room below for its line.
void fit_label_to_text(HWND label, bool underlined);

// The answer to WM_CTLCOLORSTATIC on a form: labels and check boxes on the
// form's face; a read-only edit in the normal edit's colours, not the grey
// of a disabled one.
HBRUSH static_colours(HWND control, HDC dc);

}  // namespace win32ui
