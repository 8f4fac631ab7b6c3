// Message boxes, picker, web page, program folder and fonts over the W API.
#include "ui/win32/app_support.h"

#include <commdlg.h>
#include <shellapi.h>

#include <initializer_list>
#include <map>
#include <vector>

#include "platform/win32_path.h"
#include "ui/win32/utf16.h"

namespace win32ui {

namespace {

message_handler g_message_handler;
url_opener g_url_opener;
file_picker g_file_picker;
std::string g_program_folder;
// Every form lives in the GUI thread, and so do the boxes.
HWND g_modal_form = nullptr;
HWND g_main_form = nullptr;

// The program file's path, as long as it is: a full buffer means it was cut.
std::wstring module_path() {
    constexpr std::size_t longest_path = 32768;
    std::vector<wchar_t> buffer(MAX_PATH);
    while (buffer.size() <= 2 * longest_path) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

std::size_t last_separator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

void show_box(message_kind kind, const std::string& text) {
    const std::string title = program_title();
    const HWND owner = box_owner();
    const UINT flags = MB_OK | (kind == message_kind::error ? MB_ICONERROR : 0u);
    if (g_message_handler) {
        g_message_handler(kind, title, text, owner, flags);
        return;
    }
    MessageBoxW(owner, to_utf16(text).c_str(), to_utf16(title).c_str(), flags);
}

bool system_picker(HWND owner, const std::string& current, std::string& chosen) {
    // Room for a long path; the dialog fails rather than cut a longer one.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring initial = to_utf16(current);
    // The folder and name of the current path; a path that ends in a
    // separator opens its folder with an empty name.
    std::wstring folder, name = initial;
    const std::size_t cut = last_separator(initial);
    if (cut != std::wstring::npos) {
        folder = initial.substr(0, cut + 1);
        name = initial.substr(cut + 1);
    }
    // The buffer is zero-filled, so a name shorter than it stays terminated; a longer one is left
    // out and the dialog opens with an empty name. From C:\img\a.bin the buffer gets a.bin and the
    // folder is C:\img\.
    if (name.size() < file.size()) name.copy(file.data(), name.size());
    const std::wstring title = L"플래쉬 이미지 파일";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.c_str();
    // OFN_NOCHANGEDIR keeps the process's current folder as it was, so relative paths keep their
    // meaning after the dialog.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn)) return false;
    chosen = to_utf8(file.data());
    return true;
}

int CALLBACK note_found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found_flag) {
    *reinterpret_cast<bool*>(found_flag) = true;
    // Zero stops the enumeration: one match is enough.
    return 0;
}

bool face_installed(const std::wstring& face) {
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    // At most 31 characters are copied, which leaves the last zero of the cleared structure as
    // terminator.
    face.copy(query.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &query, note_found, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

HFONT make_font(int pixel_height, std::initializer_list<const wchar_t*> faces, bool fixed_pitch) {
    std::wstring face;
    for (const wchar_t* candidate : faces) {
        if (face_installed(candidate)) {
            face = candidate;
            break;
        }
    }
    if (face.empty()) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        face = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
                   ? metrics.lfMessageFont.lfFaceName
                   : L"MS Shell Dlg 2";
    }
    // A negative height asks for the character height, as the forms give it.
    return CreateFontW(-pixel_height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       (fixed_pitch ? FIXED_PITCH : DEFAULT_PITCH) | FF_DONTCARE, face.c_str());
}

// The key is the height alone, so each set of faces needs a map of its own; with a shared map
// log_font(12) could get the font form_font(12) made. The cache keeps the handle, and callers must
// not delete it.
HFONT cached_font(std::map<int, HFONT>& cache, int pixel_height,
                  std::initializer_list<const wchar_t*> faces, bool fixed_pitch) {
    auto it = cache.find(pixel_height);
    if (it != cache.end()) return it->second;
    HFONT font = make_font(pixel_height, faces, fixed_pitch);
    cache[pixel_height] = font;
    return font;
}

}  // namespace

void set_message_handler(message_handler handler) { g_message_handler = std::move(handler); }

void show_message(const std::string& text) { show_box(message_kind::information, text); }

void show_error_box(const std::string& text) { show_box(message_kind::error, text); }

HWND box_owner() {
    HWND owner = g_modal_form != nullptr ? g_modal_form : g_main_form;
    while (owner != nullptr && !IsWindowVisible(owner)) owner = GetWindow(owner, GW_OWNER);
    return owner;
}

box_owner_scope::box_owner_scope(HWND form) : previous_(g_modal_form) { g_modal_form = form; }

box_owner_scope::~box_owner_scope() { g_modal_form = previous_; }

void set_main_form(HWND form) { g_main_form = form; }

HWND main_form() { return g_main_form; }

std::string program_title() {
    std::wstring path = module_path();
    const std::size_t cut = last_separator(path);
    if (cut != std::wstring::npos) path.erase(0, cut + 1);
    const std::size_t dot = path.find_last_of(L'.');
    // The folder is already gone, so a dot in it cannot cut the name. Only the last extension
    // goes: flash.v1.exe becomes flash.v1, and a name whose sole dot comes first stays whole.
    if (dot != std::wstring::npos && dot != 0) path.erase(dot);
    return to_utf8(path);
}

std::string program_folder() {
    if (!g_program_folder.empty()) return g_program_folder;
    // The "\\?\" form of a long path goes; the file functions put it back.
    std::string path = platform::from_win32_path(module_path());
    const std::size_t cut = path.find_last_of("\\/");
    path.erase(cut == std::string::npos ? 0 : cut + 1);
    if (path.empty()) path = ".\\";
    return path;
}

void set_program_folder_for_tests(const std::string& folder) {
    g_program_folder = folder;
    if (!g_program_folder.empty() && g_program_folder.back() != '\\' && g_program_folder.back() != '/')
        g_program_folder += '\\';
}

void set_url_opener(url_opener opener) { g_url_opener = std::move(opener); }

void open_web_page(const std::string& address) {
    if (g_url_opener) {
        g_url_opener(address);
        return;
    }
    ShellExecuteW(nullptr, L"open", to_utf16(address).c_str(), nullptr, nullptr, SW_SHOW);
}

void set_file_picker(file_picker picker) { g_file_picker = std::move(picker); }

bool pick_image_file(HWND owner, const std::string& current, std::string& chosen) {
    if (g_file_picker) return g_file_picker(owner, current, chosen);
    return system_picker(owner, current, chosen);
}

HFONT form_font(int pixel_height) {
    static std::map<int, HFONT> cache;
    return cached_font(cache, pixel_height, {L"굴림", L"Gulim", L"NanumGothic", L"Malgun Gothic"}, false);
}

HFONT log_font(int pixel_height) {
    static std::map<int, HFONT> cache;
    return cached_font(cache, pixel_height,
                       {L"굴림체", L"GulimChe", L"NanumGothicCoding", L"Courier New"}, true);
}

std::string font_face(HFONT font) {
    LOGFONTW lf{};
    // GetObjectW gives back the face the font was asked for, which need not be the one the system
    // draws with.
    if (font == nullptr || GetObjectW(font, sizeof lf, &lf) == 0) return {};
    return to_utf8(lf.lfFaceName);
}

}  // namespace win32ui
