// SPDX-License-Identifier: Apache-2.0
/// \file
/// Fixed-width names the platform and the library share.
#pragma once
#include <cstdint>

typedef uint32_t u32;
typedef int32_t s32;
typedef uint16_t u16;
typedef int64_t INT64;

#if defined(_WIN32)
#define PLATFORM_EXPORT
#else
#define PLATFORM_EXPORT __attribute__((visibility("default")))
#endif
