// SPDX-License-Identifier: Apache-2.0
// init and uinit: the first run and later runs over the sandbox flash, the
// plate-recognition variant, the scheme mode of row 0, the display flags,
// and release.
#include <cstring>
#include <string>
#include <vector>
#include "InitFixture.h"
#include "SensorKeyTable.h"

namespace {

const char* const WARNING =
    "check the sensor version,   local(%u) --> libmarvioto.so(8), source the cmd: rm -rf "
    "/mnt/mtd/code/config*/sensor*\n";

std::string warningFor(u32 p_nLocal) {
    char sz[256];
    std::snprintf(sz, sizeof(sz), WARNING, p_nLocal);
    return sz;
}

const std::vector<std::string> REMOVE_CMD = {"rm -rf /mnt/mtd/code/config*/sensor*"};

}  // namespace

TEST_F(InitTest, FirstRunWritesEveryScheme) {
    struct Case {
        int channel;
        const char* detail;
        int schemes;
        bool thermal;
    } cases[] = {
        {1, "", 4, false},
        {2, "", 4, true},
        {1, "(max_scheme=2)(isInfrared=1)", 2, false},
        {1, "(max_scheme=-1)", 4, false},  // taken as absent, never 2^32 rows
    };
    for (const Case& c : cases) {
        resetWorld();
        removeFile(SNS_VERSION_FILE);
        for (int s = 0; s < 6; ++s) removeFile(schemeFile(s, c.thermal));
        writeSwitch(4);  // warnings shown
        testing::internal::CaptureStdout();
        ISensorController& ctl = start(c.channel, c.detail);
        std::string strOut = testing::internal::GetCapturedStdout();
        std::string strWhat = std::string("channel ") + std::to_string(c.channel) + " " + c.detail;

        EXPECT_NE(strOut.find(warningFor(0)), std::string::npos) << strWhat;
        EXPECT_EQ(sim::systemCommands(), REMOVE_CMD) << strWhat;
        // Scheme 0 of a first run is plain; the change reaches every file.
        Row rowWant = with(factory(), {{8000, 0}});
        for (int s = 0; s < c.schemes; ++s) {
            EXPECT_EQ(fileRow(s, c.thermal), rowWant) << strWhat << " scheme " << s;
            EXPECT_EQ(memRow(static_cast<u32>(s)), rowWant) << strWhat << " scheme " << s;
            EXPECT_FALSE(exists(schemeFile(s, !c.thermal))) << strWhat;
        }
        EXPECT_FALSE(exists(schemeFile(c.schemes, c.thermal))) << strWhat;
        EXPECT_EQ(readFile(SNS_VERSION_FILE), std::string("\x08\0\0\0", 4)) << strWhat;

        EXPECT_EQ(P::schemeSum(ctl), static_cast<u32>(c.schemes));
        EXPECT_EQ(P::keyValSum(ctl), factory().size());
        EXPECT_EQ(P::factoryRow(ctl), P::rows(ctl)[c.schemes]);
        EXPECT_EQ(memRow(static_cast<u32>(c.schemes)), rowWant);
        EXPECT_EQ(P::curScheme(ctl), 0);
        EXPECT_EQ(P::keyCmdNum(ctl), 138u);
        EXPECT_EQ(P::flags(ctl), SNS_FLAG_INITED);
        EXPECT_EQ(ctl.getSensorStatus(), 1);
        EXPECT_FALSE(P::scheduleMode(ctl) || P::dnSchemeMode(ctl) || P::lprMode(ctl));
        EXPECT_TRUE(P::thread(ctl)->isRunning());
        // Scheme 0 reached the channel's ISP.
        int nIsp = c.channel - 1;
        EXPECT_EQ(sim::ispValue(nIsp, 34), 50) << strWhat;
        EXPECT_EQ(sim::ispValue(nIsp, 2337), 60) << strWhat;
        EXPECT_EQ(sim::ispValue(nIsp, 49), 10) << strWhat;
    }
}

