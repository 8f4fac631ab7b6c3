// The adapter protocol's fixed numbers: the commands' time-outs, the block
// size of the jobs, the largest image and the largest "BW".
#pragma once

#include <cstdint>

namespace qz {

constexpr std::uint32_t TIMEOUT_MS = 1000;
constexpr std::uint32_t ERASE_TIMEOUT_MS = 3000;
constexpr std::uint32_t READ_TIMEOUT_MS = 2000;
constexpr std::uint32_t PROGRAM_TIMEOUT_MS = 5000;

// The block size every window gives the jobs.
constexpr std::int32_t FLASH_BLOCK_SIZE = 32;

// Offsets and addresses are 32-bit: no image reaches 2^31 bytes.
constexpr std::int64_t IMAGE_MAX_BYTES = 0x7FFFFFFF;

// The most data bytes one "BW" carries: its text must fit an 8190-byte frame.
constexpr std::int32_t BW_MAX_BYTES = 4085;

}  // namespace qz
