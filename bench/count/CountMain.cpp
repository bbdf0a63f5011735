// SPDX-License-Identifier: Apache-2.0
// sensor_count: the main operations beside their floors, for figures that
// separate runs of the benchmarks cannot give.
//   sensor_count time [ROUNDS]   wall times with each operation and its
//                                floor run alternately in one process
//   sensor_count run PART REPS   runs PART REPS times inside
//                                sensor_count_measured(), for callgrind
//                                (--toggle-collect=sensor_count_measured)
//   sensor_count reset [ROUNDS [ISP_DELAY_US [busy]]]
//                                resetParameters with the sensor thread
//                                running and parked, alternately
//   sensor_count list            the parts
// Parts: an operation NAME and its floor NAME.floor (the same ISP calls made
// straight plus the switch-file checks of its reports; for init a lower
// bound of its file reads, parses and prints; for a report on the POSIX
// platform its bare system calls).
#include <tinyxml.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include "BenchProbe.h"
#include "BenchWorld.h"
#include "PosixHooks.h"
#include "PosixPlatform.h"
#include "SensorDebug.h"
#include "SensorFile.h"

namespace {

using bench::Probe;

FILE* g_pOut = nullptr;

const char* const STYLE_FILE = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
const char* const DIVERSITY_FILE = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";
const char* const MACHINE_INFO_FILE = "/mnt/mtd/code/factory_setting/machineinfo.ini";
const char* const MERGE_TMP_FILE = "/tmp/merge_style.xml";
const u32 SAMPLE_ROW = 76;

// The sample style with settings added in a tab of their own, so that the
// factory row (and every scheme row) holds p_nSettings keys.
std::string g_strSampleStyle;
void useStyle(u32 p_nSettings) {
    std::vector<char> vecText;
    if (g_strSampleStyle.empty()) {
        bench::readWhole(STYLE_FILE, vecText);
        g_strSampleStyle = vecText.data();
    }
    std::string strStyle = g_strSampleStyle;
    if (p_nSettings > SAMPLE_ROW) {
        std::string strTab = "  <tab key=\"extra\" name=\"Extra\">\n";
        for (u32 i = 0; i < p_nSettings - SAMPLE_ROW; ++i)
            strTab += "    <param id=\"" + std::to_string(20000 + i) + "\" type=\"slider\" value=\"1\"/>\n";
        strTab += "  </tab>\n";
        strStyle.insert(strStyle.rfind("</style>"), strTab);
    }
    bench::writeWhole(STYLE_FILE, strStyle.data(), strStyle.size());
    bench::removeSchemeFiles();
}

// One measured part: prepared once, then run again and again.
struct Part {
    std::function<void()> fnSetUp;
    std::function<void()> fnRun;
    std::function<void()> fnTearDown;
};

// State shared by an operation and its floor.
struct World {
    std::unique_ptr<ISensorController> pCtl;
    Probe stProbe;
    int nValue = 0;
    std::vector<char> vecText;
    std::vector<char> vecDiv;
    std::vector<char> vecFile;
    std::vector<KeyVal> vecRow;
    std::string strMerged;   // the style text after the merge
    std::string strTrimmed;  // ... and after the trimming
};
World g_stWorld;

void start(u32 p_nSettings) {
    useStyle(p_nSettings);
    g_stWorld.pCtl = bench::startController();
    u32 nLen = SensorControllerProbe::keyValSum(*g_stWorld.pCtl);
    if (nLen != p_nSettings) {
        std::fprintf(stderr, "row of %u settings, not %u\n", nLen, p_nSettings);
        std::exit(1);
    }
    g_stWorld.vecRow.assign(SensorControllerProbe::rows(*g_stWorld.pCtl)[0],
                            SensorControllerProbe::rows(*g_stWorld.pCtl)[0] + nLen);
    g_stWorld.strMerged = SensorControllerProbe::uiStyle(*g_stWorld.pCtl);
    g_stWorld.strTrimmed.clear();
    getDnaStyle(1, g_stWorld.strMerged.c_str(), g_stWorld.strTrimmed, true);
}

void stop() {
    if (g_stWorld.pCtl) g_stWorld.pCtl->uinit();
    g_stWorld.pCtl.reset();
    useStyle(SAMPLE_ROW);
}

void floorOf(const std::function<void()>& p_fnOp) {
    p_fnOp();  // the steady state: an unchanged key is unchanged from its second setting on
    g_stWorld.stProbe = bench::probe(p_fnOp);
}

void straight() {
    bench::replay(g_stWorld.stProbe.vecCalls);
    bench::reportChecks(g_stWorld.stProbe.nReports);
}

void setParameterOp() {
    g_stWorld.nValue ^= 1;
    g_stWorld.pCtl->setParameter(34, 60 + g_stWorld.nValue, true);
}

void switchOp() {
    g_stWorld.pCtl->setParamScheme(1);
    g_stWorld.pCtl->setParamScheme(0);
}

void initOp() {
    std::unique_ptr<ISensorController> pCtl = bench::startController();
    pCtl->uinit();
}

// A lower bound of what init must do besides its ISP calls: read the
// machine information (the constructor), the style, the diversity file, the
// merge's temporary file, the four scheme files and the version file; parse
// the four documents init parses (style and diversity file for the merge,
// the merged text for the trimming, the trimmed text for the factory row)
// and print the two it prints (merged, trimmed) with TinyXML alone; and the
// switch-file checks of its reports. It leaves out init's two stores (the
// merge's temporary file, the version file) and its ISP calls, which the
// library cannot make cheaper than the simulator answers them (a replay of
// the journal cost more than the library's own calls).
void initFloor() {
    World& w = g_stWorld;
    bench::readWhole(MACHINE_INFO_FILE, w.vecFile);
    bench::readWhole(STYLE_FILE, w.vecText);
    bench::readWhole(DIVERSITY_FILE, w.vecDiv);
    TiXmlDocument objStyle;
    objStyle.Parse(w.vecText.data(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlDocument objDiv;
    objDiv.Parse(w.vecDiv.data(), nullptr, TIXML_ENCODING_UTF8);
    bench::readWhole(MERGE_TMP_FILE, w.vecFile);
    for (const std::string* pText : {&w.strMerged, &w.strTrimmed}) {
        TiXmlDocument objDoc;
        objDoc.Parse(pText->c_str(), nullptr, TIXML_ENCODING_UTF8);
        TiXmlPrinter objPrinter;
        objDoc.Accept(&objPrinter);
        benchmark::DoNotOptimize(objPrinter.CStr());
    }
    for (int s = 0; s < 4; ++s) bench::readWhole(bench::schemeFile(s).c_str(), w.vecFile);
    bench::readWhole(SNS_VERSION_FILE, w.vecFile);
    bench::reportChecks(w.stProbe.nReports);
}

// The POSIX platform as a camera runs it: no simulator hooks, and the real
// paths (root "/", where the switch file is the host's own, absent on a build
// machine) or a root set once (the bench's, with the switch file present).
class PlainPosix {
public:
    void enter(bool p_bRootSet) {
        m_pHooks = posixplatform::hooks();
        posixplatform::setHooks(nullptr);
        posixplatform::setRoot(p_bRootSet ? bench::root() : std::string("/"));
        m_strSwitch = p_bRootSet ? bench::root() + SNS_DEBUG_SIGN : std::string(SNS_DEBUG_SIGN);
    }
    void leave() {
        posixplatform::setRoot("/");
        posixplatform::setHooks(m_pHooks);
    }
    const char* switchPath() const { return m_strSwitch.c_str(); }

private:
    const posixplatform::Hooks* m_pHooks = nullptr;
    std::string m_strSwitch;
};
PlainPosix g_objPlain;

// What a report must do at least: the existence test, and with the file
// there one open, one read of its head and a close.
void bareSwitchCheck() {
    const char* szPath = g_objPlain.switchPath();
    if (access(szPath, F_OK) != 0) return;
    int fd = ::open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char szHead[4096];
    benchmark::DoNotOptimize(::read(fd, szHead, sizeof(szHead)));
    ::close(fd);
}

std::map<std::string, Part> parts() {
    std::map<std::string, Part> mapParts;
    auto fnStart = [](u32 n) { return [n] { start(n); }; };
    mapParts["setParameter"] = {fnStart(SAMPLE_ROW), setParameterOp, stop};
    mapParts["setParameter.floor"] = {[] {
                                          start(SAMPLE_ROW);
                                          floorOf(setParameterOp);
                                      },
                                      straight, stop};
    for (u32 n : {76u, 152u, 304u, 608u}) {
        std::string strName = "switch.settings:" + std::to_string(n);
        mapParts[strName] = {fnStart(n), switchOp, stop};
        mapParts[strName + ".floor"] = {[n] {
                                            start(n);
                                            floorOf(switchOp);
                                        },
                                        straight, stop};
    }
    mapParts["init"] = {fnStart(SAMPLE_ROW), initOp, stop};
    mapParts["init.floor"] = {[] {
                                  start(SAMPLE_ROW);
                                  floorOf(initOp);
                              },
                              initFloor, stop};
    // A store that survives a power cut, as flush makes it, and a plain one.
    mapParts["store.safe"] = {fnStart(SAMPLE_ROW),
                              [] {
                                  bench::storeWhole(bench::schemeFile(0).c_str(), g_stWorld.vecRow.data(),
                                                    g_stWorld.vecRow.size() * sizeof(KeyVal));
                              },
                              stop};
    mapParts["store.safe.floor"] = {fnStart(SAMPLE_ROW),
                                    [] {
                                        bench::writeWhole(bench::schemeFile(0).c_str(), g_stWorld.vecRow.data(),
                                                          g_stWorld.vecRow.size() * sizeof(KeyVal));
                                    },
                                    stop};
    // A report on the POSIX platform beside its bare system calls.
    for (bool bPresent : {false, true}) {
        std::string strName = bPresent ? "report.posix-present" : "report.posix";
        auto fnEnter = [bPresent] {
            bench::setSwitchFile(bPresent);
            g_objPlain.enter(bPresent);
        };
        auto fnLeave = [] {
            g_objPlain.leave();
            bench::setSwitchFile(false);
        };
        mapParts[strName] = {fnEnter, [] { updateDebugLevel(); }, fnLeave};
        mapParts[strName + ".floor"] = {fnEnter, bareSwitchCheck, fnLeave};
    }
    // One report's switch-file check, the file absent and present.
    mapParts["report.absent"] = {[] { bench::setSwitchFile(false); }, [] { updateDebugLevel(); }, [] {}};
    mapParts["report.present"] = {[] { bench::setSwitchFile(true); }, [] { updateDebugLevel(); },
                                  [] { bench::setSwitchFile(false); }};
    return mapParts;
}

double secondsOf(const std::function<void()>& p_fn, u32 p_nReps) {
    auto tStart = std::chrono::steady_clock::now();
    for (u32 i = 0; i < p_nReps; ++i) p_fn();
    bench::trimJournal();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count() / p_nReps;
}

double median(std::vector<double> p_vec) {
    std::sort(p_vec.begin(), p_vec.end());
    return p_vec[p_vec.size() / 2];
}

// Operation and floor alternately, each run in batches of about 2 ms; the
// state of both is set up once, so the floor of init runs beside a stopped
// controller like the operation's own.
int timeAll(u32 p_nRounds) {
    std::map<std::string, Part> mapParts = parts();
    std::fprintf(g_pOut, "| operation | op µs | floor µs | × floor | rounds |\n|---|---:|---:|---:|---:|\n");
    for (const auto& it : mapParts) {
        const std::string& strName = it.first;
        if (strName.size() > 6 && strName.compare(strName.size() - 6, 6, ".floor") == 0) continue;
        auto itFloor = mapParts.find(strName + ".floor");
        if (itFloor == mapParts.end()) continue;
        const Part& stOp = it.second;
        const Part& stFloor = itFloor->second;
        stFloor.fnSetUp();
        std::function<void()> fnFloor = stFloor.fnRun;
        Probe stProbe = g_stWorld.stProbe;
        stFloor.fnTearDown();
        stOp.fnSetUp();
        g_stWorld.stProbe = stProbe;
        double dOne = secondsOf(stOp.fnRun, 1) + secondsOf(fnFloor, 1);
        u32 nBatch = std::max<u32>(1, static_cast<u32>(0.002 / std::max(dOne, 1e-9)));
        std::vector<double> vecOp, vecFloor, vecRatio;
        for (u32 r = 0; r < p_nRounds; ++r) {
            double dOp = secondsOf(stOp.fnRun, nBatch);
            double dFloor = secondsOf(fnFloor, nBatch);
            vecOp.push_back(dOp);
            vecFloor.push_back(dFloor);
            vecRatio.push_back(dOp / dFloor);
        }
        stOp.fnTearDown();
        std::fprintf(g_pOut, "| %s | %.2f | %.2f | %.2f | %u |\n", strName.c_str(), median(vecOp) * 1e6,
                     median(vecFloor) * 1e6, median(vecRatio), p_nRounds);
        std::fflush(g_pOut);
    }
    return 0;
}

// resetParameters of a scheme whose every plain key differs from the
// factory row, with the controller's sensor thread running (real waits: one
// pass a second, none while the reset runs) and with it parked (manual
// threads: started, never run), alternately, each ISP call taking
// p_nIspDelayUsec, the stores' syncs instant. Medians in ms. Pin the process (taskset -c 0) to see
// what a one-core camera pays for a pass that repeats during the reset.
int resetAll(u32 p_nRounds, long p_nIspDelayUsec, bool p_bBusy) {
    sim::setInstantWaits(false);
    // The stores' syncs wait for the device, whose load is no part of this.
    sim::setInstantSyncs(true);
    std::unique_ptr<ISensorController> apCtl[2];
    for (int i = 0; i < 2; ++i) {
        sim::setManualThreads(i == 1);
        apCtl[i] = bench::startController();
    }
    sim::setIspDelay(p_nIspDelayUsec, p_bBusy);
    std::vector<double> avecMs[2];
    for (u32 r = 0; r < p_nRounds; ++r) {
        for (int i = 0; i < 2; ++i) {
            // Every plain key away from its factory value: the reset's
            // first switch sends each of them.
            ISensorController& objCtl = *apCtl[i];
            const KeyVal* pRow = SensorControllerProbe::rows(objCtl)[0];
            std::vector<KeyVal> vecUser;
            for (u32 nPos : bench::plainPositions(objCtl)) vecUser.push_back({pRow[nPos].key, pRow[nPos].value + 1});
            objCtl.setParameters(vecUser.data(), static_cast<u32>(vecUser.size()), true);
            sim::setManualThreads(i == 1);  // the restarted thread runs, or stays parked
            auto tStart = std::chrono::steady_clock::now();
            apCtl[i]->resetParameters();
            avecMs[i].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count() * 1e3);
            bench::trimJournal();
        }
    }
    sim::setIspDelay(0);
    for (int i = 0; i < 2; ++i) apCtl[i]->uinit();
    sim::setManualThreads(true);
    sim::setInstantWaits(true);
    sim::setInstantSyncs(false);
    std::fprintf(g_pOut, "| ISP delay µs | reset ms, thread running | reset ms, thread parked | × parked | rounds |\n");
    std::fprintf(g_pOut, "|---|---:|---:|---:|---:|\n");
    double dRun = median(avecMs[0]);
    double dPark = median(avecMs[1]);
    std::fprintf(g_pOut, "| %ld%s | %.2f | %.2f | %.3f | %u |\n", p_nIspDelayUsec, p_bBusy ? " busy" : "", dRun, dPark,
                 dRun / dPark, p_nRounds);
    return 0;
}

}  // namespace

// The only function callgrind collects in: everything below it counts.
extern "C" __attribute__((noinline)) void sensor_count_measured(const std::function<void()>& p_fnRun, u32 p_nReps) {
    for (u32 i = 0; i < p_nReps; ++i) p_fnRun();
}

int main(int argc, char** argv) {
    // The library's console (its assertion reports about the added settings,
    // which no key of the map has) goes nowhere; the figures to the real
    // standard output.
    g_pOut = fdopen(dup(STDOUT_FILENO), "w");
    if (g_pOut == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    bench::root();
    bench::setSwitchFile(false);
    std::string strMode = argc > 1 ? argv[1] : "list";
    if (strMode == "time") return timeAll(argc > 2 ? static_cast<u32>(std::atoi(argv[2])) : 201);
    if (strMode == "reset")
        return resetAll(argc > 2 ? static_cast<u32>(std::atoi(argv[2])) : 21, argc > 3 ? std::atol(argv[3]) : 0,
                        argc > 4 && std::string(argv[4]) == "busy");
    std::map<std::string, Part> mapParts = parts();
    if (strMode == "run" && argc > 3 && mapParts.count(argv[2]) != 0) {
        const Part& stPart = mapParts[argv[2]];
        stPart.fnSetUp();
        std::function<void()> fnRun = stPart.fnRun;
        fnRun();  // warm: first-call work (static tables, lazy binding) is not the part's
        sensor_count_measured(fnRun, static_cast<u32>(std::atoi(argv[3])));
        stPart.fnTearDown();
        return 0;
    }
    for (const auto& it : mapParts) std::fprintf(g_pOut, "%s\n", it.first.c_str());
    return strMode == "list" ? 0 : 2;
}
