// SPDX-License-Identifier: Apache-2.0
// ia_ioctrl_v2 of the port: SET keeps the payload's first word, GET answers
// it, the range and command-list queries answer "no ranges", the execution
// status is always 0.
#include "IspRecorder.h"
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

std::mutex g_objLock;
std::map<std::pair<int, u32>, s32> g_mapValues;
std::vector<IspCall> g_vecCalls;

}  // namespace

int ia_ioctrl_v2(int p_nChannel, ia_cmd_e p_eCmd, int p_nDir, void* p_pPayload) {
    if (p_pPayload == nullptr) return -1;
    std::lock_guard<std::mutex> objGuard(g_objLock);
    const u32 nCmd = static_cast<u32>(p_eCmd);
    s32 nWord = 0;
    std::memcpy(&nWord, p_pPayload, sizeof(nWord));
    g_vecCalls.push_back(IspCall{p_nChannel, nCmd, p_nDir, nWord});
    switch (p_nDir) {
    case IA_CMD_OPT_SET: g_mapValues[{p_nChannel, nCmd}] = nWord; return 0;
    case IA_CMD_OPT_GET: {
        if (nCmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET) {
            std::memset(p_pPayload, 0, sizeof(ia_dynamic_params_cmds_st));
            return 0;
        }
        auto it = g_mapValues.find({p_nChannel, nCmd});
        s32 nValue = it == g_mapValues.end() ? 0 : it->second;
        std::memcpy(p_pPayload, &nValue, sizeof(nValue));
        return 0;
    }
    case IA_CMD_OPT_GET_EXEC_STATUS: {
        const s32 nStatus = 0;
        std::memcpy(p_pPayload, &nStatus, sizeof(nStatus));
        return 0;
    }
    default: return -1;  // no ranges, no corrections
    }
}

std::vector<IspCall> ispCalls() {
    std::lock_guard<std::mutex> objGuard(g_objLock);
    return g_vecCalls;
}
