// Every control of the four forms on the real windows: its parent, its
// place and size within the parent, and its caption, as the forms are
// drawn up; a control moved, resized or renamed in one place shows here.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "tests/win32/win32_test_support.h"
#include "ui/win32/form_layout.h"
#include "ui/win32/form_view.h"
#include "ui/win32/front_end_win32.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_dispatcher.h"

namespace {

using namespace win32ui;
using ui_core::window_kind;
using test_support::name_of;
using test_support::quiet_core;
using test_support::rect_in_parent;
using test_support::window_text;

constexpr int kAny = -1;  // not drawn up for this control

struct control_row {
    window_kind form;
    const char* name;
    const char* parent;   // "" for the form itself
    const char* caption;  // nullptr: not drawn up
    int left, top, width, height;
    bool label;  // a label's size follows its text and font
};

constexpr window_kind M = window_kind::main, S = window_kind::search_device, U = window_kind::module_update,
                      P = window_kind::splash;

const control_row kRows[] = {
    // The main window.
    {M, "GroupBox2", "", "[ 장치 ]", 4, 6, 637, 67, false},
    {M, "Label1", "GroupBox2", "장치이름", 16, 21, 48, 12, true},
    {M, "edDeviceName", "GroupBox2", "", 68, 17, 121, 18, false},
    {M, "Label8", "GroupBox2", "포트", 194, 20, 24, 12, true},
    {M, "edPortName", "GroupBox2", "", 225, 17, 104, 18, false},
    {M, "cbTRXDebug", "GroupBox2", "통신 디버그", 368, 16, 97, 17, false},
    {M, "btnSearchDevice", "GroupBox2", "장치 찾기", 480, 17, 73, 35, false},
    {M, "btnSelectModule", "GroupBox2", "모듈 선택", 552, 17, 73, 35, false},
    {M, "Label2", "GroupBox2", "기능이름", 16, 37, 48, 12, true},
    {M, "edDevFunc", "GroupBox2", "", 68, 34, 397, 18, false},
    {M, "GroupBox1", "", "[타켓 플래쉬 정보]", 5, 80, 636, 137, false},
    {M, "Label3", "GroupBox1", "이미지", 25, 21, 36, 12, true},
    {M, "edImageName", "GroupBox1", "", 68, 18, 469, 18, false},
    {M, "btnSelectImageName", "GroupBox1", "파일찾기", 544, 16, 81, 26, false},
    {M, "Label6", "GroupBox1", "플래쉬", 25, 44, 36, 12, true},
    {M, "edFlashModel", "GroupBox1", "", 68, 40, 469, 18, false},
    {M, "btnWriteFlash", "GroupBox1", "쓰기", 544, 45, 81, 26, false},
    {M, "Label7", "GroupBox1", "정보", 32, 61, 24, 12, true},
    {M, "edFlashInfo", "GroupBox1", "", 68, 57, 469, 18, false},
    {M, "btnVerifyFlash", "GroupBox1", "검사", 544, 75, 81, 26, false},
    {M, "Label5", "GroupBox1", "진행내용", 12, 90, 48, 12, true},
    {M, "edCurrentState", "GroupBox1", "", 68, 84, 469, 18, false},
    {M, "Label4", "GroupBox1", "진행도", 23, 109, 36, 12, true},
    {M, "cgProcess", "GroupBox1", nullptr, 68, 104, 469, 25, false},
    {M, "btnStop", "GroupBox1", "중지", 544, 105, 81, 26, false},
    {M, "meLog", "", "", 6, 224, 633, 257, false},
    // The search dialog.
    {S, "cgProcess", "", nullptr, 8, 28, 489, 25, false},
    {S, "btnStop", "", "중지", 422, 59, 75, 25, false},
    {S, "lbMsg", "", "진행 상태", 9, 9, 57, 12, true},
    // The module dialog: sizes only where they are drawn up.
    {U, "GroupBox1", "", "[ 모듈 목록 ]", kAny, kAny, 241, 305, false},
    {U, "lbModuleList", "GroupBox1", nullptr, kAny, kAny, kAny, kAny, false},
    {U, "GroupBox2", "", "[ 모듈정보 ]", kAny, kAny, 601, 105, false},
    {U, "meModuleInfo", "GroupBox2", nullptr, kAny, kAny, kAny, kAny, false},
    {U, "GroupBox3", "", "[타켓 플래쉬 정보]", kAny, kAny, 604, 81, false},
    {U, "Label5", "GroupBox3", "진행내용", kAny, kAny, kAny, kAny, true},
    {U, "edCurrentState", "GroupBox3", "", kAny, kAny, kAny, kAny, false},
    {U, "Label4", "GroupBox3", "진행도", kAny, kAny, kAny, kAny, true},
    {U, "cgProcess", "GroupBox3", nullptr, kAny, kAny, kAny, kAny, false},
    {U, "btnWriteFlash", "", "쓰기", kAny, kAny, 81, 43, false},
    {U, "btnStop", "", "중지", kAny, kAny, 81, 43, false},
    {U, "btnClose", "", "닫기", kAny, kAny, 169, 44, false},
    // The splash: labels sized to their text.
    {P, "Image1", "", nullptr, 8, 8, 777, 545, false},
    {P, "Label1", "", "WDX : Varnoc & MIV Project", 56, 64, kAny, kAny, true},
    {P, "Label2", "", "클릭하면 프로그램이 시작됩니다.", 544, 520, kAny, kAny, true},
    {P, "Label3", "", "VO-DIZI-DED V1.0", 56, 80, kAny, kAny, true},
    {P, "Label4", "", nullptr, 56, 96, kAny, kAny, true},
    {P, "Label5", "", nullptr, 632, 464, kAny, kAny, true},
};

struct form_row {
    window_kind form;
    const char* caption;
    std::size_t controls;
};

const form_row kForms[] = {
    {M, "ZAZUZAD V1.0", 26}, {S, "장치 찾기", 3}, {U, "모듈 업데이트", 12}, {P, "frmSplash", 6}};

BOOL CALLBACK count_child(HWND, LPARAM data) {
    ++*reinterpret_cast<std::size_t*>(data);
    return TRUE;
}

TEST(form_tables, every_control_has_its_parent_place_size_and_caption) {
    win32_dispatcher dispatcher;
    win32_front_end fe;
    quiet_core main_core(fe);
    form_view main_view(window_kind::main, main_core, nullptr);
    for (const form_row& f : kForms) {
        SCOPED_TRACE(f.caption);
        quiet_core core(fe);
        form_view view(f.form, core, f.form == M ? nullptr : main_view.window());
        EXPECT_EQ(window_text(view.window()), f.caption);
        // No control more or fewer than drawn up.
        std::size_t children = 0;
        EnumChildWindows(view.window(), &count_child, reinterpret_cast<LPARAM>(&children));
        EXPECT_EQ(children, f.controls);
        const form_layout& layout = form_of(f.form);
        for (const control_row& r : kRows) {
            if (r.form != f.form) continue;
            SCOPED_TRACE(r.name);
            HWND c = find_control(view.window(), layout, r.name);
            ASSERT_NE(c, nullptr) << "no such control";
            HWND parent = GetParent(c);
            EXPECT_EQ(parent == view.window() ? std::string() : name_of(layout, parent), r.parent);
            if (r.caption) {
                EXPECT_EQ(window_text(c), r.caption);
            }
            const RECT got = rect_in_parent(c);
            const int want[] = {r.left, r.top, r.label ? kAny : r.width, r.label ? kAny : r.height};
            const int have[] = {got.left, got.top, got.right - got.left, got.bottom - got.top};
            const char* what[] = {"left", "top", "width", "height"};
            for (int i = 0; i < 4; ++i) {
                if (want[i] != kAny) {
                    EXPECT_EQ(have[i], want[i]) << what[i];
                }
            }
        }
    }

    // Where the module dialog's places are drawn up only against each other.
    quiet_core core(fe);
    form_view module(U, core, main_view.window());
    auto rect = [&](const char* name) { return rect_in_parent(find_control(module.window(), kModuleForm, name)); };
    EXPECT_GE(rect("GroupBox2").left, rect("GroupBox1").right) << "the list is the left column";
    EXPECT_GE(rect("GroupBox3").top, rect("GroupBox2").bottom) << "the progress lies below the description";
    EXPECT_GE(rect("btnStop").left, rect("btnWriteFlash").right) << "중지 lies right of 쓰기";
    EXPECT_EQ(rect("btnStop").top, rect("btnWriteFlash").top);
    EXPECT_GE(rect("btnClose").top, rect("btnWriteFlash").bottom) << "닫기 lies below the two";
}

}  // namespace
