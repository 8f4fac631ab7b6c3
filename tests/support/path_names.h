// Folder and file names of a Korean desk, for the path tests on every host:
// Hangul, Hanja, a mix with Latin letters and blanks, and a path longer
// than the 260 characters of a plain Windows path.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct path_name_case {
    const char* name;
    std::string folder;  // relative; its parts are separated by '/'
    std::string file;    // an image file in it
    std::string module;  // a module folder's name
};

// A folder part of `count` characters, Hangul with a blank now and then;
// 3 bytes a character in UTF-8, so 80 of them stay under the 255 bytes a
// Linux file name may have.
inline std::string long_part(int count, int seed) {
    static const char* const letters[] = {"가", "나", "다", "라", "마", "바", "사", "아", "자", "차"};
    std::string part;
    for (int i = 0; i < count; ++i) part += (i % 9 == 8) ? " " : letters[(i + seed) % 10];
    return part;
}

inline std::vector<path_name_case> korean_path_cases() {
    std::string deep;
    for (int i = 0; i < 4; ++i) deep += (i == 0 ? "" : "/") + long_part(80, i);
    return {
        {"hangul", "한글 폴더", "펌웨어.bin", "모듈 하나"},
        {"hanja", "漢字 資料", "畵像.bin", "模組"},
        {"mixed", "Firmware 펌웨어 v2", "image 이미지 (1).bin", "Module 모듈 A"},
        {"over_300_characters", deep, "긴 경로의 이미지 파일.bin", "긴 경로 모듈"},
    };
}

// Characters, not bytes, of UTF-8 text.
inline std::size_t characters(const std::string& utf8) {
    std::size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

}  // namespace test_support
