// SPDX-License-Identifier: Apache-2.0
// Finding a key in a scheme row. Every row has the factory row's keys in the
// factory row's order, so one index of that layout, built once per init,
// gives a key's position in any row without a scan.
#pragma once
#include "ISensorController.h"
#include "SensorTypes.h"

// A call that reads the rows, the map or the scratch arrays without the
// controller mutex counts itself while it runs; uinit, having raised its
// flag, waits for the count to fall to zero before it frees. A call that
// finds the flag raised goes no further (ok() is false): it answers as
// before init. The count goes up before the flag is read and uinit raises
// the flag before it reads the count (both sequentially consistent), so
// one of the two always sees the other.
struct ISensorController::RowReader {
    explicit RowReader(ISensorController& p_objCtl) : m_objCtl(p_objCtl) {
        m_objCtl.m_nRowReaders.fetch_add(1);
        m_bOk = !m_objCtl.testFlag(SNS_FLAG_UNINITING);
    }
    ~RowReader() { m_objCtl.m_nRowReaders.fetch_sub(1); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;
    bool ok() const { return m_bOk; }

private:
    ISensorController& m_objCtl;
    bool m_bOk;
};

// Position of the first record with the key in p_pRow, or -1 (a scan).
int findKeyInRow(const KeyVal* p_pRow, u32 p_nLen, u32 p_nKey);

// Indexes the first position of each key of p_pLayout; false (and no index)
// when the table cannot be allocated.
bool buildKeyPosIndex(KeyPosIndex& p_stIndex, const KeyVal* p_pLayout, u32 p_nLen);
void freeKeyPosIndex(KeyPosIndex& p_stIndex);
// Position of the key in p_pRow, a row of the indexed layout, or -1.
// Without an index it scans.
int findKeyPos(const KeyPosIndex& p_stIndex, const KeyVal* p_pRow, u32 p_nLen, u32 p_nKey);
