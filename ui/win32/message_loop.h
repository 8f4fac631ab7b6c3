// Message loops: the program's, a modal run over a disabled owner, and a
// bounded pump for tests.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "ui/core/view.h"

namespace win32ui {

// Handles one retrieved message: keyboard navigation (Tab, arrows) within
// the top-level window it belongs to, otherwise translated and dispatched.
void dispatch_message(MSG& msg);

// Runs until WM_QUIT; returns its exit code.
int run_message_loop();

// Shows dialog over owner modally: the owner is disabled, and a nested loop
// runs until modal_result() is not ui_core::mrNone or the dialog is
// destroyed. The owner is enabled again before the dialog is hidden, so it
// gets the focus back. Returns modal_result(), or ui_core::mrCancel when the
// dialog went away or WM_QUIT came (which is posted again for the outer loop).
int run_modal(HWND dialog, HWND owner, const std::function<int()>& modal_result);

// Called with the dialog once a modal run has shown it, inside its loop:
// tests drive modal windows from here. An empty hook removes it.
void set_modal_hook(std::function<void(HWND dialog)> hook);

// Handles messages until pred() holds or the timeout passes; returns pred().
// Waits for messages in between, so sent reports arrive at once.
bool pump_messages_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

}  // namespace win32ui
