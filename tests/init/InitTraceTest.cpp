// SPDX-License-Identifier: Apache-2.0
// Debug traces of the controller's life: init, the automatic switches of the
// sensor pass, a second init and the factory reset, each message with the
// header line of the operation that wrote it.
#include <functional>
#include <regex>
#include <string>
#include <vector>
#include "InitFixture.h"

namespace {

struct Trace {
    const char* fun;
    std::string message;
};

// True when p_strMessage was printed right after a debug header line of
// function p_szFun.
bool tracedWithHeader(const std::string& p_strOut, const char* p_szFun, const std::string& p_strMessage) {
    const std::regex objHeader(std::string("\\[sensor dbg\\] file:\\S+ fun:") + p_szFun + " line:[0-9]+\n$");
    for (size_t p = p_strOut.find(p_strMessage); p != std::string::npos; p = p_strOut.find(p_strMessage, p + 1)) {
        // The header is the line that ends just before the message.
        if (p < 2 || p_strOut[p - 1] != '\n') continue;
        size_t nStart = p_strOut.rfind('\n', p - 2);
        nStart = nStart == std::string::npos ? 0 : nStart + 1;
        if (std::regex_search(p_strOut.substr(nStart, p - nStart), objHeader)) return true;
    }
    return false;
}

}  // namespace

TEST_F(InitTest, TracesOfStartSwitchesAndReset) {
    // Day/night scheme mode: the pass inside init makes the first switch.
    for (int s = 0; s < 4; ++s) writeScheme(s, with(factory(), {{8000, 2}}));
    writeVersion(8);
    writeSwitch(6);
    ISensorController* pCtl = nullptr;
    const size_t nKeys = factory().size();
    struct Step {
        const char* name;
        std::function<void()> run;
        std::vector<Trace> traces;
    } steps[] = {
        {"first init",
         [&] { pCtl = &start(); },
         {{"init", "m_nKeyCmdNum(150), m_nKeyValNum(" + std::to_string(nKeys) + ")\n"},
          {"sensorThread", "SCHEME: auto switch_to(0)\n"},
          {"switch_to", "switch_to(): -1 -> 0\n"},
          {"init", "ISensorController::initSensor  success\n"}}},
        {"night pass",
         [&] {
             sim::setDayNight(0, 1);
             sim::stepThreads();
         },
         {{"sensorThread", "SCHEME: auto switch_to(1)\n"}, {"switch_to", "switch_to(): 0 -> 1\n"}}},
        {"init again",
         [&] {
             pCtl->uinit();
             pCtl->init(ModuleConfigure(7, "", ""));
         },
         {{"init", "m_nKeyCmdNum(138), m_nKeyValNum(" + std::to_string(nKeys) + ")\n"},
          {"switch_to", "switch_to(): -1 -> 1\n"}}},
        {"factory reset",
         [&] { pCtl->resetParameters(); },
         {{"resetParameters", "resetting\n"}, {"switch_to", "switch_to(): 1 -> 4\n"}}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        testing::internal::CaptureStdout();
        st.run();
        std::string strOut = testing::internal::GetCapturedStdout();
        for (const Trace& t : st.traces) EXPECT_TRUE(tracedWithHeader(strOut, t.fun, t.message)) << t.message;
    }
}
