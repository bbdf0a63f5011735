// SPDX-License-Identifier: Apache-2.0
// Fixture of the dispatch tests: one controller with hand-made scheme rows
// and the map, a video module that notes where each notification falls
// among the ISP calls, and helpers to read what reached either side.
#pragma once
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "SensorFixture.h"
#include "SensorRecords.h"

// Video module that remembers, for each notification, how many ISP calls
// had been made before it, so one timeline shows both sides in order.
class TimelineVideo : public sim::SimVideoStreamModule {
public:
    int notifySensorCmd(int p_nChannel, int p_nCmd, int p_nValue) const override {
        m_vecIspBefore.push_back(sim::ispJournal().size());
        return sim::SimVideoStreamModule::notifySensorCmd(p_nChannel, p_nCmd, p_nValue);
    }

    // "isp CMD=WORD" and "video CMD=VALUE" in the order they happened.
    std::vector<std::string> timeline() const {
        std::vector<sim::IspCall> vecIsp = sim::ispJournal();
        std::vector<sim::VideoCall> vecVideo = journal();
        std::vector<std::string> vecOut;
        size_t nIsp = 0;
        for (size_t v = 0; v < vecVideo.size() && v < m_vecIspBefore.size(); ++v) {
            for (; nIsp < m_vecIspBefore[v] && nIsp < vecIsp.size(); ++nIsp) vecOut.push_back(isp(vecIsp[nIsp]));
            vecOut.push_back("video " + std::to_string(vecVideo[v].cmd) + "=" + std::to_string(vecVideo[v].value));
        }
        for (; nIsp < vecIsp.size(); ++nIsp) vecOut.push_back(isp(vecIsp[nIsp]));
        return vecOut;
    }

    void clear() {
        clearJournal();
        m_vecIspBefore.clear();
        sim::clearIspJournal();
    }

private:
    static std::string isp(const sim::IspCall& p_st) {
        return "isp " + std::to_string(p_st.cmd) + "=" + std::to_string(p_st.firstWord);
    }
    mutable std::vector<size_t> m_vecIspBefore;
};

class DispatchTest : public SandboxTest {
protected:
    typedef SensorControllerProbe P;

    void SetUp() override {
        SandboxTest::SetUp();
        makeController();
    }

    void TearDown() override {
        dropController();
        SandboxTest::TearDown();
    }

    // A fresh controller on camera p_nCamera; p_nDeviceType >= 0 writes the
    // machine information first.
    void makeController(int p_nCamera = 1, int p_nDeviceType = -1) {
        dropController();
        if (p_nDeviceType >= 0) writeMachineInfo(p_nDeviceType);
        m_pCtl.reset(new ISensorController());
        m_pCtl->setChannelID(p_nCamera);
        m_pCtl->setVideoStreamModule(&m_objVideo);
    }

    void dropController() {
        if (!m_pCtl) return;
        if (m_bRows) P::freeRows(*m_pCtl);
        m_bRows = false;
        m_pCtl.reset();
    }

    // Every user row and the factory row a copy of p_vecRow; scheme 0 current.
    void install(const std::vector<KeyVal>& p_vecRow, u32 p_nSchemeSum = 4, int p_nCur = 0) {
        if (m_bRows) P::freeRows(*m_pCtl);
        P::installRows(*m_pCtl, p_nSchemeSum, p_vecRow);
        m_bRows = true;
        P::setCurScheme(*m_pCtl, p_nCur);
        P::setLastScheme(*m_pCtl, -1);
        m_objVideo.clear();
    }

    ISensorController& ctl() { return *m_pCtl; }

    s32 row(u32 p_nRow, u32 p_nKey) {
        KeyVal* pRow = P::rows(*m_pCtl)[p_nRow];
        for (u32 i = 0; i < P::keyValSum(*m_pCtl); ++i)
            if (pRow[i].key == p_nKey) return pRow[i].value;
        ADD_FAILURE() << "row " << p_nRow << " lacks key " << p_nKey;
        return -999;
    }

    void setRow(u32 p_nRow, u32 p_nKey, s32 p_nVal) {
        u32 nVal = static_cast<u32>(p_nVal);
        ASSERT_GE(m_pCtl->setKeyValToCache(p_nRow, p_nKey, nVal, true), 0);
    }

    // Commands that reached the ISP, in order.
    static std::vector<u32> ispCmds() {
        std::vector<u32> vec;
        for (const sim::IspCall& st : sim::ispJournal()) vec.push_back(st.cmd);
        return vec;
    }

    template <typename T>
    static T lastRecord(u32 p_nCmd, int p_nChannel = 0) {
        T st;
        std::memset(&st, 0, sizeof(st));
        std::vector<uint8_t> vec = sim::ispRecord(p_nChannel, p_nCmd);
        EXPECT_EQ(vec.size(), sizeof(T));
        std::memcpy(&st, vec.data(), std::min(vec.size(), sizeof(T)));
        return st;
    }

    // The usual row: scheme window first, then the keys the handlers read.
    static std::vector<KeyVal> standardRow() {
        return {{KEY_SCHEME_MODE, 0},
                {KEY_SCHEME_START_HOUR, 0},
                {KEY_SCHEME_START_MIN, 0},
                {KEY_SCHEME_END_HOUR, 0},
                {KEY_SCHEME_END_MIN, 0},
                {KEY_BRIGHTNESS, 50},
                {KEY_CONTRAST, 50},
                {KEY_MIRROR, 0},
                {KEY_BEAWAY, 0},
                {KEY_WDR_MODE, 0},
                {KEY_DN_MODE, 0},
                {KEY_DTN_THR, 10},
                {KEY_NTD_THR, 20},
                {KEY_DN_SENSITIVITY, 5},
                {KEY_DTN_H, 18},
                {KEY_DTN_M, 30},
                {KEY_NTD_H, 6},
                {KEY_NTD_M, 15},
                {148, 0},
                {KEY_EMPTY1, 0},
                {KEY_EMPTY2, 0},
                {KEY_ANTI_SHAKE_SWITCH, 0},
                {KEY_NONE_COLOR_MODE, 0},
                {KEY_TEMPERATURE_STRIP_SWITCH, 0},
                {KEY_AUTO_FOCUS_ONCE, 0}};
    }

    TimelineVideo m_objVideo;
    std::unique_ptr<ISensorController> m_pCtl;
    bool m_bRows = false;
};
