// SPDX-License-Identifier: Apache-2.0
// Row scan and the key -> position index of the rows' shared layout.
#include "SensorRow.h"
#include <cstdlib>

namespace {

// Fibonacci hashing: the top bits of the product spread nearby key numbers.
u32 homeSlot(u32 p_nKey, u32 p_nBits) { return (p_nKey * 0x9E3779B1u) >> (32 - p_nBits); }

}  // namespace

int findKeyInRow(const KeyVal* p_pRow, u32 p_nLen, u32 p_nKey) {
    for (u32 i = 0; p_pRow != nullptr && i < p_nLen; ++i)
        if (p_pRow[i].key == p_nKey) return static_cast<int>(i);
    return -1;
}

bool buildKeyPosIndex(KeyPosIndex& p_stIndex, const KeyVal* p_pLayout, u32 p_nLen) {
    freeKeyPosIndex(p_stIndex);
    if (p_pLayout == nullptr || p_nLen == 0) return false;
    // At least twice as many slots as keys: probe runs stay short and every
    // run ends at an empty slot.
    u32 nBits = 1;
    while (nBits < 31 && (1u << nBits) < 2u * p_nLen) ++nBits;
    if ((1u << nBits) < 2u * p_nLen) return false;
    u32* pSlots = static_cast<u32*>(std::calloc(size_t(1) << nBits, sizeof(u32)));
    if (pSlots == nullptr) return false;
    const u32 nMask = (1u << nBits) - 1;
    for (u32 nPos = 0; nPos < p_nLen; ++nPos) {
        u32 nSlot = homeSlot(p_pLayout[nPos].key, nBits);
        // A key already indexed keeps its first position.
        while (pSlots[nSlot] != 0 && p_pLayout[pSlots[nSlot] - 1].key != p_pLayout[nPos].key)
            nSlot = (nSlot + 1) & nMask;
        if (pSlots[nSlot] == 0) pSlots[nSlot] = nPos + 1;
    }
    p_stIndex.pSlots = pSlots;
    p_stIndex.nBits = nBits;
    return true;
}

void freeKeyPosIndex(KeyPosIndex& p_stIndex) {
    std::free(p_stIndex.pSlots);
    p_stIndex.pSlots = nullptr;
    p_stIndex.nBits = 0;
}

int findKeyPos(const KeyPosIndex& p_stIndex, const KeyVal* p_pRow, u32 p_nLen, u32 p_nKey) {
    if (p_stIndex.pSlots == nullptr || p_pRow == nullptr) return findKeyInRow(p_pRow, p_nLen, p_nKey);
    const u32 nMask = (1u << p_stIndex.nBits) - 1;
    for (u32 nSlot = homeSlot(p_nKey, p_stIndex.nBits);; nSlot = (nSlot + 1) & nMask) {
        u32 nEntry = p_stIndex.pSlots[nSlot];
        if (nEntry == 0) return -1;
        u32 nPos = nEntry - 1;
        if (nPos < p_nLen && p_pRow[nPos].key == p_nKey) return static_cast<int>(nPos);
    }
}
