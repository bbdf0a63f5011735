// SPDX-License-Identifier: Apache-2.0
/// \file
/// Types every unit of the library shares.
#pragma once
#include <cstddef>
#include "qvtypes.h"

// The library's interface passes std::string, std::vector and std::list, so
// a program must use the C++ library and string ABI the library was built
// with: GNU libstdc++ with its C++11 ABI (_GLIBCXX_USE_CXX11_ABI=1, GCC's
// default). Another choice links into undefined references or, worse, into
// heap corruption at run time; it is refused here instead.
/// The _GLIBCXX_USE_CXX11_ABI value the library is built with.
#define SNS_LIB_CXX11_ABI 1
#if defined(_LIBCPP_VERSION)
#error \
    "sensorcontroller: the library is built with GNU libstdc++; a program built with libc++ (-stdlib=libc++) cannot share its std::string and std::vector"
#elif defined(__GLIBCXX__) && (!defined(_GLIBCXX_USE_CXX11_ABI) || _GLIBCXX_USE_CXX11_ABI != SNS_LIB_CXX11_ABI)
#error \
    "sensorcontroller: the library is built with _GLIBCXX_USE_CXX11_ABI=1 (the C++11 std::string); build this program with it too (remove -D_GLIBCXX_USE_CXX11_ABI=0)"
#endif

/// The success result of the library's int operations.
#define SNS_SUCCESS 0
/// Marks a name the library exports (sensor/sensorcontroller.map lists it too).
#define SNS_EXPORT __attribute__((visibility("default")))
/// Marks a member of an exported class that is no part of the interface
/// (private helpers): kept out of the library's dynamic symbols.
#define SNS_LOCAL __attribute__((visibility("hidden")))

/// One parameter value; the unit of scheme rows, scheme files and parameter
/// strings. A scheme file is the memory image of an array of these.
struct KeyVal {
    u32 key;    ///< key number
    s32 value;  ///< its value
};
static_assert(sizeof(KeyVal) == 8, "scheme files store 8-byte records");

/// Entries of the key-value arrays a freshly constructed controller hands
/// the converters; the converters' forms without a capacity assume arrays
/// of this many entries.
inline constexpr u32 SNS_KEYVAL_ARRAY_ENTRIES = 150;

/// Row positions of the schedule window: the style lists the scheme mode
/// (position 0) and these four first.
inline constexpr int SNS_ROW_POS_START_HOUR = 1;
inline constexpr int SNS_ROW_POS_START_MIN = 2;  ///< row position of the window\'s start minute
inline constexpr int SNS_ROW_POS_END_HOUR = 3;   ///< row position of the window\'s end hour
inline constexpr int SNS_ROW_POS_END_MIN = 4;    ///< row position of the window\'s end minute

/// Key -> position index of a row layout (SensorRow.h builds and reads it):
/// an open-addressing table of 2^nBits slots, each 0 (empty) or a position +
/// 1; a plain heap block.
struct KeyPosIndex {
    u32* pSlots;  ///< 2^nBits slots, or null
    u32 nBits;    ///< log2 of the slot count
};
