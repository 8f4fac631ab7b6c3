// The four windows' control tables and their creation.
#include "ui/win32/form_layout.h"

#include <algorithm>
#include <map>
#include <cstring>
#include <string>

#include "ui/win32/TCGauge.h"
#include "ui/win32/app_support.h"
#include "ui/win32/log_edit.h"
#include "ui/win32/utf16.h"

namespace win32ui {

namespace {

using K = control_kind;
using F = font_kind;

// Turns constant tables into live forms. A form_layout points at its controls, and create_controls
// makes a child window from each entry, first those on the form itself and then those in the group
// boxes, with class, id and font. The entry's table index ties the parts together: it places the
// handle in the returned vector, gives the control id, and serves as parent number for entries
// inside a box. Group boxes are subclassed on the way so that messages from their controls reach
// the form. Moving an entry therefore means correcting the parent numbers that refer to it.
constexpr DWORD kSizeableFrame = WS_OVERLAPPEDWINDOW;
constexpr DWORD kDialogFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// Left, top, width, height within the parent; tab order within the parent.
const control_layout kMainControls[] = {
    {"GroupBox2", K::group_box, -1, "[ 장치 ]", 4, 6, 637, 67, 1, false, F::form},
    {"Label1", K::label, 0, "장치이름", 16, 21, 48, 12, -1, false, F::form},
    {"edDeviceName", K::read_only_edit, 0, nullptr, 68, 17, 121, 18, 0, true, F::form},
    {"Label8", K::label, 0, "포트", 194, 20, 24, 12, -1, false, F::form},
    {"edPortName", K::read_only_edit, 0, nullptr, 225, 17, 104, 18, 5, true, F::form},
    {"cbTRXDebug", K::check_box, 0, "통신 디버그", 368, 16, 97, 17, 4, true, F::form},
    {"btnSearchDevice", K::button, 0, "장치 찾기", 480, 17, 73, 35, 1, true, F::form},
    {"btnSelectModule", K::button, 0, "모듈 선택", 552, 17, 73, 35, 3, true, F::form},
    {"Label2", K::label, 0, "기능이름", 16, 37, 48, 12, -1, false, F::form},
    {"edDevFunc", K::read_only_edit, 0, nullptr, 68, 34, 397, 18, 2, true, F::form},
    {"GroupBox1", K::group_box, -1, "[타켓 플래쉬 정보]", 5, 80, 636, 137, 0, false, F::form},
    {"Label3", K::label, 10, "이미지", 25, 21, 36, 12, -1, false, F::form},
    {"edImageName", K::edit, 10, nullptr, 68, 18, 469, 18, 0, true, F::form},
    {"btnSelectImageName", K::button, 10, "파일찾기", 544, 16, 81, 26, 1, true, F::form},
    {"Label6", K::label, 10, "플래쉬", 25, 44, 36, 12, -1, false, F::form},
    {"edFlashModel", K::edit, 10, nullptr, 68, 40, 469, 18, 6, true, F::form},
    {"btnWriteFlash", K::button, 10, "쓰기", 544, 45, 81, 26, 2, true, F::form},
    {"Label7", K::label, 10, "정보", 32, 61, 24, 12, -1, false, F::form},
    {"edFlashInfo", K::edit, 10, nullptr, 68, 57, 469, 18, 7, true, F::form},
    {"btnVerifyFlash", K::button, 10, "검사", 544, 75, 81, 26, 3, true, F::form},
    {"Label5", K::label, 10, "진행내용", 12, 90, 48, 12, -1, false, F::form},
    {"edCurrentState", K::read_only_edit, 10, nullptr, 68, 84, 469, 18, 5, false, F::form},
    {"Label4", K::label, 10, "진행도", 23, 109, 36, 12, -1, false, F::form},
    {"cgProcess", K::gauge, 10, nullptr, 68, 104, 469, 25, -1, false, F::form},
    {"btnStop", K::button, 10, "중지", 544, 105, 81, 26, 4, true, F::form},
    {"meLog", K::memo, -1, nullptr, 6, 224, 633, 257, 2, true, F::log},
};

const control_layout kSearchControls[] = {
    {"cgProcess", K::gauge, -1, nullptr, 8, 28, 489, 25, -1, false, F::form},
    {"btnStop", K::button, -1, "중지", 422, 59, 75, 25, 0, true, F::form},
    {"lbMsg", K::label, -1, "진행 상태", 9, 9, 57, 12, -1, false, F::form_bold},
};

// The parent numbers are positions in this table: 2 is GroupBox2 and 4 is GroupBox3, so an entry
// added above them shifts both.
const control_layout kModuleControls[] = {
    {"GroupBox1", K::group_box, -1, "[ 모듈 목록 ]", 8, 8, 241, 305, 0, false, F::form},
    {"lbModuleList", K::list_box, 0, nullptr, 8, 18, 225, 279, 0, true, F::form},
    {"GroupBox2", K::group_box, -1, "[ 모듈정보 ]", 256, 8, 601, 105, 1, false, F::form},
    {"meModuleInfo", K::memo, 2, nullptr, 8, 18, 585, 79, 0, true, F::form},
    {"GroupBox3", K::group_box, -1, "[타켓 플래쉬 정보]", 256, 120, 604, 81, 3, false, F::form},
    {"Label5", K::label, 4, "진행내용", 12, 24, 48, 12, -1, false, F::form},
    {"edCurrentState", K::read_only_edit, 4, nullptr, 68, 20, 525, 18, 0, false, F::form},
    {"Label4", K::label, 4, "진행도", 23, 51, 36, 12, -1, false, F::form},
    {"cgProcess", K::gauge, 4, nullptr, 68, 46, 525, 25, -1, false, F::form},
    {"btnWriteFlash", K::button, -1, "쓰기", 688, 212, 81, 43, 4, true, F::form},
    {"btnStop", K::button, -1, "중지", 776, 212, 81, 43, 5, true, F::form},
    {"btnClose", K::button, -1, "닫기", 688, 262, 169, 44, 2, true, F::form},
};

// Later entries lie above earlier ones: the labels take the clicks on their
// area, the picture those on its own, the form those on its margin.
const control_layout kSplashControls[] = {
    {"Image1", K::picture, -1, nullptr, 8, 8, 777, 545, -1, false, F::form},
    {"Label1", K::click_label, -1, "WDX : Varnoc & MIV Project", 56, 64, 0, 13, -1, false, F::splash_bold},
    {"Label2", K::click_label, -1, "클릭하면 프로그램이 시작됩니다.", 544, 520, 0, 13, -1, false,
     F::splash_bold_underline},
    {"Label3", K::click_label, -1, "VO-DIZI-DED V1.0", 56, 80, 0, 13, -1, false, F::splash_bold},
    {"Label4", K::click_label, -1, nullptr, 56, 96, 0, 13, -1, false, F::splash_bold},
    {"Label5", K::click_label, -1, nullptr, 632, 464, 0, 13, -1, false, F::splash_bold_underline},
};

// The window property that holds a box's former window procedure, set by create_controls and
// removed when the box is destroyed.
constexpr wchar_t kGroupProcProperty[] = L"zazuzad.group.proc";

// A group box is a button to the system: what its controls send it goes on
// to the form, which owns the handlers.
LRESULT CALLBACK group_box_proc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
    // Read before the switch, because WM_NCDESTROY removes the property and still has to be passed
    // on.
    const auto old_proc = reinterpret_cast<WNDPROC>(GetPropW(box, kGroupProcProperty));
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
            // The form's answer goes back as the box's own, so the brush returned for a colour
            // message reaches the control that asked.
            return SendMessageW(GetParent(box), message, wparam, lparam);
        case WM_ERASEBKGND: {
            // Its form clips its children, so the box paints its own face.
            RECT area;
            GetClientRect(box, &area);
            FillRect(reinterpret_cast<HDC>(wparam), &area, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_NCDESTROY:
            RemovePropW(box, kGroupProcProperty);
            break;
        default:
            break;
    }
    return CallWindowProcW(old_proc, box, message, wparam, lparam);
}

// The memos' text keeps a few pixels off their left and right border: half
// the font's average character width, 3 pixels for the 12-pixel fonts.
// EC_USEFONTINFO gives no margin at all for some faces (the log's under Wine).
void set_memo_margins(HWND memo) {
    HDC dc = GetDC(memo);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(memo, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(memo, dc);
    const int margin = std::max<int>(2, metrics.tmAveCharWidth / 2);
    SendMessageW(memo, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
}

// What a control kind adds to the CreateWindowExW call; create_controls joins the style with the
// bits common to every child.
struct window_class {
    const wchar_t* name;
    DWORD style;
    DWORD ex_style;
};

window_class class_of(control_kind kind) {
    switch (kind) {
        case K::group_box:
            // WS_EX_CONTROLPARENT lets the dialog keys tab into the box, and WS_CLIPCHILDREN keeps
            // the box's own background fill from covering the controls in it.
            return {L"BUTTON", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
        case K::label:
            return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
        case K::click_label:
            // Without SS_NOTIFY a static control sends no STN_CLICKED to its parent.
            return {L"STATIC", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0};
        case K::edit:
            return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER, 0};
        case K::read_only_edit:
            return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, 0};
        case K::memo:
            return {L"EDIT", ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                    WS_EX_CLIENTEDGE};
        case K::button:
            return {L"BUTTON", BS_PUSHBUTTON, 0};
        case K::check_box:
            return {L"BUTTON", BS_AUTOCHECKBOX, 0};
        case K::list_box:
            return {L"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, WS_EX_CLIENTEDGE};
        case K::gauge:
            return {TCGAUGE_CLASS, 0, 0};
        case K::picture:
            return {L"STATIC", SS_NOTIFY, 0};
    }
    return {L"STATIC", 0, 0};
}

}  // namespace

// The size here is the outer window, frame included, so form_outer_size returns 656 by 525
// unchanged.
const form_layout kMainForm = {"frmMain", "ZAZUZAD V1.0", 656, 525, false,
                             kSizeableFrame | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                             kMainControls, std::size(kMainControls)};
const form_layout kSearchForm = {"frmSearchDevice", "장치 찾기", 505, 90, true,
                               kDialogFrame | WS_CLIPCHILDREN,
                               WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kSearchControls,
                               std::size(kSearchControls)};
const form_layout kModuleForm = {"frmModuleUpdate", "모듈 업데이트", 875, 366, false,
                               (kSizeableFrame & ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) |
                                   WS_CLIPCHILDREN,
                               WS_EX_CONTROLPARENT, kModuleControls, std::size(kModuleControls)};
const form_layout kSplashForm = {"frmSplash", "frmSplash", 797, 561, true, WS_POPUP, 0,
                               kSplashControls, std::size(kSplashControls)};

// Names are compared exactly. They are unique within a table but come back across tables, such as
// btnStop, so an index is valid for this form alone.
int control_index(const form_layout& form, const char* name) {
    for (std::size_t i = 0; i < form.count; ++i)
        if (std::strcmp(form.controls[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

SIZE form_outer_size(const form_layout& form) {
    if (!form.client_size) return {form.width, form.height};
    // AdjustWindowRectEx grows a rectangle at 0, 0 outwards, so left and top can become negative
    // and the size is a difference of edges. FALSE says the form has no menu. The splash's bare
    // WS_POPUP adds nothing, so it stays 797 by 561.
    RECT rect = {0, 0, form.width, form.height};
    AdjustWindowRectEx(&rect, form.style, FALSE, form.ex_style);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The plain kinds come straight from the caches behind form_font and log_font; the others are
// built from such a font by changing weight and underline. The handles stay in the caches, so no
// caller may delete them.
HFONT control_font(font_kind kind) {
    // The bold and underlined faces are the form font's own, made once.
    static std::map<font_kind, HFONT> derived;
    switch (kind) {
        case F::form:
            return form_font(12);
        case F::log:
            return log_font(12);
        default:
            break;
    }
    auto found = derived.find(kind);
    if (found != derived.end()) return found->second;
    LOGFONTW face = {};
    // GetObjectW copies the base font's description, so face and height carry over: 12 pixels for
    // form_bold, 13 for both splash kinds.
    GetObjectW(form_font(kind == F::form_bold ? 12 : 13), sizeof face, &face);
    face.lfWeight = FW_BOLD;
    face.lfUnderline = kind == F::splash_bold_underline;
    HFONT font = CreateFontIndirectW(&face);
    derived[kind] = font;
    return font;
}

std::vector<HWND> create_controls(HWND form, const form_layout& layout) {
    register_gauge_class();
    std::vector<HWND> handles(layout.count, nullptr);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(form, GWLP_HINSTANCE));
    // Creation order is tab order, and the first created lies on top.
    auto create_children = [&](int parent) {
        std::vector<int> order;
        for (std::size_t i = 0; i < layout.count; ++i)
            if (layout.controls[i].parent == parent) order.push_back(static_cast<int>(i));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int ta = layout.controls[a].tab, tb = layout.controls[b].tab;
            if ((ta < 0) != (tb < 0)) return tb < 0;
            if (ta < 0) return a > b;
            return ta < tb;
        });
        HWND parent_window = parent < 0 ? form : handles[static_cast<std::size_t>(parent)];
        for (const int i : order) {
            const control_layout& c = layout.controls[i];
            const window_class wc = class_of(c.kind);
            DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | wc.style;
            if (c.tab_stop) style |= WS_TABSTOP;
            const std::wstring caption = c.caption ? to_utf16(c.caption) : std::wstring();
            HWND control = CreateWindowExW(
                wc.ex_style, wc.name, caption.c_str(), style, c.left, c.top, c.width, c.height,
                parent_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)),
                instance, nullptr);
            handles[static_cast<std::size_t>(i)] = control;
            if (control == nullptr) continue;
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(control_font(c.font)), FALSE);
            if (c.kind == K::group_box) {
                SetPropW(control, kGroupProcProperty,
                         reinterpret_cast<HANDLE>(GetWindowLongPtrW(control, GWLP_WNDPROC)));
                SetWindowLongPtrW(control, GWLP_WNDPROC,
                                  reinterpret_cast<LONG_PTR>(&group_box_proc));
            }
            if (c.kind == K::memo) {
                raise_text_limit(control);
                set_memo_margins(control);
            }
            // Labels size themselves to their font, which may be taller than
            // the form's 12 pixels.
            if (c.kind == K::label || c.kind == K::click_label)
                fit_label_to_text(control, c.font == F::splash_bold_underline);
        }
    };
    create_children(-1);
    for (std::size_t i = 0; i < layout.count; ++i)
        if (layout.controls[i].kind == K::group_box) create_children(static_cast<int>(i));
    return handles;
}

namespace {

// Carries the wanted id into the EnumChildWindows callback and the match back out.
struct control_search {
    int id;
    HWND found;
};

BOOL CALLBACK match_control_id(HWND child, LPARAM data) {
    auto* search = reinterpret_cast<control_search*>(data);
    if (GetDlgCtrlID(child) != search->id) return TRUE;
    search->found = child;
    // FALSE ends the enumeration; the ids come from table indexes and do not repeat within a form,
    // so the first match is the control.
    return FALSE;
}

}  // namespace

HWND find_control(HWND form, const form_layout& layout, const char* name) {
    control_search search = {kFirstControlId + control_index(layout, name), nullptr};
    // An unknown name has index -1, which gives id 99, one below the base.
    if (search.id < kFirstControlId) return nullptr;
    // EnumChildWindows also visits the controls inside group boxes, which GetDlgItem on the form
    // would miss.
    EnumChildWindows(form, &match_control_id, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void fit_label_to_text(HWND label, bool underlined) {
    const int length = GetWindowTextLengthW(label);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(label, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    int height = std::max<int>(size.cy, metrics.tmHeight);
    // The underline runs in the descent; keep the whole cell and one more row.
    if (underlined) height = std::max<int>(height, metrics.tmAscent + metrics.tmDescent + 1);
    // Copied bits would keep pieces of the last text where the new one
    // differs: the whole label is painted again.
    SetWindowPos(label, nullptr, 0, 0, size.cx, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

HBRUSH static_colours(HWND control, HDC dc) {
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    // Read-only edits ask for colours with WM_CTLCOLORSTATIC just as labels do, so class and style
    // have to tell them apart. The comparison ignores case because the system registers the class
    // as Edit.
    const bool read_only_edit =
        _wcsicmp(name, L"EDIT") == 0 && (GetWindowLongW(control, GWL_STYLE) & ES_READONLY);
    const int colour = read_only_edit ? COLOR_WINDOW : COLOR_BTNFACE;
    SetBkColor(dc, GetSysColor(colour));
    SetTextColor(dc, GetSysColor(read_only_edit ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    // A system brush: whoever receives it must not delete it.
    return GetSysColorBrush(colour);
}

}  // namespace win32ui
