// SPDX-License-Identifier: Apache-2.0
// Rows read back from flash are checked against the layout they must have:
// a damaged scheme file, or one of another layout that slipped past the
// version check, would otherwise put keys into a row that the style does not
// know, and applying that row would send them to the ISP as commands.
#include <vector>
#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorFile.h"
#include "SensorRow.h"

u32 keyValMatchLayout(const char* p_szFileName, KeyVal* p_pRow, const KeyVal* p_pLayout, u32 p_nKeyValNum) {
    if (!p_pRow || !p_pLayout) return 0;
    u32 nFirst = 0;
    while (nFirst < p_nKeyValNum && p_pRow[nFirst].key == p_pLayout[nFirst].key) ++nFirst;
    if (nFirst == p_nKeyValNum) return 0;

    // A key that only moved (a layout with a setting added or dropped) keeps
    // its stored value; a key the file does not hold gets the layout's.
    const std::vector<KeyVal> vecRead(p_pRow, p_pRow + p_nKeyValNum);
    u32 nMoved = 0;
    u32 nReplaced = 0;
    for (u32 i = nFirst; i < p_nKeyValNum; ++i) {
        if (vecRead[i].key == p_pLayout[i].key) continue;
        int nAt = findKeyInRow(vecRead.data(), p_nKeyValNum, p_pLayout[i].key);
        p_pRow[i] = nAt >= 0 ? vecRead[static_cast<size_t>(nAt)] : p_pLayout[i];
        ++(nAt >= 0 ? nMoved : nReplaced);
    }
    SNS_ASSERT(false, "0 == keyValMatchLayout(file_name, p_pRow, p_pLayout, p_nKeyValNum)",
               "file_name(%s) records out of place from %u: %u found elsewhere, %u taken from the layout\n",
               p_szFileName ? p_szFileName : "", nFirst, nMoved, nReplaced);
    return nMoved + nReplaced;
}
