// config.ini in the platform's INI form, on Linux and under Wine: each file
// form read, each value written and read back exactly, the other sections
// and keys kept, the form written, and values no INI line keeps refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/code_page_text.h"
#include "platform/ini_file.h"
#include "tests/platform/ini_cases.h"

namespace {

namespace fs = std::filesystem;

// The code page the tables' 8-bit rows are read in: the system's on
// Windows; Linux reads them as the Korean Windows code page.
unsigned code_page() {
#ifdef _WIN32
    return GetACP();
#else
    return 949;
#endif
}

unsigned long process_id() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

bool on_windows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

// A folder of its own under the system's temporary folder, removed after;
// named for the process too, as other builds' runs may share that folder.
class ini_folder {
public:
    ini_folder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() / fs::u8path(std::string("zazuzad-ini-") + test->name() + "-" +
                                                         std::to_string(process_id()));
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fs::create_directories(root_);
    }
    ~ini_folder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The UTF-8 path of config.ini in it.
    std::string path() const { return (root_ / "config.ini").u8string(); }
    void write(const std::string& bytes) const {
        std::ofstream(root_ / "config.ini", std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read() const {
        std::ifstream in(root_ / "config.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(root_)) out.push_back(entry.path().filename().u8string());
        return out;
    }

private:
    fs::path root_;
};

std::string expected_value(const ini_cases::read_case& row) {
    return code_page() == 1252 ? row.value_1252 : row.value;
}

TEST(ini_forms, each_form_reads_the_value) {
    for (const ini_cases::read_case& row : ini_cases::read_cases()) {
        SCOPED_TRACE(row.name);
        ini_folder folder;
        folder.write(row.bytes);
        const platform::ini_file ini(folder.path());
        EXPECT_EQ(ini.read_string("File", "ImageName", "dflt"), expected_value(row));
    }
}

TEST(ini_forms, a_write_into_each_form_keeps_the_other_sections_and_keys) {
    const std::string chosen = "C:\\새 폴더\\새 펌웨어.bin";
    const struct {
        const char* section;
        const char* key;
    } others[] = {{"Other", "ImageName"}, {"File", "A"}, {"File", "B"}};
    for (const ini_cases::read_case& row : ini_cases::read_cases()) {
        SCOPED_TRACE(row.name);
        ini_folder folder;
        folder.write(row.bytes);
        platform::ini_file ini(folder.path());
        std::vector<std::string> before;
        for (const auto& other : others) before.push_back(ini.read_string(other.section, other.key, "-"));
        ASSERT_TRUE(ini.write_string("File", "ImageName", chosen));
        EXPECT_EQ(ini.read_string("File", "ImageName", ""), chosen);
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(ini.read_string(others[i].section, others[i].key, "-"), before[i]) << others[i].key;
        // Lines the write does not change stay as they were.
        const std::string text = folder.read();
        if (row.bytes.find("; note") != std::string::npos) {
            EXPECT_TRUE(text.rfind("; note\r\n[Other]\r\nImageName=C:\\other.bin\r\n[file]\r\nA=1\r\n", 0) == 0 ||
                        text.rfind("\xFF\xFE;", 0) == 0)
                << text;
        }
        // Nothing is left beside it.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"config.ini"});
    }
}

TEST(ini_values, each_value_comes_back_exactly_in_a_form_the_platform_reads) {
    for (const ini_cases::value_case& row : ini_cases::value_cases()) {
        SCOPED_TRACE(row.name);
        ini_folder folder;
        platform::ini_file ini(folder.path());
        ASSERT_TRUE(platform::ini_file::holds_value(row.value));
        ASSERT_TRUE(ini.write_string("File", "ImageName", row.value));
        EXPECT_EQ(platform::ini_file(folder.path()).read_string("File", "ImageName", "dflt"), row.value);
        const std::string bytes = folder.read();
        const bool utf16 = bytes.rfind("\xFF\xFE", 0) == 0;
        if (!on_windows()) {
            EXPECT_FALSE(utf16);
            EXPECT_TRUE(platform::is_utf8(bytes));
            EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
        } else if (code_page() == 949 || code_page() == 1252) {
            // The system code page when every character fits, else UTF-16.
            EXPECT_EQ(utf16, !(code_page() == 949 ? row.fits_949 : row.fits_1252));
        }
    }
}

TEST(ini_values, a_value_no_line_keeps_is_refused_and_the_file_stays) {
    for (const ini_cases::value_case& row : ini_cases::refused_values()) {
        SCOPED_TRACE(row.name);
        ini_folder folder;
        const std::string before = "[File]\r\nImageName=C:\\kept.bin\r\n";
        folder.write(before);
        platform::ini_file ini(folder.path());
        EXPECT_FALSE(platform::ini_file::holds_value(row.value));
        EXPECT_FALSE(ini.write_string("File", "ImageName", row.value));
        EXPECT_EQ(folder.read(), before);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"config.ini"});
    }
}

// A file far too big for a settings file is not read, and a write leaves
// it alone rather than drop what it could not read.
TEST(ini_values, a_file_that_is_not_read_is_not_overwritten) {
    ini_folder folder;
    const std::string big = "[File]\r\nImageName=C:\\big.bin\r\n" + std::string(1 << 20, ';');
    folder.write(big);
    platform::ini_file ini(folder.path());
    EXPECT_EQ(ini.read_string("File", "ImageName", "dflt"), "dflt");
    EXPECT_FALSE(ini.write_string("File", "ImageName", "C:\\new.bin"));
    EXPECT_EQ(folder.read(), big);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"config.ini"});
}

}  // namespace
