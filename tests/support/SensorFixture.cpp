// SPDX-License-Identifier: Apache-2.0
#include "SensorFixture.h"
#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "SensorDebug.h"
#include "SensorKeyTable.h"

namespace fs = std::filesystem;

// Gives tests a disposable file-system root and fills a controller's private rows without its
// init. SetUp creates a uniquely named folder, points the simulator at the root inside it and puts
// the global switches into a known state; TearDown deletes the folder. The file helpers take
// system paths and map them through path(), so they depend on SetUp having run.
// SensorControllerProbe allocates the rows and the key-command map by hand, and freeRows() has to
// release them.
std::string schemeFile(int p_nScheme, bool p_bThermal) {
    char sz[64];
    std::snprintf(sz, sizeof(sz), p_bThermal ? SNS_THERMAL_SCHEME_FILE : SNS_SCHEME_FILE, p_nScheme);
    return sz;
}

int waitChild(pid_t p_nPid) {
    int nStatus = 0;
    // A negative id is turned away first, because waitpid would read -1, the result of a failed
    // fork, as "wait for any child".
    if (p_nPid < 0 || waitpid(p_nPid, &nStatus, 0) != p_nPid) return -1;
    // A child ended by signal 9 gives 137, which keeps it apart from ordinary small exit codes.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}

void SandboxTest::SetUp() {
    std::string strTemplate = (fs::temp_directory_path() / "sensor-test-XXXXXX").string();
    std::vector<char> buf(strTemplate.begin(), strTemplate.end());
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer with its own
    // terminator, which the iterator copy leaves out.
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    // The simulated root is one folder of the sandbox, so tests that need a
    // place outside the root still write only inside the sandbox.
    m_strSandbox = buf.data();
    m_strRoot = m_strSandbox + "/root";
    fs::create_directory(m_strRoot);
    sim::setRoot(m_strRoot);
    sim::reset();
    sim::setInstantWaits(true);
    sim::setManualThreads(true);
    sim::setInstantSyncs(true);
    g_bShoWBeawayFalg = true;
    sns_holdReportSwitches(false);  // a fuzz body run before may have held them
    g_nDebugLevel = 1;
    g_bEnAssert = false;
}

void SandboxTest::TearDown() {
    std::error_code ec;
    // With the error_code overload, a folder that cannot be removed does not throw out of the
    // teardown.
    fs::remove_all(m_strSandbox, ec);
}

std::string SandboxTest::path(const std::string& p_strSys) const { return sim::hostPath(p_strSys); }

void SandboxTest::writeFile(const std::string& p_strSys, const std::string& p_strContent) const {
    fs::path p = path(p_strSys);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << p_strContent;
}

std::string SandboxTest::readFile(const std::string& p_strSys) const {
    // A file that cannot be opened reads as an empty string, so a caller must ask exists() to tell
    // it from an empty file.
    std::ifstream in(path(p_strSys), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool SandboxTest::exists(const std::string& p_strSys) const { return fs::exists(path(p_strSys)); }

void SandboxTest::removeFile(const std::string& p_strSys) const {
    std::error_code ec;
    // Removing a file that is not there counts as done and raises nothing.
    fs::remove(path(p_strSys), ec);
}

void SandboxTest::writeSwitch(int p_nLevel, int p_nAbort) const {
    // The level is on the first line and the abort switch on the second: writeSwitch(6) stores "6"
    // and then "0".
    writeFile(SNS_DEBUG_SIGN, std::to_string(p_nLevel) + "\n" + std::to_string(p_nAbort) + "\n");
}

void SandboxTest::writeMachineInfo(int p_nDeviceType, const std::string& p_strModel,
                                   const std::string& p_strCode) const {
    writeFile(SNS_MACHINE_INFO, "deviceType=" + std::to_string(p_nDeviceType) + "\nhardwareModel=" + p_strModel +
                                    "\nhardwareCode=" + p_strCode + "\n");
}

void SandboxTest::copySample() const {
    fs::copy(SENSOR_SAMPLE_DIR, m_strRoot, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::vector<KeyVal> SandboxTest::readRows(const std::string& p_strSys) const {
    std::string strData = readFile(p_strSys);
    // The division drops an incomplete record at the end: if a KeyVal takes 8 bytes, 20 bytes give
    // 2 rows. The copy below is sized by the rows and not by the file.
    std::vector<KeyVal> vec(strData.size() / sizeof(KeyVal));
    if (!vec.empty()) std::memcpy(vec.data(), strData.data(), vec.size() * sizeof(KeyVal));
    return vec;
}

void SandboxTest::writeRows(const std::string& p_strSys, const std::vector<KeyVal>& p_vecRows) const {
    // The rows are stored as their plain memory image, the same form that readRows() copies back.
    writeFile(p_strSys,
              std::string(reinterpret_cast<const char*>(p_vecRows.data()), p_vecRows.size() * sizeof(KeyVal)));
}

void SensorControllerProbe::installRows(ISensorController& c, u32 p_nSchemeSum, const std::vector<KeyVal>& p_vecRow) {
    c.m_stSysConf.nSchemeSum = p_nSchemeSum;
    c.m_nKeyValSum = static_cast<u32>(p_vecRow.size());
    // A row has at least one entry, so an empty p_vecRow still gives valid blocks and a different
    // address per row.
    size_t nRowLen = p_vecRow.size() ? p_vecRow.size() : 1;
    // The rows share one block. With 2 schemes and 3 keys it holds 3 rows of 3 entries, and row r
    // starts at entry 3 * r.
    KeyVal* pBlock = static_cast<KeyVal*>(std::calloc((p_nSchemeSum + 1) * nRowLen, sizeof(KeyVal)));
    c.m_ppUserKeyVal = static_cast<KeyVal**>(std::calloc(p_nSchemeSum + 1, sizeof(KeyVal*)));
    for (u32 r = 0; r <= p_nSchemeSum; ++r) {
        c.m_ppUserKeyVal[r] = pBlock + r * nRowLen;
        if (!p_vecRow.empty()) std::memcpy(c.m_ppUserKeyVal[r], p_vecRow.data(), p_vecRow.size() * sizeof(KeyVal));
    }
    // The factory row is the last one and points into the shared block, so it must not be freed on
    // its own.
    c.m_pFctKeyVal = c.m_ppUserKeyVal[p_nSchemeSum];
    c.m_pstKeyValTmp = static_cast<KeyVal*>(std::calloc(nRowLen, sizeof(KeyVal)));
    c.m_pstKeyValWork = static_cast<KeyVal*>(std::calloc(nRowLen, sizeof(KeyVal)));
    buildKeyCmdMap(c);
}

void SensorControllerProbe::buildKeyCmdMap(ISensorController& c) {
    u32 nCount = 0;
    const keycmd* pTable = sensorKeyCmdTable(&nCount);
    // This must be worked out before m_nKeyCmdNum is overwritten below. The entries beyond the
    // table stay zero from calloc.
    u32 nCapacity = std::max(nCount, c.m_nKeyCmdNum);
    keycmd* pMap = static_cast<keycmd*>(std::calloc(nCapacity, sizeof(keycmd)));
    std::memcpy(pMap, pTable, nCount * sizeof(keycmd));
    // A map pointer taken earlier through keyCmdMap() is dangling from here on and has to be
    // fetched again.
    std::free(c.m_pKeyCmdMap);
    c.m_pKeyCmdMap = pMap;
    c.m_nKeyCmdNum = nCount;
}

void SensorControllerProbe::freeRows(ISensorController& c) {
    // Row 0 is the start of the shared block, so this frees the factory row too. It has to come
    // before the pointer table that holds the address is freed.
    if (c.m_ppUserKeyVal) std::free(c.m_ppUserKeyVal[0]);
    std::free(c.m_ppUserKeyVal);
    std::free(c.m_pstKeyValTmp);
    std::free(c.m_pstKeyValWork);
    std::free(c.m_pKeyCmdMap);
    // With the pointers cleared, a second call finds null everywhere and frees nothing twice.
    c.m_ppUserKeyVal = nullptr;
    c.m_pstKeyValTmp = c.m_pstKeyValWork = c.m_pFctKeyVal = nullptr;
    c.m_pKeyCmdMap = nullptr;
    c.m_nKeyValSum = 0;
}
