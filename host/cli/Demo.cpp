// SPDX-License-Identifier: Apache-2.0
// The demonstration runs on instant waits and manual sensor passes, so it
// takes no real time; every step prints what it did, what the ISP and the
// video module received, and checks the outcome.
#include "cli/Demo.h"
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include "cli/Commands.h"
#include "ops/Keys.h"
#include "sim/Mute.h"
#include "cli/Output.h"
#include "ops/Style.h"

namespace {

const char* const INDENT = "    ";
// Longest journal excerpt a step prints.
const size_t EXCERPT_LINES = 12;

// Only direction and command are compared, not the value, so reading the same command does not
// match.
bool isSetOf(const sim::IspCall& p_stCall, u32 p_nCmd) {
    return p_stCall.dir == IA_CMD_OPT_SET && p_stCall.cmd == p_nCmd;
}

// Runs the steps of s_astSteps on one session and counts their checks. The steps are not
// independent: the controller's values, the scheme files and the simulated clock carry over from
// one to the next.
class Demo {
public:
    explicit Demo(const CtlSettings& p_stSettings) : m_stSettings(p_stSettings) {}

    int run();

private:
    typedef void (Demo::*StepFn)();
    struct Step {
        const char* szTitle;
        StepFn pfnRun;
    };
    static const Step s_astSteps[];

    void firstRun();
    void saveAndFindAgain();
    void dayNight();
    void timeWindows();
    void trimmedStyle();
    void factoryReset();

    ISensorController& ctl() { return m_objSession.controller(); }
    // The hidden this pointer counts as argument 1, so the format string is argument 2 and its
    // values start at 3.
    void action(const char* p_szFormat, ...) __attribute__((format(printf, 2, 3)));
    // Counts a check and prints its outcome (a success only unless p_bQuietOk).
    bool check(bool p_bOk, const std::string& p_strWhat, bool p_bQuietOk = false);
    // The journal since the last one shown, all of it or an excerpt.
    void journal(const CtlJournal::IspFilter& p_fnFilter = CtlJournal::IspFilter(), size_t p_nMax = EXCERPT_LINES);
    void passAndWatch();
    void selectScheme(int p_nScheme);
    // "the ISP received N calls and the video module M; " and p_szWhich.
    void received(const char* p_szWhich);
    int value(u32 p_nKey);
    int scheme();
    void setValues(const std::vector<KeyVal>& p_vecValues);
    // Value of a key in a stored scheme file, or false.
    bool fileValue(int p_nScheme, u32 p_nKey, s32& p_nVal);
    std::string schemeFile(int p_nScheme) const;

