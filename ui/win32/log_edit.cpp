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

void append_log_line(HWND edit, const std::string& text) { append_log_lines(edit, {text}); }

void append_log_lines(HWND edit, const std::vector<std::string>& texts) {
    const int length = GetWindowTextLengthW(edit);
    // A line is preceded by CR LF unless the log is still empty; an empty
    // line in an empty log leaves it empty.
    std::wstring batch;
    bool empty = length == 0;
    for (const std::string& text : texts) {
        if (!empty) batch += L"\r\n";
        const std::size_t before = batch.size();
        batch += to_utf16(text);
        if (batch.size() > before) empty = false;
    }
    if (batch.empty()) return;
    // Wine's edit goes over its whole text on every change, painted or not
    // (its RichEdit does too): the batch is one change, whatever its size.
    // The selection goes to the end first, so the lines never replace what
    // the operator selected; replacing an empty selection at the end is the
    // cheapest append there is, and WM_SETTEXT would lay out the whole log
    // again.
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(batch.c_str()));
}

}  // namespace win32ui
