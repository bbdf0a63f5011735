// SPDX-License-Identifier: Apache-2.0
// Finding a key in a scheme row. Every row has the factory row's keys in the
// factory row's order, so one index of that layout, built once per init,
// gives a key's position in any row without a scan.
#pragma once
#include "SensorTypes.h"

// Position of the first record with the key in p_pRow, or -1 (a scan).
int findKeyInRow(const KeyVal* p_pRow, u32 p_nLen, u32 p_nKey);

// Indexes the first position of each key of p_pLayout; false (and no index)
// when the table cannot be allocated.
bool buildKeyPosIndex(KeyPosIndex& p_stIndex, const KeyVal* p_pLayout, u32 p_nLen);
void freeKeyPosIndex(KeyPosIndex& p_stIndex);
// Position of the key in p_pRow, a row of the indexed layout, or -1.
// Without an index it scans.
int findKeyPos(const KeyPosIndex& p_stIndex, const KeyVal* p_pRow, u32 p_nLen, u32 p_nKey);
