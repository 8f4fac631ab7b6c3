// The program's assembly of its windows over a recording front end: the
// main window and then the hidden splash over it, each core on its view and
// created, and every view gone before its core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"
#include "ui/core/program.h"

namespace {

using core_test::recording_front_end;
using core_test::recording_view;
using ui_core::control;
using ui_core::window_kind;

TEST(program, builds_the_main_window_then_the_hidden_splash_over_it) {
    test_support::temp_folder folder;
    ASSERT_FALSE(folder.path().empty());
    folder.write("config.ini", "[File]\nImageName=/images/board.bin\n");
    recording_front_end fe;
    fe.folder = folder.path();
    {
        ui_core::program run(fe);
        std::vector<window_kind> kinds;
        for (const recording_view* v : fe.live) kinds.push_back(v->kind);
        EXPECT_EQ(kinds, (std::vector<window_kind>{window_kind::main, window_kind::splash}));
        auto& main_view = static_cast<recording_view&>(run.main_view());
        auto& splash_view = static_cast<recording_view&>(run.splash_view());
        EXPECT_EQ(&main_view.core, &run.main());
        EXPECT_EQ(&splash_view.core, &run.splash());
        EXPECT_EQ(main_view.owner, nullptr);
        EXPECT_EQ(splash_view.owner, &main_view);
        EXPECT_EQ(ui_core::frmMain, &run.main());
        EXPECT_EQ(ui_core::frmSplash, &run.splash());
        // Each core draws on its own view, and both were created.
        EXPECT_EQ(run.main().Handle(), main_view.handle());
        EXPECT_EQ(run.main().FirstActivate, 1);
        EXPECT_EQ(main_view.text(control::edImageName), "/images/board.bin");
        EXPECT_EQ(splash_view.text(control::Label4), ui_core::kSplashCredit);
        EXPECT_FALSE(main_view.visible || splash_view.visible);
        run.show();
        EXPECT_TRUE(main_view.visible);
        EXPECT_FALSE(splash_view.visible || splash_view.shown);
        EXPECT_TRUE(fe.messages.empty() && fe.errors.empty());
    }
    EXPECT_TRUE(fe.live.empty());
    EXPECT_EQ(ui_core::frmMain, nullptr);
    EXPECT_EQ(ui_core::frmSplash, nullptr);
}

}  // namespace
