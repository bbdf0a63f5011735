// SPDX-License-Identifier: Apache-2.0
// Factory reset of a channel: apply the factory row, delete every stored
// scheme, and initialise again so that init writes the scheme files afresh.
#include <unistd.h>
#include <cstring>
#include <list>
#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "QVFile.h"
#include "SensorDebug.h"
#include "SensorEventHub.h"
#include "sy_system.h"

namespace {

// Above this debug level a reset re-reads the module configuration from the
// machine instead of reusing the one the controller held.
const int RESET_REREAD_LEVEL = 5;
const int REMOVE_TIMEOUT = 30;

}  // namespace

bool ISensorController::resetParameters() {
    QVMutexManager guard(m_objMutex, __FILE__, __LINE__);
    SNS_DBG("resetting\n");
    SensorOwnOrigin objOrigin(SNS_ORIGIN_RESET);
    // A controller that never ran init holds neither rows nor a module
    // configuration to start again with; one released by uinit (on another
    // thread, maybe while this call waited for the lock) is as one before
    // init: the host ended it, a reset must not start it again.
    if (!testFlag(SNS_FLAG_INITED) || NULL == m_ppUserKeyVal) {
        SNS_ASSERT(false, "getSensorStatus()", "resetParameters before init\n");
        return false;
    }
    setFlag(SNS_FLAG_RESETTING);

    // switch_to, uinit and init take no lock: the reset holds it throughout.
    if (m_ppUserKeyVal) switch_to(static_cast<int>(m_stSysConf.nSchemeSum), false);
    // Under the folder lock no other process stores between the removal
    // and the check that it took this channel's schemes.
    // Without the lock nothing is removed: another process may be storing.
    char szLeft[64] = "";
    bool bLocked = false;
    {
        QVFileLock objStoreLock(SNS_STORE_LOCK);
        bLocked = objStoreLock.held();
        SNS_ASSERT(bLocked, "QVFileLock(SNS_STORE_LOCK).held()", "lock_file(%s): no scheme is removed\n",
                   SNS_STORE_LOCK);
        if (bLocked) sy_system(SNS_REMOVE_SCHEMES_CMD, REMOVE_TIMEOUT);
        char szTmp[64];
        for (u32 s = 0; s < m_stSysConf.nSchemeSum && bLocked && '\0' == szLeft[0]; ++s) {
            schemeFileName(static_cast<int>(s), szTmp);
            if (0 == sy_access(szTmp, F_OK)) std::strcpy(szLeft, szTmp);
        }
    }
    // A removal that left a stored scheme behind is no factory reset: the
    // init below loads that scheme again, and the caller must hear of it.
    const bool bRemoved = bLocked && '\0' == szLeft[0];
    SNS_ASSERT(!bLocked || bRemoved, "0 != sy_access(szTmp, F_OK)", "file_name(%s) is still there after: %s\n", szLeft,
               SNS_REMOVE_SCHEMES_CMD);
    uinit();

    const ModuleConfig& stHeld = m_stSysConf.moduleConfig;
    ModuleConfigure objModuleConfigure(stHeld.nModuleId, stHeld.szParameters, stHeld.szDetail);
    if (currentDebugLevel() > RESET_REREAD_LEVEL) {
        MachineInfo objMachineInfo;
        SystemInfoParser::parseMachineInfo(SNS_MACHINE_INFO, objMachineInfo);
        std::list<ModuleConfigure> lstModuleConfig;
        ModuleConfigureParser::parse(SNS_MODULE_CONFIG, objMachineInfo.getHardwareModel(),
                                     objMachineInfo.getHardwareCode(), lstModuleConfig);
        // No module listed for this hardware: keep the configuration held.
        if (lstModuleConfig.empty()) {
            SNS_WARN("no module configuration for hardware(%s, %s), reusing moduleId(%d)\n",
                     objMachineInfo.getHardwareModel().c_str(), objMachineInfo.getHardwareCode().c_str(),
                     stHeld.nModuleId);
        } else {
            objModuleConfigure = lstModuleConfig.front();
        }
    }
    init(objModuleConfigure);

    m_nCurScheme = 0;
    clearFlag(SNS_FLAG_RESETTING);
    SensorEventAccess::done(*this, SNS_EVENT_RESET, 0, bRemoved ? SNS_SUCCESS : -1);
    return bRemoved;
}
