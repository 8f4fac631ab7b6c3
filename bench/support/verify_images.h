// The two images of the verify benchmarks: image A, which the simulated
// flash holds, and image B of the same size, which differs from A in every
// byte and so in every 16-byte piece: the verify of a wrong image. The
// engine benchmark writes and verifies image A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench_support {

// Fixed bytes of a linear congruence, the same on every run and in every
// process.
inline std::vector<std::uint8_t> image_a(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 0x2545F491u;
    for (std::uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

inline std::vector<std::uint8_t> every_byte_inverted(std::vector<std::uint8_t> bytes) {
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(~b);
    return bytes;
}

// A verify logs an F line and an I line for each differing piece.
constexpr std::int64_t mismatch_lines_of(std::size_t size) {
    return 2 * static_cast<std::int64_t>((size + 15) / 16);
}

}  // namespace bench_support
