// SPDX-License-Identifier: Apache-2.0
// A style that lists a key twice: every row holds it twice, the first entry
// is its value, and a stored value survives the next start at the ISP, in
// getParameter and in the file, whichever way a row is applied.
#include <string>
#include <vector>
#include "CapturedReports.h"
#include "InitFixture.h"

namespace {

const char* const REPEAT_REPORT = "each key once in the factory row";

// The fixture's style (with a whole-day window, so flush stores) and
// brightness (34) listed again in a tab of its own, with the given default.
std::string styleWithRepeat(s32 p_nRepeatDefault) {
    std::string str = InitTest::styleText(with(InitTest::factory(), {{8003, 24}}));
    const std::string strEnd = "</style>\n";
    str.insert(str.rfind(strEnd), "  <tab key=\"again\">\n    <param id=\"34\" value=\"" +
                                      std::to_string(p_nRepeatDefault) + "\"/>\n  </tab>\n");
    return str;
}

}  // namespace

class RepeatedKeyTest : public InitTest {
protected:
    // Last value the ISP was given for key 34 since the journal was cleared.
    static s32 lastBrightnessSet() {
        std::vector<s32> vec = setsOf(KEY_BRIGHTNESS);
        return vec.empty() ? -1 : vec.back();
    }
    static s32 brightnessNow() { return sim::ispValue(0, KEY_BRIGHTNESS); }

    s32 getBrightness() {
        int nVal = -1;
        EXPECT_TRUE(m_pCtl->getParameter(KEY_BRIGHTNESS, nVal));
        return nVal;
    }

    // A stored 77 in scheme 0, then a new controller over the same flash.
    void storeAndRestart() {
        start();
        ASSERT_EQ(m_pCtl->setParameter(KEY_BRIGHTNESS, 77, true), SNS_SUCCESS);
        ASSERT_EQ(m_pCtl->flush(), SNS_SUCCESS);
        m_pCtl->uinit();
        m_pCtl.reset();
        sim::clearIspJournal();
    }
};

TEST_F(RepeatedKeyTest, StoredValueWinsAtTheNextStartWithEitherDefault) {
    const size_t nRowLen = factory().size() + 1;
    for (s32 nRepeatDefault : {50, 20}) {
        resetWorld();
        writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", styleWithRepeat(nRepeatDefault));
        std::string strWhat = "second default " + std::to_string(nRepeatDefault);

        Captured stFirst = capture([&] { start(); });
        EXPECT_EQ(P::keyValSum(*m_pCtl), nRowLen) << strWhat;  // both entries stay in the row
        EXPECT_TRUE(stFirst.reported(REPEAT_REPORT)) << strWhat;
        EXPECT_TRUE(stFirst.has("key(34) at positions 5 and 13, 1 later entries")) << strWhat;

        storeAndRestart();
        Captured stNext = capture([&] { start(); });
        // Reported once per init, not once per row applied.
        EXPECT_EQ(stNext.reports(), 1) << stNext.strOut;
        EXPECT_EQ(brightnessNow(), 77) << strWhat;
        EXPECT_EQ(lastBrightnessSet(), 77) << strWhat;
        EXPECT_EQ(getBrightness(), 77) << strWhat;
        // The file keeps the row's length; the first entry holds the value.
        std::vector<KeyVal> vecFile = readRows(schemeFile(0));
        ASSERT_EQ(vecFile.size(), nRowLen) << strWhat;
        EXPECT_EQ(vecFile[5].value, 77) << strWhat;
        EXPECT_EQ(vecFile[13].key, static_cast<u32>(KEY_BRIGHTNESS)) << strWhat;
    }
}

// Every way a whole row reaches the ISP after the start: a switch there and
// back, the restore of the stored scheme, the factory reset. Before each, the
// ISP (or the row) drifts from the stored 77, so the row is sent again.
TEST_F(RepeatedKeyTest, NoWayOfApplyingARowLetsTheLaterEntryWin) {
    struct Case {
        const char* what;
        bool driftRecorded;  // the drift is recorded in the row too
        bool (*apply)(ISensorController&);
        s32 want;
    } cases[] = {
        {"switch away and back", false, [](ISensorController& c) { return c.setParamScheme(1) && c.setParamScheme(0); },
         77},
        {"restore of the stored scheme", true, [](ISensorController& c) { return c.resetToLastParameters(); }, 77},
        {"factory reset", false, [](ISensorController& c) { return c.resetParameters(); }, 50},
    };
    for (const Case& c : cases) {
        resetWorld();
        writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", styleWithRepeat(20));
        storeAndRestart();
        start();
        ASSERT_EQ(m_pCtl->setParameter(KEY_BRIGHTNESS, 60, c.driftRecorded), SNS_SUCCESS);
        sim::clearIspJournal();
        EXPECT_TRUE(c.apply(*m_pCtl)) << c.what;
        EXPECT_EQ(brightnessNow(), c.want) << c.what;
        EXPECT_EQ(getBrightness(), c.want) << c.what;
        for (s32 nSet : setsOf(KEY_BRIGHTNESS))
            EXPECT_NE(nSet, 20) << c.what << ": the later entry's default reached the ISP";
    }
}

// The host's own pairs are not a row: given twice, the key takes each value
// in turn, as before.
TEST_F(RepeatedKeyTest, HostPairsListingAKeyTwiceAreAppliedAsGiven) {
    writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", styleWithRepeat(20));
    start();
    sim::clearIspJournal();
    EXPECT_EQ(m_pCtl->setParameters(std::string("(34,61)(34,62)"), true), SNS_SUCCESS);
    EXPECT_EQ(setsOf(KEY_BRIGHTNESS), (std::vector<s32>{61, 62}));
    EXPECT_EQ(getBrightness(), 62);
}
