// The file boundary on Windows, under Wine: the wide path form, files and
// module folders with Korean names and paths past 260 characters, what is
// no regular file, whole replaces, and config.ini as the system's own
// profile functions read it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/folder.h"
#include "platform/ini_file.h"
#include "platform/memory_stream.h"
#include "platform/win32_path.h"
#include "tests/platform/ini_cases.h"
#include "tests/support/path_names.h"
#include "tests/support/win32_files.h"

namespace {

using platform::file_read;
using platform::utf8_to_wide;
using platform::wide_to_utf8;

using test_support::long_form;

// A fresh folder under the system's temporary folder, with every file in
// it removed afterwards; paths are absolute and use '\'.
class win_folder {
public:
    win_folder()
        : root_(test_support::fresh_temp_folder(
              std::string("zazuzad-files-") + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}
    ~win_folder() { test_support::remove_tree(root_); }
    std::string path(const std::string& name = "") const { return root_ + name; }
    // Makes every folder of `relative` ('/' between its parts); its path.
    std::string make_folders(const std::string& relative) const {
        return test_support::make_folders(root_, relative);
    }
    void write(const std::string& path, const std::string& bytes) const {
        test_support::write_file_by_wide_name(path, bytes);
    }
    // Names in a folder, as the system gives them.
    static std::vector<std::wstring> names_in(const std::string& folder) {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        std::wstring pattern = long_form(folder);
        if (pattern.back() != L'\\') pattern += L'\\';
        const HANDLE find = FindFirstFileW((pattern + L"*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..") names.push_back(name);
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return names;
    }

private:
    std::string root_;  // ends with '\'
};

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(win_desk, the_code_page_is_the_one_of_the_desks_locale) {
    const char* expected = std::getenv("ZAZUZAD_TEST_CODE_PAGE");
    if (expected == nullptr) GTEST_SKIP() << "run-under-wine names the code page of its locale";
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
}

TEST(win_path, the_wide_form_of_each_path) {
    const std::string long_part(300, 'a');
    // With "C:\" in front, one character short of the plain form's limit.
    const std::string short_by_one(MAX_PATH - 12 - 4, 'b');
    const struct {
        const char* name;
        std::string path;
        std::wstring wide;
    } rows[] = {
        {"short", "C:\\images\\fw.bin", L"C:\\images\\fw.bin"},
        {"slashes", "C:/images/fw.bin", L"C:\\images\\fw.bin"},
        {"korean", "C:\\한글 폴더\\펌웨어.bin", L"C:\\한글 폴더\\펌웨어.bin"},
        {"one_short_of_the_limit", "C:\\" + short_by_one, L"C:\\" + utf8_to_wide(short_by_one)},
        {"at_the_limit", "C:\\" + short_by_one + "c", L"\\\\?\\C:\\" + utf8_to_wide(short_by_one) + L"c"},
        {"long", "C:\\x\\" + long_part, L"\\\\?\\C:\\x\\" + utf8_to_wide(long_part)},
        {"long_with_dots_and_doubled_separators", "C:\\x\\..\\y//z\\.\\" + long_part,
         L"\\\\?\\C:\\y\\z\\" + utf8_to_wide(long_part)},
        {"long_unc", "\\\\server\\share\\" + long_part, L"\\\\?\\UNC\\server\\share\\" + utf8_to_wide(long_part)},
        {"long_form_stays", "\\\\?\\C:\\x\\" + long_part, L"\\\\?\\C:\\x\\" + utf8_to_wide(long_part)},
        {"device_form_stays", "\\\\.\\COM12", L"\\\\.\\COM12"},
        {"empty", "", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::to_win32_path(row.path), row.wide);
    }
    EXPECT_EQ(platform::from_win32_path(L"\\\\?\\C:\\한글\\x.exe"), "C:\\한글\\x.exe");
    EXPECT_EQ(platform::from_win32_path(L"\\\\?\\UNC\\server\\share\\x.exe"), "\\\\server\\share\\x.exe");
    EXPECT_EQ(platform::from_win32_path(L"\\\\?\\Volume{1}\\x.exe"), "\\\\?\\Volume{1}\\x.exe");
    EXPECT_EQ(platform::from_win32_path(L"C:\\漢字\\x.exe"), "C:\\漢字\\x.exe");
}

TEST(win_files, korean_names_and_long_paths) {
    for (const test_support::path_name_case& row : test_support::korean_path_cases()) {
        SCOPED_TRACE(row.name);
        win_folder root;
        const std::string folder = root.make_folders(row.folder);
        const std::string file = folder + row.file;
        if (row.name == std::string("over_300_characters")) {
            ASSERT_GT(test_support::characters(file), 300u);
        }
        ASSERT_TRUE(platform::replace_file(file, "image bytes"));
        // The name on the disk is the one given, character for character.
        EXPECT_EQ(win_folder::names_in(folder), std::vector<std::wstring>{utf8_to_wide(row.file)});
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(platform::read_file(file, bytes), file_read::ok);
        EXPECT_EQ(text_of(bytes), "image bytes");
        EXPECT_TRUE(platform::is_file(file));
        platform::memory_stream stream;
        EXPECT_TRUE(stream.load_from_file(file));
        EXPECT_EQ(stream.size(), 11);
        // The module folder listing, with and without the closing separator.
        root.make_folders(row.folder + "/" + row.module);
        EXPECT_EQ(platform::plain_sub_folders(folder), std::vector<std::string>{row.module});
        EXPECT_EQ(platform::plain_sub_folders(folder.substr(0, folder.size() - 1)),
                  std::vector<std::string>{row.module});
        // config.ini in that folder keeps the path.
        platform::ini_file ini(folder + "config.ini");
        ASSERT_TRUE(ini.write_string("File", "ImageName", file));
        EXPECT_EQ(platform::ini_file(folder + "config.ini").read_string("File", "ImageName", ""), file);
    }
}

// Runs f on a thread of its own and tells whether it came back in time.
template <typename F>
bool returns_without_blocking(F f) {
    auto call = std::async(std::launch::async, f);
    if (call.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    // The call is left blocked: the process ends with the test program.
    new auto(std::move(call));
    return false;
}

TEST(win_files, what_is_no_regular_file_is_not_read_and_never_blocks) {
    const char* fifo = std::getenv("ZAZUZAD_TEST_FIFO");
    ASSERT_NE(fifo, nullptr) << "the FIFO is made by tests/windows/run-under-wine";
    win_folder root;
    root.make_folders("a folder");
    root.write(root.path("locked.bin"), "data");
    const HANDLE holder = CreateFileW(utf8_to_wide(root.path("locked.bin")).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const struct {
        const char* name;
        std::string path;
        file_read read;
    } rows[] = {
        {"fifo without a writer", fifo, file_read::not_regular},
        {"device", "NUL", file_read::not_regular},
        {"folder", root.path("a folder"), file_read::not_regular},
        {"missing", root.path("missing.bin"), file_read::absent},
        {"in a missing folder", root.path("missing\\x.bin"), file_read::absent},
        {"held by another program", root.path("locked.bin"), file_read::cannot_read},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> bytes = {1};
        file_read read = file_read::ok;
        ASSERT_TRUE(returns_without_blocking([&] { read = platform::read_file(row.path, bytes); }));
        EXPECT_EQ(read, row.read);
        EXPECT_TRUE(bytes.empty());
        std::string value;
        ASSERT_TRUE(returns_without_blocking(
            [&] { value = platform::ini_file(row.path).read_string("File", "ImageName", "dflt"); }));
        EXPECT_EQ(value, "dflt");
        // No write is aimed at a device, so that a fault cannot replace one.
        if (row.read == file_read::absent || row.path == "NUL") continue;
        bool replaced = true;
        ASSERT_TRUE(returns_without_blocking([&] { replaced = platform::replace_file(row.path, "x"); }));
        EXPECT_FALSE(replaced);
    }
    CloseHandle(holder);
    EXPECT_EQ(win_folder::names_in(root.path()), (std::vector<std::wstring>{L"a folder", L"locked.bin"}));
}

TEST(win_files, a_replace_that_cannot_happen_leaves_the_old_file_and_nothing_beside_it) {
    win_folder root;
    const std::string ini = root.path("config.ini");
    ASSERT_TRUE(platform::replace_file(ini, "first"));
    ASSERT_TRUE(platform::replace_file(ini, "second"));
    EXPECT_EQ(win_folder::names_in(root.path()), std::vector<std::wstring>{L"config.ini"});
    // Another program holds the file open without letting it be replaced.
    const HANDLE holder = CreateFileW(utf8_to_wide(ini).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(platform::replace_file(ini, "third"));
    CloseHandle(holder);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(platform::read_file(ini, bytes), file_read::ok);
    EXPECT_EQ(text_of(bytes), "second");
    EXPECT_EQ(win_folder::names_in(root.path()), std::vector<std::wstring>{L"config.ini"});
}

// What the system's own profile function reads from a file.
std::string profile_value(const std::string& path, const char* section, const char* key) {
    return test_support::profile_value(path, section, key, "dflt");
}

TEST(win_ini, the_system_reads_back_every_value_we_write) {
    for (const ini_cases::value_case& row : ini_cases::value_cases()) {
        SCOPED_TRACE(row.name);
        win_folder root;
        const std::string path = root.path("config.ini");
        root.write(path, "; kept\r\n[Other]\r\nImageName=C:\\other.bin\r\n[File]\r\nA=1\r\n");
        ASSERT_TRUE(platform::ini_file(path).write_string("File", "ImageName", row.value));
        EXPECT_EQ(profile_value(path, "File", "ImageName"), row.value);
        EXPECT_EQ(profile_value(path, "Other", "ImageName"), "C:\\other.bin");
        EXPECT_EQ(profile_value(path, "File", "A"), "1");
    }
}

TEST(win_ini, we_read_what_the_system_reads) {
    for (const ini_cases::read_case& row : ini_cases::read_cases()) {
        if (!row.platform_form) continue;
        SCOPED_TRACE(row.name);
        win_folder root;
        const std::string path = root.path("config.ini");
        root.write(path, row.bytes);
        EXPECT_EQ(platform::ini_file(path).read_string("File", "ImageName", "dflt"),
                  profile_value(path, "File", "ImageName"));
    }
}

}  // namespace
