// SPDX-License-Identifier: Apache-2.0
#include "BenchWorld.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "BenchProbe.h"
#include "QVFile.h"
#include "SensorDebug.h"
#include "SensorFile.h"

namespace fs = std::filesystem;

namespace bench {

// Keeps the one sandbox of the process and supplies the pieces that cases and floors are built
// from. The first call of world() creates the temporary root, seeds it and points the simulator at
// it, and the static object removes it at exit. probe records what one operation asks of the ISP
// and how often it opens the switch file; replay and reportChecks then repeat that work without a
// controller. The file helpers do the same for reads and stores.
const char* const g_szDetail = "(max_scheme=4)(isInfrared=1)(hasWDR=1)(lensType=fixed)(isThermal=0)(isPanorama=0)";

namespace {

// Journal entries kept before the simulator's journal is emptied.
const unsigned JOURNAL_KEEP = 256;

struct World {
    std::string strRoot;
    bool bSwitch = false;
    sim::SimVideoStreamModule objVideo;

    World() {
        // Always /tmp, whatever TMPDIR says: the simulator joins this root
        // to every path, so its length shows in the instruction counts.
        std::string strTemplate = "/tmp/sensor-bench-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated
        // copy.
        std::vector<char> vecBuf(strTemplate.begin(), strTemplate.end());
        vecBuf.push_back('\0');
        if (mkdtemp(vecBuf.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        strRoot = vecBuf.data();
        fs::copy(SENSOR_SAMPLE_DIR, strRoot, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        sim::setRoot(strRoot);
        sim::reset();
        sim::setInstantWaits(true);
        sim::setManualThreads(true);
    }
    ~World() {
        // The error_code form keeps a failed removal from throwing out of a destructor, which
        // would end the program.
        std::error_code ec;
        fs::remove_all(strRoot, ec);
    }
};

World& world() {
    static World s_objWorld;
    return s_objWorld;
}

}  // namespace

const std::string& root() { return world().strRoot; }

void setSwitchFile(bool p_bPresent) {
    World& w = world();
    w.bSwitch = p_bPresent;
    std::string strHost = sim::hostPath(SNS_DEBUG_SIGN);
    if (p_bPresent) {
        fs::create_directories(fs::path(strHost).parent_path());
        std::ofstream(strHost, std::ios::trunc) << "1\n0\n";
    } else {
        std::error_code ec;
        fs::remove(strHost, ec);
    }
    // Runs in both branches, so that the library meets the new state here and not inside a
    // measured operation.
    updateDebugLevel();
}

bool switchFile() { return world().bSwitch; }

std::string schemeFile(int p_nScheme) {
    char sz[64];
    std::snprintf(sz, sizeof(sz), SNS_SCHEME_FILE, p_nScheme);
    return sz;
}

void removeSchemeFiles() {
    std::error_code ec;
    fs::remove_all(sim::hostPath("/mnt/mtd/code/config_file"), ec);
}

std::unique_ptr<ISensorController> startController() {
    World& w = world();
    std::unique_ptr<ISensorController> pCtl(new ISensorController());
    pCtl->setChannelID(1);
    // Hands over the address of a member of the static World, which outlives the controllers the
    // cases create.
    pCtl->setVideoStreamModule(&w.objVideo);
    pCtl->init(ModuleConfigure(1, "sensor=imx290", g_szDetail));
    return pCtl;
}

Probe probe(const std::function<void()>& p_fnOp) {
    bool bSwitch = switchFile();
    if (!bSwitch) setSwitchFile(true);
    // Cleared only after setSwitchFile, whose own updateDebugLevel call would otherwise count as a
    // report. For the same reason the results are taken before the switch file is removed again.
    sim::clearIspJournal();
    sim::clearFileStats();
    p_fnOp();
    Probe stProbe;
    stProbe.vecCalls = sim::ispJournal();
    stProbe.nReports = sim::fileStats(SNS_DEBUG_SIGN).opens;
    sim::clearIspJournal();
    if (!bSwitch) setSwitchFile(false);
    return stProbe;
}

void replay(const std::vector<sim::IspCall>& p_vecCalls) {
    // Room for the largest payload (a range record).
    alignas(8) unsigned char arrPayload[512];
    for (const sim::IspCall& c : p_vecCalls) {
        // Each call gets a scratch copy, so whatever it writes into its payload leaves the
        // recorded bytes intact for the next iteration. Payloads beyond 512 bytes are cut to fit
        // the buffer.
        std::memcpy(arrPayload, c.bytes.data(), std::min(c.bytes.size(), sizeof(arrPayload)));
        benchmark::DoNotOptimize(ia_ioctrl_v2(c.channel, static_cast<ia_cmd_e>(c.cmd), c.dir, arrPayload));
    }
    benchmark::ClobberMemory();
}

void reportChecks(u32 p_nReports) {
    for (u32 i = 0; i < p_nReports; ++i) updateDebugLevel();
}

void trimJournal() {
    // One counter serves all benchmarks and counts calls, not journal entries: with 3 ISP calls
    // per iteration, up to 768 entries can gather before the 256th call clears them.
    static unsigned s_nCalls = 0;
    if (++s_nCalls % JOURNAL_KEEP == 0) sim::clearIspJournal();
}

std::vector<u32> plainPositions(ISensorController& p_objCtl) {
    std::vector<u32> vec;
    KeyVal* pRow = SensorControllerProbe::rows(p_objCtl)[0];
    u32 nLen = SensorControllerProbe::keyValSum(p_objCtl);
    for (u32 i = 0; i < nLen; ++i) {
        keycmd stCmd;
        // Keys without a map entry are left out; of the rest, only those handled by doIaCmd with a
        // nonzero command qualify.
        if (-1 == p_objCtl.findFromKeyCmdMap(SensorControllerProbe::keyCmdMap(p_objCtl), pRow[i].key, stCmd)) continue;
        if (stCmd.func == &ISensorController::doIaCmd && stCmd.ia_cmd != 0) vec.push_back(i);
    }
    return vec;
}

size_t readWhole(const char* p_szSysPath, std::vector<char>& p_vecBuf) {
    QVFile objFile;
    if (!objFile.open(p_szSysPath)) return 0;
    INT64 nLen = objFile.getLength();
    if (nLen <= 0) return 0;
    // One extra byte holds the terminator, so text can go straight to a parser: a file of 8 bytes
    // gives a buffer of 9 with the null at index 8. After a short read the null follows the last
    // byte read. When the file can't be opened or is empty, the buffer keeps its earlier content.
    p_vecBuf.resize(static_cast<size_t>(nLen) + 1);
    s32 nRead = objFile.read(p_vecBuf.data(), static_cast<u32>(nLen));
    objFile.close();
    p_vecBuf[nRead > 0 ? static_cast<size_t>(nRead) : 0] = '\0';
    return nRead > 0 ? static_cast<size_t>(nRead) : 0;
}

void writeWhole(const char* p_szSysPath, const void* p_pData, size_t p_nLen) {
    QVFile objFile;
    if (!objFile.open(p_szSysPath, QVFile::modeWrite | QVFile::modeTruncate)) return;
    objFile.write(p_pData, static_cast<u32>(p_nLen));
    objFile.close();
}

void storeWhole(const char* p_szSysPath, const void* p_pData, size_t p_nLen, bool p_bSyncFolder) {
    // As the library stores: under the folder lock, through this process's
    // temporary file, created exclusively.
    QVFileLock objLock(SNS_STORE_LOCK);
    std::string strPath = p_szSysPath;
    std::string strTmp = storeTmpName(p_szSysPath);
    QVFile objFile;
    if (!objFile.open(strTmp.c_str(), QVFile::modeWrite | QVFile::modeTruncate | QVFile::modeExclusive)) return;
    objFile.write(p_pData, static_cast<u32>(p_nLen));
    // The content must reach the disk before the rename does, or a power cut could leave the
    // target name on an incomplete file.
    objFile.sync();
    objFile.close();
    QVFile::rename(strTmp.c_str(), strPath.c_str());
    // Makes the rename itself durable. For "/a/b.bin" the folder passed is "/a".
    if (p_bSyncFolder) QVFile::syncDir(strPath.substr(0, strPath.rfind('/')).c_str());
}

// RatioReporter takes names apart by these two endings, so they must match its SIGN_OFF and
// SIGN_ON.
std::string named(const std::string& p_strName, bool p_bSwitch) {
    return p_strName + (p_bSwitch ? "/sign:on" : "/sign:off");
}

}  // namespace bench
