// The log control: a multi-line edit that wraps words, has no scroll bars
// and whose text limit is raised, so it never stops growing silently.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win32ui {

// A child edit at the given place; editable, a tab stop, with a sunken border.
HWND create_log_edit(HWND parent, int x, int y, int width, int height, int id);

// Makes an existing multi-line edit a log: the text limit is raised as far
// as the edit goes.
void raise_text_limit(HWND edit);

// Appends text as the new last line (lines are separated by CR LF; the log
// does not end with one) and scrolls it into view.
void append_log_line(HWND edit, const std::string& text);
// Appends the texts as the new last lines in one change of the edit, with
// the text that append_log_line of each would give, and scrolls the last
// into view. The lines go to the end wherever the operator's selection is;
// the selection moves there with them.
void append_log_lines(HWND edit, const std::vector<std::string>& texts);

}  // namespace win32ui
