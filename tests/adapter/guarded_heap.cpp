// The global allocation functions of the job tests: plain malloc and free,
// except for the one guarded block a test asks for.
#include "tests/adapter/guarded_heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZAZUZAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZAZUZAD_SANITIZED 1
#endif
#endif

#ifndef ZAZUZAD_SANITIZED

namespace {

thread_local std::size_t armed_bytes = 0;

// One guarded block at a time: where its mapping starts, how long it is, and
// the address handed out.
std::atomic<void*> guarded_user{nullptr};
void* guarded_map = nullptr;
std::size_t guarded_map_bytes = 0;

void* guarded_alloc(std::size_t size) {
    if (guarded_user.load() != nullptr) return nullptr;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t data_pages = (size + page - 1) / page;
    const std::size_t map_bytes = (data_pages + 1) * page;
    void* map = mmap(nullptr, map_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    char* guard = static_cast<char*>(map) + data_pages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) {
        munmap(map, map_bytes);
        return nullptr;
    }
    guarded_map = map;
    guarded_map_bytes = map_bytes;
    void* user = guard - size;
    guarded_user.store(user);
    return user;
}

void* plain_alloc(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    if (p == guarded_user.load()) {
        munmap(guarded_map, guarded_map_bytes);
        guarded_map = nullptr;
        guarded_map_bytes = 0;
        guarded_user.store(nullptr);
        return;
    }
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    if (armed_bytes != 0 && size == armed_bytes) {
        armed_bytes = 0;
        if (void* p = guarded_alloc(size)) return p;
    }
    return plain_alloc(size);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace guarded_heap {

bool available() { return true; }
void arm(std::size_t size_bytes) { armed_bytes = size_bytes % 16 == 0 ? size_bytes : 0; }
void disarm() { armed_bytes = 0; }
bool holds(const void* p) { return p != nullptr && p == guarded_user.load(); }

}  // namespace guarded_heap

#else

namespace guarded_heap {

bool available() { return false; }
void arm(std::size_t) {}
void disarm() {}
bool holds(const void*) { return false; }

}  // namespace guarded_heap

#endif
