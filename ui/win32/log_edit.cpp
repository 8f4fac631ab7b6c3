// Log edit: creation and the one append path every log line takes.
#include "ui/win32/log_edit.h"

#include "ui/win32/utf16.h"

namespace win32ui {

HWND create_log_edit(HWND parent, int x, int y, int width, int height, int id) {
    // No ES_AUTOHSCROLL: the edit wraps words. No WS_VSCROLL or WS_HSCROLL.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, x, y, width, height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (edit != nullptr) raise_text_limit(edit);
    return edit;
}

void raise_text_limit(HWND edit) {
    // 0 asks for the largest limit the edit has.
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
}

void append_log_line(HWND edit, const std::string& text) {
    const int length = GetWindowTextLengthW(edit);
    std::wstring line = to_utf16(text);
    if (length > 0) line.insert(0, L"\r\n");
    // Replacing an empty selection at the end is the cheapest append there
    // is: WM_SETTEXT would lay out the whole log again. Wine's edit still
    // goes over its whole text on each change, painted or not; its RichEdit
    // does too, and turning redraw off or tracking the length gains nothing.
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
}

}  // namespace win32ui
