// A test's way to put one heap block right before an inaccessible page, so
// that a read past its end faults at once in a build without a sanitizer.
#pragma once

#include <cstddef>

namespace guarded_heap {

// false in the sanitizer builds, whose own allocator checks every access.
bool available();
// The next allocation of exactly size_bytes (a multiple of 16) on this
// thread ends where the inaccessible page begins; later ones are plain.
void arm(std::size_t size_bytes);
void disarm();
// Whether p is the start of the guarded block that is live now.
bool holds(const void* p);

}  // namespace guarded_heap
