// The fuzz build's in-memory serial line: every command frame is answered
// at once with a reply line the target chose, so the real exchange runs with
// no port and always completes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fake_serial {

// The text between '%' and CR of every later answer, and its prompt word.
void set_reply(const std::uint8_t* bytes, std::size_t count, const char* prompt_word);
// The last frame written, ':' and CR included.
const std::string& last_frame();
// Frames written since the last set_reply.
int frame_count();

}  // namespace fake_serial
