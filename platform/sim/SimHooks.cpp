// SPDX-License-Identifier: Apache-2.0
// The simulator over the POSIX services: its hook table, installed when the
// simulator's library is loaded, before any program code runs.
#include "FsRoot.h"
#include "PosixHooks.h"
#include "SimInternal.h"

namespace {

std::string mapPath(const char* p_szSysPath) { return fsroot::map(p_szSysPath); }

void fileClosed(FILE* p_pFile) {
    sim::detail::fileClosed(p_pFile);
    sim::detail::pcClosed(p_pFile);
}

const posixplatform::Hooks g_stHooks = {
    mapPath,
    fsroot::root,
    sim::detail::beforeFileStep,
    sim::detail::deviceSyncs,
    sim::detail::fileOpened,
    sim::detail::fileMoved,
    fileClosed,
    sim::detail::beforeWait,
    sim::detail::clockRead,
    sim::detail::threadsByHand,
    sim::detail::threadEvent,
    sim::detail::commandIssued,
    sim::detail::fileTouched,
    sim::detail::fileStepDone,
    sim::detail::storeLock,
    sim::detail::writeRefused,
};

struct Installer {
    Installer() { posixplatform::setHooks(&g_stHooks); }
};
const Installer g_objInstaller;

}  // namespace