TEST_F(InitTest, OldOrUnreadableVersionRewritesEveryScheme) {
    // Stores are whole renames, so a version file that cannot be read whole
    // came from outside (older firmware, damaged flash): it says no more of
    // the layout than another number does.
    struct Case {
        const char* szName;
        std::string strVersion;
        u32 nLocal;  // in the warning
    } cases[] = {
        {"version 7", std::string("\x07\0\0\0", 4), 7},
        {"a 3-byte version file: every scheme file removed and rebuilt", std::string("\x08\0\0", 3), 0},
        {"an empty version file", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        resetWorld();
        for (int s = 0; s < 4; ++s) writeScheme(s, with(factory(), {{34, 70 + s}}));
        writeFile(SNS_VERSION_FILE, c.strVersion);
        writeSwitch(4);
        testing::internal::CaptureStdout();
        start();
        std::string strOut = testing::internal::GetCapturedStdout();
        EXPECT_NE(strOut.find(warningFor(c.nLocal)), std::string::npos) << strOut;
        EXPECT_EQ(strOut.find("getVersion"), std::string::npos) << "a warning, no assertion report:\n" << strOut;
        EXPECT_EQ(sim::systemCommands(), REMOVE_CMD);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(fileRow(s), with(factory(), {{8000, 0}})) << s;
            EXPECT_EQ(memRow(static_cast<u32>(s)), with(factory(), {{8000, 0}})) << s;
        }
        EXPECT_EQ(readFile(SNS_VERSION_FILE), std::string("\x08\0\0\0", 4));
    }
}

TEST_F(InitTest, LaterRunLoadsFilesAndWritesOnlyMissingOnes) {
    // sensor2.cfg is missing: it gets the factory row as the style has it,
    // since scheme 0's file existed and the first-run change never happened.
    writeScheme(0, with(factory(), {{8000, 0}, {34, 70}}));
    writeScheme(1, with(factory(), {{34, 71}}));
    writeScheme(3, with(factory(), {{34, 73}}));
    writeVersion(8);
    writeSwitch(4);
    testing::internal::CaptureStdout();
    start();
    std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(strOut.find("check the sensor version"), std::string::npos);
    EXPECT_TRUE(sim::systemCommands().empty());
    EXPECT_EQ(fileRow(2), factory());
    // Applying scheme 0 passes its plain scheme mode on to the other rows.
    EXPECT_EQ(memRow(0), with(factory(), {{8000, 0}, {34, 70}}));
    EXPECT_EQ(memRow(1), with(factory(), {{8000, 0}, {34, 71}}));
    EXPECT_EQ(memRow(2), with(factory(), {{8000, 0}}));
    EXPECT_EQ(memRow(3), with(factory(), {{8000, 0}, {34, 73}}));
    EXPECT_EQ(sim::ispValue(0, 34), 70);
}

TEST_F(InitTest, ShortSchemeFileLeavesFactoryValuesBehindIt) {
    for (int s = 0; s < 4; ++s) writeScheme(s, with(factory(), {{8000, 0}}));
    writeScheme(1, {{8000, 0}, {8001, 9}, {8002, 9}});
    writeVersion(8);
    writeSwitch(-1);  // the short read is reported
    start();
    EXPECT_EQ(memRow(1), with(factory(), {{8000, 0}, {8001, 9}, {8002, 9}}));
}

TEST_F(InitTest, PlateRecognitionMode) {
    struct Case {
        int deviceType;
        const char* detail;
        bool lpr;
    } cases[] = {
        {8, "", true},
        {8, "(max_scheme=4)", true},
        {8, "(isInfrared=1)", false},
        {8, "(isInfrared=0)", false},
        {8, "(a=1)(isInfrared=1)", false},
        {1, "", false},
    };
    for (const Case& c : cases) {
        resetWorld();
        removeFile(SNS_VERSION_FILE);
        writeMachineInfo(c.deviceType);
        writeSwitch(-1);
        ISensorController& ctl = start(1, c.detail);
        std::string strWhat = std::to_string(c.deviceType) + " " + c.detail;
        EXPECT_EQ(P::lprMode(ctl), c.lpr) << strWhat;
        if (c.lpr) {
            // Scheme 0 keeps the style's schedule mode; scheme 1 reads plates.
            EXPECT_EQ(fileRow(0), factory()) << strWhat;
            EXPECT_EQ(fileRow(1), with(factory(), {{144, 0}, {49, 18}, {96, 1}, {161, 2}, {163, 40}})) << strWhat;
            EXPECT_EQ(fileRow(2), factory()) << strWhat;
            EXPECT_EQ(fileRow(3), factory()) << strWhat;
            // No window matched: the first pass applied the day scheme with
            // day/night off.
            EXPECT_TRUE(P::scheduleMode(ctl)) << strWhat;
            EXPECT_EQ(P::curScheme(ctl), 0) << strWhat;
            EXPECT_EQ(P::lastSchedule(ctl), 0) << strWhat;
            EXPECT_EQ(setsOf(144), std::vector<s32>{0}) << strWhat;
        } else {
            EXPECT_EQ(fileRow(1), with(factory(), {{8000, 0}})) << strWhat;
            EXPECT_EQ(setsOf(144), std::vector<s32>{1}) << strWhat;
        }
    }
}