    // Kept as the caller gave them; run() opens the session with an altered copy.
    CtlSettings m_stSettings;
    CtlSession m_objSession;
    int m_nChecks = 0;
    int m_nFailed = 0;
};

// The order matters. The factory reset, for one, proves something only because earlier steps moved
// the brightness, the scheme mode and the windows away from their factory values.
const Demo::Step Demo::s_astSteps[] = {
    {"First run: no scheme files yet, the controller writes them from the factory values", &Demo::firstRun},
    {"Brightness 60, saved, and found again by a new controller", &Demo::saveAndFindAgain},
    {"Day/night: the ISP reports night, scheme 0 switches to scheme 1", &Demo::dayNight},
    {"Time windows: the clock enters a window of scheme 2, later one of scheme 1", &Demo::timeWindows},
    {"The UI style trimmed by the ranges the ISP reports (one tab of it)", &Demo::trimmedStyle},
    {"Factory reset: factory values applied, every scheme file rewritten", &Demo::factoryReset},
};

void Demo::action(const char* p_szFormat, ...) {
    ctlPrintf("  > ");
    va_list args;
    va_start(args, p_szFormat);
    // The arguments are already a va_list here, which vfprintf accepts, so this part goes straight
    // to the output stream.
    std::vfprintf(ctlOut(), p_szFormat, args);
    va_end(args);
    ctlPrintf("\n");
}

// A quiet success prints nothing but still counts, so the final total can exceed the number of
// "ok:" lines. Failures are printed in either case.
bool Demo::check(bool p_bOk, const std::string& p_strWhat, bool p_bQuietOk) {
    ++m_nChecks;
    if (!p_bOk) ++m_nFailed;
    if (!p_bOk || !p_bQuietOk) ctlPrintf("  %s %s\n", p_bOk ? "ok:" : "FAILED:", p_strWhat.c_str());
    return p_bOk;
}

void Demo::journal(const CtlJournal::IspFilter& p_fnFilter, size_t p_nMax) {
    m_objSession.journal().print(INDENT, p_nMax, p_fnFilter);
}

// The numbers are those of calls not yet shown, so this has to come before journal(), which shows
// them.
void Demo::received(const char* p_szWhich) {
    ctlPrintf("%sthe ISP received %zu calls and the video module %zu; %s:\n", INDENT,
              m_objSession.journal().pendingIspCalls(), m_objSession.journal().pendingVideoCalls(), p_szWhich);
}

// The selection counts as a quiet check, and a failed one does not stop the step: the journal and
// the scheme are still shown.
void Demo::selectScheme(int p_nScheme) {
    action("setParamScheme(%d)", p_nScheme);
    check(ctl().setParamScheme(p_nScheme), "setParamScheme(" + std::to_string(p_nScheme) + ")", true);
    journal();
    m_objSession.checkScheme(INDENT);
}

// The new clock or day/night state must be set before this call, because the pass is where the
// controller reacts to it.
void Demo::passAndWatch() {
    m_objSession.runPasses(1);
    journal();
    m_objSession.checkScheme(INDENT);
}

// The getter's result is dropped. If it leaves nVal untouched, the caller sees -1, a value that
// none of the checks expects.
int Demo::value(u32 p_nKey) {
    int nVal = -1;
    ctl().getParameter(static_cast<int>(p_nKey), nVal);
    return nVal;
}

int Demo::scheme() {
    int nScheme = -1;
    ctl().getParamScheme(nScheme);
    return nScheme;
}

// Values are recorded in the order given, into whichever scheme is current, so select the scheme
// first. A failure is counted and the remaining values are still set.
void Demo::setValues(const std::vector<KeyVal>& p_vecValues) {
    for (const KeyVal& stKv : p_vecValues) {
        int nRet = ctl().setParameter(static_cast<int>(stKv.key), stKv.value, true);
        check(nRet == SNS_SUCCESS,
              "setParameter(" + ctlKeyLabel(stKv.key) + ", " + std::to_string(stKv.value) +
                  ", record) = " + std::to_string(nRet),
              true);
    }
}

std::string Demo::schemeFile(int p_nScheme) const { return m_objSession.schemeFile(p_nScheme); }

// Reads the file as raw KeyVal records and stops at the first one with the key. A missing file or
// a cut-off last record simply ends the loop. p_nVal is written only on success, so callers preset
// it to -1 to make a missing key show up.
bool Demo::fileValue(int p_nScheme, u32 p_nKey, s32& p_nVal) {
    std::ifstream objIn(sim::hostPath(schemeFile(p_nScheme)), std::ios::binary);
    KeyVal stKv;
    while (objIn.read(reinterpret_cast<char*>(&stKv), sizeof(stKv))) {
        if (stKv.key != p_nKey) continue;
        p_nVal = stKv.value;
        return true;
    }
    return false;
}

// The calls shown here were made while the session opened, before this step began. They are still
// pending only because run() sets bKeepInitJournal.
void Demo::firstRun() {
    action("new controller on channel %d, init with module %d '%s'", m_stSettings.nChannel,
           m_objSession.module().getModuleId(), m_objSession.module().getDetail().c_str());
    received("the range queries and the brightness among them");
    // The filter keeps the range queries and the writes of command 34, the brightness; the
    // remaining calls appear only in the count printed above.
    journal([](const sim::IspCall& c) {
        return c.cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET || c.dir == IA_CMD_OPT_GET_PARAM_RNAGE || isSetOf(c, 34);
    });
    for (u32 s = 0; s < m_objSession.schemeSum(); ++s) {
        // Opening at the end makes tellg() the file size. A file that cannot be opened gives -1
        // and an empty one 0, and both fail the check below.
        std::ifstream objIn(sim::hostPath(schemeFile(static_cast<int>(s))), std::ios::binary | std::ios::ate);
        long long nBytes = objIn ? static_cast<long long>(objIn.tellg()) : -1;
        // The cast keeps the division signed: -1 bytes gives 0 settings, where an unsigned
        // division would print a huge number.
        check(nBytes > 0, "written " + schemeFile(static_cast<int>(s)) + " (" +
                              std::to_string(nBytes / static_cast<long long>(sizeof(KeyVal))) + " settings)");
    }
    std::ifstream objVersion(sim::hostPath(SNS_VERSION_FILE));
    check(static_cast<bool>(objVersion), std::string("written ") + SNS_VERSION_FILE);
    check(scheme() == 0, "scheme 0 is current");
    check(value(KEY_BRIGHTNESS) == 50,
          "KEY_BRIGHTNESS(34) = " + std::to_string(value(KEY_BRIGHTNESS)) + ", the style's factory value");
}

void Demo::saveAndFindAgain() {
    action("setParameter(KEY_BRIGHTNESS, 60, record)");
    int nRet = ctl().setParameter(KEY_BRIGHTNESS, 60, true);
    journal();
    check(nRet == SNS_SUCCESS, "result " + std::to_string(nRet) + ", scheme 0's row holds 60 (memory only)");
    action("flush()");
    nRet = ctl().flush();
    s32 nStored = -1;
    // The file is read directly, not through the controller, which could answer from memory even
    // if nothing had been stored.
    fileValue(0, KEY_BRIGHTNESS, nStored);
    check(nRet == SNS_SUCCESS && nStored == 60, "result " + std::to_string(nRet) + ", " + schemeFile(0) +
                                                    " holds KEY_BRIGHTNESS = " + std::to_string(nStored));
    action("the application restarts: uinit, a new controller, init");
    // The new controller has no memory of the value set above, so the 60 checked below has to come
    // from the stored file.
    m_objSession.restart();
    received("the brightness among them");
    journal([](const sim::IspCall& c) { return isSetOf(c, 34); });
    action("getParameter(KEY_BRIGHTNESS)");
    check(value(KEY_BRIGHTNESS) == 60, "KEY_BRIGHTNESS(34) = " + std::to_string(value(KEY_BRIGHTNESS)));
}

// Goes to night and back, so the step ends on scheme 0 again. Its mode 2 stays recorded there
// until timeWindows() replaces it with 1.
void Demo::dayNight() {
    action("setParameter(KEY_SCHEME_MODE, 2, record) in scheme 0: the scheme follows the day/night state");
    setValues({{KEY_SCHEME_MODE, 2}});
    journal();
    action("sim::setDayNight(%d, 1): the ISP reports night; one sensor pass", m_objSession.ispChannel());
    sim::setDayNight(m_objSession.ispChannel(), 1);
    passAndWatch();
    check(scheme() == 1, "scheme 1 is current, KEY_BRIGHTNESS(34) = " + std::to_string(value(KEY_BRIGHTNESS)));
    action("sim::setDayNight(%d, 0): day again; one sensor pass", m_objSession.ispChannel());
    sim::setDayNight(m_objSession.ispChannel(), 0);
    passAndWatch();
    check(scheme() == 0, "scheme 0 is current, KEY_BRIGHTNESS(34) = " + std::to_string(value(KEY_BRIGHTNESS)));
}

// Gives schemes 0, 1 and 2 windows that share no hour, then moves the clock into two of them. Each
// window is recorded while its scheme is current and flushed before the next scheme is selected.
void Demo::timeWindows() {
    action("setParameter(KEY_SCHEME_MODE, 1, record) in scheme 0: schemes follow their time windows");
    setValues({{KEY_SCHEME_MODE, 1}});
    // Every scheme starts with the whole day as its window, and the lowest
    // matching scheme wins: scheme 0 and 1 get windows of their own first.
    action("scheme 0: window 00:00-08:00, flush()");
    // Only the end hour changes; the start stays at 0 from the whole-day window, which gives
    // 00:00-08:00.
    setValues({{KEY_SCHEME_END_HOUR, 8}});
    check(ctl().flush() == SNS_SUCCESS, "flushed " + schemeFile(0));
    selectScheme(1);
    action("scheme 1: window 18:00-24:00, flush()");
    // Here the end is the one left alone, at 24, so the window becomes 18:00-24:00.
    setValues({{KEY_SCHEME_START_HOUR, 18}});
    check(ctl().flush() == SNS_SUCCESS, "flushed " + schemeFile(1));
    selectScheme(2);
    action("scheme 2: window 08:00-18:00, KEY_BRIGHTNESS 40, flush()");
    setValues({{KEY_SCHEME_START_HOUR, 8}, {KEY_SCHEME_END_HOUR, 18}, {KEY_BRIGHTNESS, 40}});
    journal();
    check(ctl().flush() == SNS_SUCCESS, "flushed " + schemeFile(2));
    // The time window mode was set while scheme 0 was current, so the clock tests start from that
    // scheme again.
    selectScheme(0);

    action("sim::setClock(12, 0); one sensor pass");
    // 12:00 lies outside 00:00-08:00 and 18:00-24:00 but inside 08:00-18:00, so scheme 2 is the
    // match.
    sim::setClock(12, 0);
    passAndWatch();
    check(scheme() == 2, "scheme 2 is current at 12:00, KEY_BRIGHTNESS(34) = " + std::to_string(value(KEY_BRIGHTNESS)));
    action("sim::setClock(20, 30); one sensor pass");
    // 20:30 is past the end of scheme 2's window and inside scheme 1's, so the pass has to switch.
    sim::setClock(20, 30);
    passAndWatch();
    check(scheme() == 1, "scheme 1 is current at 20:30, KEY_BRIGHTNESS(34) = " + std::to_string(value(KEY_BRIGHTNESS)));
}

void Demo::trimmedStyle() {
    action("getUIStyleFile()");
    std::string strStyle;
    {
        // The mute lasts only for this block, so the journal below is printed after it has ended.
        CtlMute objMute(m_objSession.muteLibrary());
        strStyle = ctl().getUIStyleFile();
    }
    journal();
    std::vector<CtlStyleSetting> vecSettings;
    ctlParseStyle(strStyle, vecSettings);
    // The first tab holding a setting the ISP trims (box cameras: exposure).
    std::string strTabKey;
    // There is no break; the test for an empty strTabKey makes the first match stick while the
    // loops run on.
    for (const CtlStyleSetting& stSetting : vecSettings) {
        for (const CtlSimRange& stRange : ctlSimRanges())
            if (strTabKey.empty() && stSetting.nId == static_cast<int>(stRange.nCmd)) strTabKey = stSetting.strTab;
    }
    if (strTabKey.empty()) {
        // A style without any of those settings (the thermal one) is not trimmed.
        std::vector<std::string> vecTabs = ctlStyleTabs(strStyle);
        // With no tab at all there is nothing to print or compare, so the step ends after counting
        // the failure.
        if (!check(!vecTabs.empty(), "the style has tabs")) return;
        strTabKey = vecTabs[0];
        ctlPrintf("%sno setting of this style has an ISP range, nothing is trimmed\n", INDENT);
    }
    std::string strTab;
    if (!check(ctlStyleTab(strStyle, strTabKey, strTab), "the style has the tab \"" + strTabKey + "\"", true)) return;
    ctlPrintf("%sits tab \"%s\":\n%s", INDENT, strTabKey.c_str(), strTab.c_str());
    for (const CtlSimRange& stRange : ctlSimRanges()) {
        for (const CtlStyleSetting& stSetting : vecSettings) {
            // A setting without a list of items offers nothing to count and is passed over.
            if (stSetting.nId != static_cast<int>(stRange.nCmd) || stSetting.vecItems.empty()) continue;
            // Only the counts are compared, not which items remain. Five items against seven ISP
            // values pass, eight against seven fail.
            check(stSetting.vecItems.size() <= stRange.vecItems.size(),
                  stSetting.strName + "(" + std::to_string(stRange.nCmd) +
                      "): " + std::to_string(stSetting.vecItems.size()) + " items left, the ISP offers " +
                      std::to_string(stRange.vecItems.size()) + " values, value " + stSetting.strValue);
        }
    }
}

// Starts from what the earlier steps left: brightness 60 and mode 1 in scheme 0, and a window from
// 08:00 in scheme 2. The checks look at both the running controller and the files.
void Demo::factoryReset() {
    action("resetParameters()");
    // Remembering the count separates the reset's own shell commands from earlier ones: with 2
    // before and 5 after, entries 2 to 4 are printed.
    size_t nShellBefore = sim::systemCommands().size();
    bool bOk = false;
    {
        CtlMute objMute(m_objSession.muteLibrary());
        bOk = ctl().resetParameters();
    }
    received("the brightness among them");
    journal([](const sim::IspCall& c) { return isSetOf(c, 34); });
    std::vector<std::string> vecShell = sim::systemCommands();
    for (size_t i = nShellBefore; i < vecShell.size(); ++i) ctlPrintf("%sshell: %s\n", INDENT, vecShell[i].c_str());
    m_objSession.checkScheme(INDENT);
    check(bOk, "result true");
    check(scheme() == 0, "scheme 0 is current");
    check(value(KEY_BRIGHTNESS) == 50 && value(KEY_SCHEME_MODE) == 0,
          "KEY_BRIGHTNESS(34) = " + std::to_string(value(KEY_BRIGHTNESS)) +
              ", KEY_SCHEME_MODE(8000) = " + std::to_string(value(KEY_SCHEME_MODE)));
    // Both start at -1, so a missing file or key fails the check instead of passing as a factory
    // value.
    s32 nStored = -1;
    s32 nStart = -1;
    fileValue(0, KEY_BRIGHTNESS, nStored);
    // Scheme 2 is not the current one, so finding 0 here instead of 8 shows that the reset rewrote
    // the other scheme files too.
    fileValue(2, KEY_SCHEME_START_HOUR, nStart);
    check(nStored == 50 && nStart == 0, schemeFile(0) + " holds KEY_BRIGHTNESS = " + std::to_string(nStored) + ", " +
                                            schemeFile(2) + " KEY_SCHEME_START_HOUR = " + std::to_string(nStart));
}

int Demo::run() {
    ctlPrintf("sensorctl demo: work folder %s, seeded from %s\n", m_stSettings.strRoot.c_str(),
              m_stSettings.strSeed.c_str());
    ctlPrintf("simulated ISP ranges:");
    for (const CtlSimRange& stRange : ctlSimRanges()) ctlPrintf(" %u", stRange.nCmd);
    ctlPrintf(" (see sensorctl --help)\n");

    // The copy turns real time off, so waits cost nothing, and keeps the calls made during init,
    // which firstRun() prints.
    CtlSettings stSettings = m_stSettings;
    stSettings.bRealTime = false;
    stSettings.bKeepInitJournal = true;
    std::string strError;
    // If the session does not open, no step runs and no check total is printed.
    if (!m_objSession.open(stSettings, strError)) {
        ctlPrintf("FAILED: %s\n", strError.c_str());
        return CTL_FAILED;
    }
    int nStep = 0;
    // A failed check does not end the run; the later steps still go ahead and the failure shows in
    // the total and the result.
    for (const Step& stStep : s_astSteps) {
        ctlPrintf("\n[%d] %s\n", ++nStep, stStep.szTitle);
        (this->*stStep.pfnRun)();
    }
    m_objSession.close();
    ctlPrintf("\ndemo: %d of %d checks passed\n", m_nChecks - m_nFailed, m_nChecks);
    // Flushed here so that the whole report is out before the result is returned.
    std::fflush(ctlOut());
    return m_nFailed == 0 ? CTL_OK : CTL_FAILED;
}

}  // namespace

int ctlRunDemo(const CtlSettings& p_stSettings) {
    Demo objDemo(p_stSettings);
    return objDemo.run();
}
