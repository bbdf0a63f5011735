// SPDX-License-Identifier: Apache-2.0
// Counting replacements of the global allocation functions.
#include "AllocCounter.h"
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Replaces the global allocation functions with versions that count the calling thread's requests
// between allocCountBegin() and allocCountEnd(). The new operators are counted in every build, but
// malloc, calloc and realloc only under glibc with no sanitizer detected. The new operators draw
// on rawAlloc(), which goes round the counted malloc, so one new does not also show up as a
// malloc.
#define SNS_HEAP_OWNED_BY_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SNS_HEAP_OWNED_BY_SANITIZER 1
#endif
#if defined(__GLIBC__) && !defined(SNS_HEAP_OWNED_BY_SANITIZER)
#define SNS_COUNT_MALLOC 1
#endif

namespace {

// Plain thread-locals: no constructor, so the allocator may use them before
// anything else of the program has run.
__thread bool t_bCounting = false;
__thread size_t t_nNews = 0;
__thread size_t t_nMallocs = 0;

}  // namespace

#ifdef SNS_COUNT_MALLOC
extern "C" {
// The C library's own entry points; calling malloc from its replacement would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t p_nSize) {
    if (t_bCounting) ++t_nMallocs;
    return __libc_malloc(p_nSize);
}
void* calloc(size_t p_nCount, size_t p_nSize) {
    if (t_bCounting) ++t_nMallocs;
    return __libc_calloc(p_nCount, p_nSize);
}
void* realloc(void* p_pOld, size_t p_nSize) {
    if (t_bCounting) ++t_nMallocs;
    return __libc_realloc(p_pOld, p_nSize);
}
// Not counted, but replaced too so that blocks return to the allocator they came from.
void free(void* p_pBlock) { __libc_free(p_pBlock); }
}

namespace {
// A zero size becomes 1, because operator new must give a non-null pointer even for an empty
// request.
void* rawAlloc(size_t p_nSize) { return __libc_malloc(p_nSize ? p_nSize : 1); }
void rawFree(void* p_pBlock) { __libc_free(p_pBlock); }
}  // namespace
#else
namespace {
void* rawAlloc(size_t p_nSize) { return std::malloc(p_nSize ? p_nSize : 1); }
void rawFree(void* p_pBlock) { std::free(p_pBlock); }
}  // namespace
#endif

namespace {
void* countedNew(size_t p_nSize) {
    // Counts the request before it is tried, so a failed allocation counts as well.
    if (t_bCounting) ++t_nNews;
    return rawAlloc(p_nSize);
}
}  // namespace

void* operator new(size_t p_nSize) {
    void* p = countedNew(p_nSize);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t p_nSize) {
    void* p = countedNew(p_nSize);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(size_t p_nSize, const std::nothrow_t&) noexcept { return countedNew(p_nSize); }
void* operator new[](size_t p_nSize, const std::nothrow_t&) noexcept { return countedNew(p_nSize); }
void operator delete(void* p_pBlock) noexcept { rawFree(p_pBlock); }
void operator delete[](void* p_pBlock) noexcept { rawFree(p_pBlock); }
void operator delete(void* p_pBlock, size_t) noexcept { rawFree(p_pBlock); }
void operator delete[](void* p_pBlock, size_t) noexcept { rawFree(p_pBlock); }

void allocCountBegin() {
    // Starting again resets the totals, so counting windows cannot be nested on one thread.
    t_nNews = 0;
    t_nMallocs = 0;
    t_bCounting = true;
}

AllocCount allocCountEnd() {
    t_bCounting = false;
    return AllocCount{t_nNews, t_nMallocs};
}

bool mallocCounted() {
#ifdef SNS_COUNT_MALLOC
    return true;
#else
    return false;
#endif
}
