// SPDX-License-Identifier: Apache-2.0
// Fuzz bodies that need a controller: parameter strings applied to an
// initialised one, ID lists on a constructed one.
#pragma once
#include <memory>
#include <string>
#include "FuzzSupport.h"
#include "SensorKeyVal.h"
#include "TextBodies.h"

namespace fuzz {

// A small style on the flash of the current root: the scheme keys first, then
// a few image keys, one of them with items.
const char* const SMALL_STYLE =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<style>\n"
    "  <tab key=\"scheme\">\n"
    "    <param id=\"8000\" value=\"0\"/><param id=\"8001\" value=\"0\"/><param id=\"8002\" value=\"0\"/>\n"
    "    <param id=\"8003\" value=\"0\"/><param id=\"8004\" value=\"0\"/>\n"
    "  </tab>\n"
    "  <tab key=\"image\">\n"
    "    <param id=\"34\" value=\"50\"><item index=\"0\"/><item index=\"50\"/><item index=\"100\"/></param>\n"
    "    <param id=\"2337\" value=\"60\"/><param id=\"144\" value=\"1\"/><param id=\"145\" value=\"30\"/>\n"
    "    <param id=\"49\" value=\"10\"/><param id=\"96\" value=\"0\"/><param id=\"161\" value=\"0\"/>\n"
    "    <param id=\"2384\" value=\"0\"/><param id=\"153\" value=\"0\"/>\n"
    "  </tab>\n"
    "</style>\n";

// Flash of a box camera (device type 1) with the small style and a diversity
// file that changes nothing.
inline void seedSmallFlash() {
    writeSysFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", SMALL_STYLE);
    writeSysFile("/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml",
                 "<entry isInfrared=\"9\"><Delete tab_key=\"none\"/></entry>\n");
    writeSysFile(SNS_MACHINE_INFO, "deviceType=1\nhardwareModel=Hi3516AV100\nhardwareCode=IPC-A100\n");
}

// A controller of channel 1 initialised over the small flash; the row length
// that getAllParameters shows is taken once.
class FuzzController {
public:
    FuzzController() {
        freshWorld();
        seedSmallFlash();
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(1);
        m_pCtl->setVideoStreamModule(&m_objVideo);
        m_bInited = m_pCtl->init(ModuleConfigure(7, "", "(isInfrared=1)"));
        m_nRowLen = rowLen();
    }
    ~FuzzController() {
        m_pCtl->uinit();
        m_pCtl.reset();
    }
    FuzzController(const FuzzController&) = delete;
    FuzzController& operator=(const FuzzController&) = delete;

    ISensorController& ctl() { return *m_pCtl; }
    bool inited() const { return m_bInited; }
    long expectedRowLen() const { return m_nRowLen; }

    // Number of pairs in getAllParameters, or -1 when it fails.
    long rowLen() {
        std::string strAll;
        if (!m_pCtl->getAllParameters(strAll)) return -1;
        long nPairs = 0;
        for (char c : strAll) nPairs += c == '(' ? 1 : 0;
        return nPairs;
    }

    // The journals grow with every call: emptied before each input.
    void clearJournals() {
        sim::clearIspJournal();
        m_objVideo.clearJournal();
    }

private:
    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
    bool m_bInited = false;
    long m_nRowLen = 0;
};

enum : uint8_t {
    OPT_RECORD = 0x01,  // the record flag of setParameters
    OPT_STRING_TRACES = 0x02,
};

// Flags byte, then the parameter string for setParameters.
inline Failure paramString(FuzzController& p_objWorld, const uint8_t* p_pData, size_t p_nSize) {
    if (!p_objWorld.inited()) return "the controller initialises over the small flash";
    p_objWorld.clearJournals();
    Flags stFlags = takeFlags(p_pData, p_nSize);
    setTraces(stFlags.has(OPT_STRING_TRACES));
    const std::string strText(reinterpret_cast<const char*>(stFlags.pRest), stFlags.nRest);
    int nRet = p_objWorld.ctl().setParameters(strText, stFlags.has(OPT_RECORD));
    if (nRet > 0) return "setParameters returns 0 or a negated key";
    if (p_objWorld.rowLen() != p_objWorld.expectedRowLen()) return "the current row keeps its length";
    return nullptr;
}

}  // namespace fuzz
