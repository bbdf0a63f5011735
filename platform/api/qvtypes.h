// SPDX-License-Identifier: Apache-2.0
/// \file
/// Fixed-width names the platform and the library share.
#pragma once
#include <cstdint>

typedef uint32_t u32;   ///< Unsigned 32-bit integer.
typedef int32_t s32;    ///< Signed 32-bit integer.
typedef uint16_t u16;   ///< Unsigned 16-bit integer.
typedef int64_t INT64;  ///< Signed 64-bit integer (file lengths).

#if defined(_WIN32)
#define PLATFORM_EXPORT
#else
/// Marks a name a platform library exports.
#define PLATFORM_EXPORT __attribute__((visibility("default")))
#endif
