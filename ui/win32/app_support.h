// What the windows need from Windows beside their controls: message boxes,
// the file picker, the web page, the program folder and title, and fonts.
// Texts are UTF-8; they are converted at the call into Windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace win32ui {

enum class message_kind { information, error };

// Every message box goes through here; tests replace the handler so that no
// box blocks them. The handler gets what MessageBoxW would: the owner
// (box_owner(), nullptr for none) and the MB_ flags. An empty handler
// restores the boxes.
using message_handler = std::function<void(message_kind kind, const std::string& title,
                                           const std::string& text, HWND owner, UINT flags)>;
void set_message_handler(message_handler handler);

// A box with an OK button, modal to box_owner(), titled with
// program_title(); the error box carries the error icon.
void show_message(const std::string& text);
void show_error_box(const std::string& text);

// A box is owned by the form that raised it, so that it stays modal to that
// form even while another program is active: the form of the innermost modal
// run under way (the only form of the program that takes input then), else
// the main form. A hidden owner gives way to the first visible one of its
// own owners; nullptr when there is none.
HWND box_owner();
// While it lives (a modal run of form), form owns the boxes.
class box_owner_scope {
public:
    explicit box_owner_scope(HWND form);
    ~box_owner_scope();
    box_owner_scope(const box_owner_scope&) = delete;
    box_owner_scope& operator=(const box_owner_scope&) = delete;

private:
    HWND previous_;
};
// The main form, for boxes raised outside every form; nullptr once it is gone.
void set_main_form(HWND form);
HWND main_form();

// The program file's name without its extension.
std::string program_title();

// The folder of the program file, ending with '\'. Tests point it at a
// folder of their own; an empty folder restores the program's.
std::string program_folder();
void set_program_folder_for_tests(const std::string& folder);

// Opens a web address with the system's browser (ShellExecuteW "open");
// failures are not reported. Tests replace the opener.
using url_opener = std::function<void(const std::string& address)>;
void set_url_opener(url_opener opener);
void open_web_page(const std::string& address);

// The image picker: an open dialog titled "플래쉬 이미지 파일" on the
// folder and name of current, with no filter, that accepts names of files
// that do not exist. true and the full path in chosen when confirmed.
// Tests replace it.
using file_picker = std::function<bool(HWND owner, const std::string& current, std::string& chosen)>;
void set_file_picker(file_picker picker);
bool pick_image_file(HWND owner, const std::string& current, std::string& chosen);

// "굴림" (the windows) and the fixed-pitch "굴림체" (the log) at a character
// height in pixels, or the first installed fallback (Gulim, NanumGothic, ...;
// GulimChe, NanumGothicCoding, ...), else the system's dialog font. Made
// once per height and kept for the program's life.
HFONT form_font(int pixel_height);
HFONT log_font(int pixel_height);
// The face a font was made with, for tests.
std::string font_face(HFONT font);

}  // namespace win32ui