TEST_F(InitTest, SchemeModeOfRowZeroLeavesTheChoiceToThePass) {
    struct Case {
        s32 mode;
        int hour;
        int dnState;
        bool schedule, dn;
        int cur;
    } cases[] = {
        {1, 12, 0, true, false, 1}, {1, 19, 0, true, false, 0},  {2, 12, 1, false, true, 1},
        {2, 12, 0, false, true, 0}, {0, 12, 1, false, false, 0}, {7, 12, 1, false, false, 0},
    };
    for (const Case& c : cases) {
        // Row 1's window is 08:00-18:00; brightness tells the rows apart.
        resetWorld();
        for (int s = 0; s < 4; ++s) writeScheme(s, with(factory(), {{8000, c.mode}, {34, 70 + s}}));
        writeScheme(1, with(factory(), {{8000, c.mode}, {34, 71}, {8001, 8}, {8003, 18}}));
        writeVersion(8);
        sim::setClock(c.hour, 0);
        sim::setDayNight(0, c.dnState);
        ISensorController& ctl = start();
        EXPECT_EQ(P::scheduleMode(ctl), c.schedule) << c.mode;
        EXPECT_EQ(P::dnSchemeMode(ctl), c.dn) << c.mode;
        EXPECT_EQ(P::curScheme(ctl), c.cur) << c.mode;
        // With an automatic mode scheme 0 is not applied first.
        std::vector<s32> vecWant = {70 + c.cur};
        EXPECT_EQ(setsOf(34), vecWant) << c.mode;
        EXPECT_EQ(sim::waitCount(), 1u) << c.mode;  // the one pass ran here, after its wait
    }
}

TEST_F(InitTest, DisplayFlagsFromStreams) {
    struct Case {
        const char* model;
        std::vector<AVStreamParam> streams;
        bool video;
        bool wdr, beaway;
    } cases[] = {
        {"Hi3516AV100", {{25, 1, 240}}, true, true, true},
        {"Hi3516AV100", {{25, 0, 1080}, {60, 0, 720}}, true, false, true},
        {"Hi3516AV100", {{50, 0, 1080}}, true, false, true},
        {"Hi3516AV200", {{25, 0, 1080}, {25, 1, 240}}, true, true, false},
        {"Hi3516AV200Thermal", {{25, 1, 255}}, true, true, false},
        {"Hi3516AV200", {{25, 1, 256}}, true, true, true},
        {"Hi3516AV200", {{25, 0, 240}}, true, true, true},
        {"Hi3516AV2000", {{25, 1, 240}}, true, true, true},
        {"Hi3516AV200", {{60, 1, 240}}, false, true, true},  // no video module: no streams looked at
    };
    for (const Case& c : cases) {
        writeMachineInfo(1, c.model);
        m_objVideo.setStreams(c.streams);
        setshowBeawayFalg(false);  // init decides afresh
        ISensorController& ctl = start(1, "", c.video);
        bool bWdr = !c.wdr, bBeaway = !c.beaway;
        ctl.getShowWDRFalg(bWdr);
        ctl.getShowBeawayFalg(bBeaway);
        EXPECT_EQ(bWdr, c.wdr) << c.model;
        EXPECT_EQ(bBeaway, c.beaway) << c.model;
        ISensorController objOther;  // the Beaway flag is the process's
        objOther.getShowBeawayFalg(bBeaway);
        EXPECT_EQ(bBeaway, c.beaway) << c.model;
    }
}

TEST_F(InitTest, StyleLongerThanTheKeyTable) {
    // 200 settings: the working arrays follow the style, not the table.
    Row rowBig = factory();
    while (rowBig.size() < 200) rowBig.push_back({34, static_cast<s32>(rowBig.size())});
    writeStyle(rowBig);
    writeSwitch(-1);
    ISensorController& ctl = start();
    EXPECT_EQ(P::keyValSum(ctl), 200u);
    EXPECT_EQ(fileRow(3), with(rowBig, {{8000, 0}}));
    EXPECT_EQ(memRow(4), with(rowBig, {{8000, 0}}));
    EXPECT_EQ(ctl.LPR_switch_to(2), SNS_SUCCESS);  // copies a whole row into the work array
}

