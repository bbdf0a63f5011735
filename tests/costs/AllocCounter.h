// SPDX-License-Identifier: Apache-2.0
// Allocation counting for the cost tests: the test program replaces the
// global operator new (and, where the C library allows it and no sanitizer
// owns the heap, malloc, calloc and realloc) with counting versions.
// Only allocations of the calling thread inside countAllocations count.
#pragma once
#include <cstddef>
#include <ostream>

struct AllocCount {
    size_t news = 0;     // operator new and new[]
    size_t mallocs = 0;  // malloc, calloc, realloc (0 when not counted)
    bool operator==(const AllocCount& p_stOther) const {
        return news == p_stOther.news && mallocs == p_stOther.mallocs;
    }
    AllocCount operator+(const AllocCount& p_stOther) const {
        return {news + p_stOther.news, mallocs + p_stOther.mallocs};
    }
};

inline std::ostream& operator<<(std::ostream& p_objOut, const AllocCount& p_stCount) {
    return p_objOut << "{news " << p_stCount.news << ", mallocs " << p_stCount.mallocs << "}";
}

void allocCountBegin();
AllocCount allocCountEnd();
// false when the C heap belongs to a sanitizer and only operator new counts.
bool mallocCounted();

template <typename Fn>
AllocCount countAllocations(Fn&& p_fn) {
    allocCountBegin();
    p_fn();
    return allocCountEnd();
}
