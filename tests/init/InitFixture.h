// SPDX-License-Identifier: Apache-2.0
// Fixture of the init tests: a small style of its own on the sandbox flash
// (scheme keys first, then a few image keys), a diversity file that changes
// nothing, a camera of device type 1, and helpers for the scheme files.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "SensorFixture.h"

typedef std::vector<std::pair<u32, s32>> Row;

inline Row toRow(const std::vector<KeyVal>& p_vec) {
    Row vec;
    for (const KeyVal& kv : p_vec) vec.push_back({kv.key, kv.value});
    return vec;
}

inline std::vector<KeyVal> toKeyVals(const Row& p_row) {
    std::vector<KeyVal> vec;
    for (const auto& kv : p_row) vec.push_back(KeyVal{kv.first, kv.second});
    return vec;
}

inline Row with(Row p_row, const Row& p_changes) {
    for (const auto& c : p_changes)
        for (auto& kv : p_row)
            if (kv.first == c.first) {
                kv.second = c.second;
                break;
            }
    return p_row;
}

class InitTest : public SandboxTest {
public:  // table lambdas call the helpers
    typedef SensorControllerProbe P;

    // The factory row the style gives (no ISP ranges in the simulator).
    static Row factory() {
        return {{8000, 1}, {8001, 0}, {8002, 0}, {8003, 0}, {8004, 0}, {34, 50}, {2337, 60},
                {144, 1},  {145, 30}, {49, 10},  {96, 0},   {161, 0},  {163, 20}};
    }

    static std::string styleText(const Row& p_row) {
        std::string str = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<style>\n  <tab key=\"scheme\">\n";
        for (size_t i = 0; i < p_row.size(); ++i) {
            if (i == 5) str += "  </tab>\n  <tab key=\"image\">\n";
            str += "    <param id=\"" + std::to_string(p_row[i].first) + "\" value=\"" +
                   std::to_string(p_row[i].second) + "\"/>\n";
        }
        return str + "  </tab>\n</style>\n";
    }

    void SetUp() override {
        SandboxTest::SetUp();
        writeStyle(factory());
        writeFile("/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml",
                  "<entry isInfrared=\"9\"><Delete tab_key=\"none\"/></entry>\n");
        writeMachineInfo(1);
    }

    void TearDown() override {
        if (m_pCtl) m_pCtl->uinit();
        m_pCtl.reset();
        SandboxTest::TearDown();
    }

    // Drops the controller, then gives the next case a fresh simulator.
    void resetWorld() {
        if (m_pCtl) m_pCtl->uinit();
        m_pCtl.reset();
        sim::reset();
        sim::setInstantWaits(true);
        sim::setManualThreads(true);
    }

    void writeStyle(const Row& p_row) { writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", styleText(p_row)); }

    // A fresh controller on p_nChannel, initialised with p_strDetail.
    ISensorController& start(int p_nChannel = 1, const std::string& p_strDetail = "", bool p_bVideo = true) {
        if (m_pCtl) m_pCtl->uinit();
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(p_nChannel);
        if (p_bVideo) m_pCtl->setVideoStreamModule(&m_objVideo);
        EXPECT_TRUE(m_pCtl->init(ModuleConfigure(7, "", p_strDetail)));
        return *m_pCtl;
    }

    Row fileRow(int p_nScheme, bool p_bThermal = false) const {
        return toRow(readRows(schemeFile(p_nScheme, p_bThermal)));
    }
    void writeScheme(int p_nScheme, const Row& p_row) const { writeRows(schemeFile(p_nScheme), toKeyVals(p_row)); }

    void writeVersion(u32 p_nVersion) const {
        writeFile(SNS_VERSION_FILE, std::string(reinterpret_cast<const char*>(&p_nVersion), sizeof(p_nVersion)));
    }

    Row memRow(u32 p_nRow) {
        KeyVal* p = P::rows(*m_pCtl)[p_nRow];
        return toRow(std::vector<KeyVal>(p, p + P::keyValSum(*m_pCtl)));
    }

    // Values set on the ISP for one key, in order.
    static std::vector<s32> setsOf(u32 p_nKey, int p_nChannel = 0) {
        std::vector<s32> vec;
        for (const sim::IspCall& c : sim::ispJournal())
            if (c.cmd == p_nKey && c.dir == IA_CMD_OPT_SET && c.channel == p_nChannel) vec.push_back(c.firstWord);
        return vec;
    }

    sim::SimVideoStreamModule m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
};