// init builds the key-command map: the public table, in the first build's
// capacity (150 entries, the rest zeroed); a rebuild (init after init) gives
// the same map and keeps the filled length.
TEST_F(InitTest, InitBuildsTheKeyCommandMap) {
    writeSwitch(-1);
    ISensorController& ctl = start();
    u32 nCount = 0;
    const keycmd* pTable = sensorKeyCmdTable(&nCount);
    ASSERT_EQ(nCount, 138u);
    ASSERT_NE(P::keyCmdMap(ctl), nullptr);
    EXPECT_EQ(P::keyCmdNum(ctl), 138u);
    EXPECT_EQ(std::memcmp(pTable, P::keyCmdMap(ctl), 138 * sizeof(keycmd)), 0);
    static const keycmd s_stZero = {};
    for (u32 i = 138; i < 150; ++i) EXPECT_EQ(std::memcmp(&P::keyCmdMap(ctl)[i], &s_stZero, sizeof(keycmd)), 0) << i;

    EXPECT_TRUE(ctl.init(ModuleConfigure(7, "", "")));
    EXPECT_EQ(P::keyCmdNum(ctl), 138u);
    EXPECT_EQ(std::memcmp(pTable, P::keyCmdMap(ctl), 138 * sizeof(keycmd)), 0);
}

TEST_F(InitTest, UinitReleasesAndInitRunsAgain) {
    writeSwitch(-1);
    ISensorController& ctl = start();
    ctl.uinit();
    EXPECT_EQ(P::curScheme(ctl), -1);
    EXPECT_EQ(P::lastScheme(ctl), -1);
    EXPECT_EQ(P::paramMode(ctl), 1);
    EXPECT_EQ(P::keyValSum(ctl), 0u);
    EXPECT_EQ(P::rows(ctl), nullptr);
    EXPECT_EQ(P::factoryRow(ctl), nullptr);
    EXPECT_EQ(P::tmpRow(ctl), nullptr);
    EXPECT_EQ(P::workRow(ctl), nullptr);
    EXPECT_EQ(P::keyCmdMap(ctl), nullptr);
    EXPECT_EQ(P::sysConf(ctl).szUIStyle, nullptr);
    EXPECT_FALSE(P::thread(ctl)->isRunning());
    EXPECT_EQ(ctl.getSensorStatus(), 1);  // inited_flag stays
    EXPECT_EQ(P::flags(ctl), SNS_FLAG_INITED);
    ctl.uinit();  // releases nothing twice

    // The files of the first run are found; the map keeps its filled size.
    sim::reset();
    sim::setInstantWaits(true);
    sim::setManualThreads(true);
    EXPECT_TRUE(ctl.init(ModuleConfigure(7, "", "")));
    EXPECT_TRUE(sim::systemCommands().empty());
    EXPECT_EQ(P::keyCmdNum(ctl), 138u);
    EXPECT_EQ(P::curScheme(ctl), 0);
    EXPECT_EQ(memRow(0), with(factory(), {{8000, 0}}));
    // A second init without uinit releases the first one (leak checkers see it).
    EXPECT_TRUE(ctl.init(ModuleConfigure(7, "", "")));
    EXPECT_EQ(P::curScheme(ctl), 0);
    EXPECT_TRUE(P::thread(ctl)->isRunning());

    ISensorController objNever;
    objNever.uinit();
    EXPECT_EQ(P::flags(objNever), 0u);
    EXPECT_EQ(objNever.getSensorStatus(), 0);
}

TEST_F(InitTest, StartedThreadPassesSwitchByDayAndNight) {
    writeScheme(0, with(factory(), {{8000, 2}, {34, 70}}));
    for (int s = 1; s < 4; ++s) writeScheme(s, with(factory(), {{8000, 2}, {34, 70 + s}}));
    writeVersion(8);
    ISensorController& ctl = start();
    EXPECT_EQ(P::curScheme(ctl), 0);
    sim::setDayNight(0, 1);
    sim::stepThreads();
    EXPECT_EQ(P::curScheme(ctl), 1);
    EXPECT_EQ(sim::ispValue(0, 34), 71);
    ctl.uinit();
    sim::setDayNight(0, 0);
    sim::stepThreads();  // stopped: no more passes
    EXPECT_EQ(P::curScheme(ctl), -1);
}
