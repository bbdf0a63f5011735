// SPDX-License-Identifier: Apache-2.0
// Fixture of the parameter-API tests: a controller either initialised over a
// small style written into the sandbox, or given hand-made rows (no init),
// and helpers to read what reached the ISP and the files.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ModuleConfigure.h"
#include "SensorFixture.h"

// A style with the schedule window first (00:00 to 24:00, a valid one), the
// keys the parameter API names, a list setting and the WDR placeholder 10.
inline const char* paramsStyle() {
    return "<root>\n"
           " <tab key=\"scheme\">\n"
           "  <param id=\"8000\" value=\"0\"/>\n"
           "  <param id=\"8001\" value=\"0\"/>\n"
           "  <param id=\"8002\" value=\"0\"/>\n"
           "  <param id=\"8003\" value=\"24\"/>\n"
           "  <param id=\"8004\" value=\"0\"/>\n"
           " </tab>\n"
           " <tab key=\"image\">\n"
           "  <param id=\"34\" value=\"50\"/>\n"
           "  <param id=\"2337\" value=\"50\"/>\n"
           "  <param id=\"2353\" value=\"50\"/>\n"
           "  <param id=\"16\" value=\"0\"/>\n"
           "  <param id=\"1536\" value=\"0\"/>\n"
           "  <param id=\"2384\" value=\"0\"/>\n"
           "  <param id=\"2385\" value=\"0\"/>\n"
           "  <param id=\"144\" value=\"0\"/>\n"
           "  <param id=\"160\" value=\"0\"/>\n"
           "  <param id=\"170\" value=\"0\"/>\n"
           "  <param id=\"171\" value=\"0\"/>\n"
           "  <param id=\"49\" value=\"3\"><item index=\"1\"/><item index=\"3\"/><item index=\"5\"/></param>\n"
           "  <param id=\"10\" value=\"0\"/>\n"
           " </tab>\n"
           "</root>\n";
}

// Keys of paramsStyle() in row order (the WDR placeholder 10 is dropped while
// WDR is offered) and their factory values.
inline std::vector<KeyVal> paramsFactoryRow() {
    return {{8000, 0}, {8001, 0}, {8002, 0}, {8003, 24}, {8004, 0}, {34, 50}, {2337, 50}, {2353, 50}, {16, 0},
            {1536, 0}, {2384, 0}, {2385, 0}, {144, 0},   {160, 0},  {170, 0}, {171, 0},   {49, 3}};
}

class ParamsTest : public SandboxTest {
protected:
    typedef SensorControllerProbe P;

    void TearDown() override {
        drop();
        SandboxTest::TearDown();
    }

    // The style pair init reads on an IP camera (device type 1); the
    // diversity file's one entry matches no module.
    void writeStyle(const std::string& p_strStyle = paramsStyle()) {
        writeMachineInfo(1);
        writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", p_strStyle);
        writeFile("/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml", "<entry/>\n");
    }

    // A fresh controller on camera p_nCamera, initialised with p_strDetail;
    // the ISP journal holds what init sent.
    ISensorController& initController(int p_nCamera = 1, const std::string& p_strDetail = "") {
        drop();
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(p_nCamera);
        m_pCtl->setVideoStreamModule(&m_objVideo);
        sim::clearIspJournal();
        EXPECT_TRUE(m_pCtl->init(ModuleConfigure(7, "", p_strDetail)));
        m_bInited = true;
        return *m_pCtl;
    }

    // A fresh, uninitialised controller whose every row is a copy of
    // p_vecRow, with p_nCur current.
    ISensorController& rowsController(const std::vector<KeyVal>& p_vecRow = paramsFactoryRow(), int p_nCur = 0,
                                      int p_nCamera = 1, u32 p_nSchemeSum = 4) {
        drop();
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(p_nCamera);
        m_pCtl->setVideoStreamModule(&m_objVideo);
        P::installRows(*m_pCtl, p_nSchemeSum, p_vecRow);
        m_bRows = true;
        P::setCurScheme(*m_pCtl, p_nCur);
        sim::clearIspJournal();
        return *m_pCtl;
    }

    void drop() {
        if (!m_pCtl) return;
        if (m_bInited) m_pCtl->uinit();
        if (m_bRows) P::freeRows(*m_pCtl);
        m_bInited = m_bRows = false;
        m_pCtl.reset();
    }

    ISensorController& ctl() { return *m_pCtl; }

    // Value of p_nKey in row p_nRow, or -999 when the row lacks it.
    s32 rowVal(u32 p_nRow, u32 p_nKey) {
        KeyVal* pRow = P::rows(*m_pCtl)[p_nRow];
        for (u32 i = 0; i < P::keyValSum(*m_pCtl); ++i)
            if (pRow[i].key == p_nKey) return pRow[i].value;
        return -999;
    }

    std::vector<KeyVal> row(u32 p_nRow) {
        KeyVal* pRow = P::rows(*m_pCtl)[p_nRow];
        return std::vector<KeyVal>(pRow, pRow + P::keyValSum(*m_pCtl));
    }

    // (command, value) of every ISP call of direction p_nDir, in order.
    static std::vector<std::pair<u32, s32>> ispCalls(int p_nDir = 0) {
        std::vector<std::pair<u32, s32>> vec;
        for (const sim::IspCall& st : sim::ispJournal())
            if (st.dir == p_nDir) vec.emplace_back(st.cmd, st.firstWord);
        return vec;
    }

    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
    bool m_bInited = false;
    bool m_bRows = false;
};

// Rows as "(key,value)..." text: readable in failure messages.
inline std::string rowsText(const std::vector<KeyVal>& p_vecRows) {
    std::string str;
    for (const KeyVal& st : p_vecRows) str += "(" + std::to_string(st.key) + "," + std::to_string(st.value) + ")";
    return str;
}
