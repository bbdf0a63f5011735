// SPDX-License-Identifier: Apache-2.0
// The operations layer over a controller on the simulated camera: names in
// every form, batches that send all or nothing, and what an import, a copy
// and a scheme-mode change leave in the ISP, the rows and the files.
#include <fstream>
#include <iterator>
#include "sim/Mute.h"
#include "sim/Session.h"
#include "SensorFixture.h"
#include "SensorKeys.h"
#include "ops/SensorOps.h"

namespace {

// Reads a scheme file as back-to-back KeyVal records in memory layout. A file that cannot be
// opened gives no rows, and the division drops a trailing piece shorter than one record, so the
// copy stays inside both buffers.
std::vector<KeyVal> fileRows(const std::string& p_strHostPath) {
    std::ifstream objIn(p_strHostPath, std::ios::binary);
    std::string strBytes((std::istreambuf_iterator<char>(objIn)), std::istreambuf_iterator<char>());
    std::vector<KeyVal> vecOut(strBytes.size() / sizeof(KeyVal));
    if (!vecOut.empty()) std::memcpy(vecOut.data(), strBytes.data(), vecOut.size() * sizeof(KeyVal));
    return vecOut;
}

// Gives the value of the first entry with the key. A missing key gives -9999, which no test here
// expects as a value, so a comparison with an expected number fails instead of passing by chance.
int valueIn(const std::vector<KeyVal>& p_vecRow, u32 p_nKey) {
    for (const KeyVal& stKv : p_vecRow)
        if (stKv.key == p_nKey) return stKv.value;
    return -9999;
}

}  // namespace

// Gives each test its own session on the sandbox root, seeded from the sample folder, with a
// SensorOps over the session's controller. Tests act through m_pOps or directly on the controller,
// then compare three places: the ISP journal (takeSets), the rows held in memory (schemeRow) and
// the files (schemeFileRows).
class OpsTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        CtlSettings stSettings;
        stSettings.strRoot = m_strRoot;
        stSettings.strSeed = SENSOR_SAMPLE_DIR;
        stSettings.bQuiet = true;
        std::string strError;
        ASSERT_TRUE(m_objSession.open(stSettings, strError)) << strError;
        m_pOps.reset(new SensorOps(m_objSession.controller(), m_objSession.cameraId()));
        // The library's own console lines (the style, the ranges) are not the test's.
        m_pOps->setLibraryCall([](SensorOps::Call, const std::function<void()>& p_fnCall) {
            // The mute lasts as long as this object, so the library call has to run inside the
            // same scope.
            CtlMute objMute(true);
            p_fnCall();
        });
        ASSERT_TRUE(m_pOps->describe().ok());
        // Drops what opening and describing sent to the ISP, so that a test's first takeSets()
        // holds its own commands alone.
        sim::clearIspJournal();
    }

    void TearDown() override {
        // The operations work on the session's controller, so they go before the session is
        // closed.
        m_pOps.reset();
        m_objSession.close();
        SandboxTest::TearDown();
    }

    // SET commands the ISP received since the last call, as (cmd, value).
    std::vector<std::pair<u32, int>> takeSets() {
        std::vector<std::pair<u32, int>> vecOut;
        for (const sim::IspCall& stCall : sim::ispJournal())
            if (stCall.dir == IA_CMD_OPT_SET) vecOut.push_back({stCall.cmd, stCall.firstWord});
        // Clearing the whole journal, other commands included, is what makes the next call start
        // from here.
        sim::clearIspJournal();
        return vecOut;
    }

    // Reads the file itself rather than the controller's row, so a change that has not been
    // written does not show up here.
    std::vector<KeyVal> schemeFileRows(u32 p_nScheme) {
        return fileRows(sim::hostPath(m_objSession.schemeFile(static_cast<int>(p_nScheme))));
    }

    CtlSession m_objSession;
    std::unique_ptr<SensorOps> m_pOps;
};

// Runs each spelling through resolveKey, get, restore and set, so that no operation can have name
// rules of its own. The second half checks the misses: which code they give and when a near name
// is suggested.
TEST_F(OpsTest, EveryNameFormNamesTheKeyForEveryOperation) {
    // The number, the KEY_ name, the short name and the style's UI name, in any case.
    const char* const aszForms[] = {"49",          "KEY_MAX_SHUTTER", "key_max_shutter", "max_shutter",
                                    "MAX_SHUTTER", "MaxShutter",      "maxshutter",      "MAXSHUTTER"};
    for (const char* szForm : aszForms) {
        u32 nKey = 0;
        EXPECT_TRUE(m_pOps->resolveKey(szForm, nKey).ok()) << szForm;
        EXPECT_EQ(KEY_MAX_SHUTTER, nKey) << szForm;
        std::vector<KeyVal> vecValues;
        ASSERT_TRUE(m_pOps->get({szForm}, vecValues).ok()) << szForm;
        EXPECT_EQ(KEY_MAX_SHUTTER, vecValues.at(0).key);
        // Back to 0, or the key left by resolveKey() would let a restore() that fills in nothing
        // pass.
        nKey = 0;
        EXPECT_TRUE(m_pOps->restore(szForm, nKey).ok()) << szForm;
        EXPECT_EQ(KEY_MAX_SHUTTER, nKey);
        std::vector<KeyVal> vecApplied;
        EXPECT_TRUE(m_pOps->set({{szForm, "5"}}, OpsSetOptions(), vecApplied).ok()) << szForm;
    }

    struct {
        const char* szText;
        OpsCode eCode;
        const char* szMessage;
    } astMisses[] = {
        {"MaxShuter", OpsCode::UnknownKey, "(did you mean max_shutter?)"},
        {"brightnes", OpsCode::UnknownKey, "(did you mean brightness?)"},
        {"KEY_NOPE", OpsCode::UnknownKey, "unknown key 'KEY_NOPE'"},
        {"", OpsCode::UnknownKey, "unknown key ''"},
        {"-1", OpsCode::BadInput, "bad key '-1'"},
    };
    // A name that matches nothing is UnknownKey, with a hint when a known name is close:
    // "MaxShuter" lacks one t and gets max_shutter, "KEY_NOPE" is reported by name. A negative
    // number is BadInput instead, as it cannot be a key at all.
    for (const auto& stCase : astMisses) {
        u32 nKey = 0;
        OpsResult stResult = m_pOps->resolveKey(stCase.szText, nKey);
        EXPECT_EQ(stCase.eCode, stResult.eCode) << stCase.szText;
        EXPECT_NE(std::string::npos, stResult.strMessage.find(stCase.szMessage)) << stResult.strMessage;
    }
    // A number is taken as it is; whether a key has it is the operation's question.
    std::vector<KeyVal> vecValues;
    // 99999 gets past the name step, and the operations then answer differently: get() says
    // UnknownKey, restore() below says NotFound.
    EXPECT_EQ(OpsCode::UnknownKey, m_pOps->get({"99999"}, vecValues).eCode);
    u32 nKey = 0;
    EXPECT_EQ(OpsCode::NotFound, m_pOps->restore("99999", nKey).eCode);
}

TEST_F(OpsTest, ABatchWithARefusalSendsNothingAndNamesEveryRefusal) {
    std::vector<KeyVal> vecApplied;
    // Three of the five entries are good. 15 is no menu item of MaxShutter and nosuchkey is no
    // key, so two refusals come back, in batch order and under the name the caller typed.
    OpsResult stResult = m_pOps->set(
        {{"brightness", "60"}, {"MaxShutter", "15"}, {"Contrast", "70"}, {"nosuchkey", "1"}, {"wb_mode", "Indoor"}},
        OpsSetOptions(), vecApplied);
    EXPECT_EQ(OpsCode::Refused, stResult.eCode);
    ASSERT_EQ(2u, stResult.vecRefusals.size());
    EXPECT_EQ("MaxShutter", stResult.vecRefusals[0].strKey);
    EXPECT_EQ("not-a-menu-item", stResult.vecRefusals[0].strResult);
    EXPECT_EQ("unknown-key", stResult.vecRefusals[1].strResult);
    EXPECT_FALSE(stResult.vecRefusals[1].bKnownKey);
    EXPECT_TRUE(vecApplied.empty());
    // Brightness stands before the first refusal and is valid, so an empty journal shows that the
    // whole batch is checked before the first command goes out. The value still being 50 shows the
    // same for the controller.
    EXPECT_TRUE(takeSets().empty());
    std::vector<KeyVal> vecNow;
    ASSERT_TRUE(m_pOps->get({"34"}, vecNow).ok());
    EXPECT_EQ(50, vecNow[0].value);

    // The same batch without the refusals goes out whole, in order, menu items by name.
    stResult =
        m_pOps->set({{"brightness", "60"}, {"Contrast", "70"}, {"wb_mode", "indoor"}}, OpsSetOptions(), vecApplied);
    ASSERT_TRUE(stResult.ok()) << stResult.strMessage;
    ASSERT_EQ(3u, vecApplied.size());
    // The index is looked up in the control's own menu instead of being written here. The batch
    // says "indoor" and the menu "Indoor", so item names match in any case. If the item were
    // missing, -1 would fail the comparison.
    int nIndoor = -1;
    for (const SensorMenuItem& stItem : m_pOps->control(KEY_WB_MODE)->vecItems)
        if (stItem.strName == "Indoor") nIndoor = stItem.nIndex;
    EXPECT_EQ(nIndoor, vecApplied[2].value);
    std::vector<std::pair<u32, int>> vecSets = takeSets();
    ASSERT_FALSE(vecSets.empty());
    EXPECT_EQ((std::pair<u32, int>(KEY_BRIGHTNESS, 60)), vecSets.front());
    // Nothing was flushed after the set, so all three keys differ from the scheme's file.
    EXPECT_EQ(std::vector<u32>({KEY_BRIGHTNESS, KEY_CONTRAST, KEY_WB_MODE}), m_pOps->unsavedKeys());
}

TEST_F(OpsTest, ImportWritesTheSchemesFileAndAppliesOnlyTheCurrentOne) {
    std::vector<KeyVal> vecRow;
    // An import needs a complete row, so the test takes an existing one and changes a single value
    // in it.
    ASSERT_TRUE(m_pOps->schemeRow(0, vecRow).ok());
    for (KeyVal& stKv : vecRow)
        if (stKv.key == KEY_BRIGHTNESS) stKv.value = 20;

    // Another scheme: its row and its file change, the ISP hears nothing.
    ASSERT_TRUE(m_pOps->importScheme(2, vecRow, OpsSetOptions()).ok());
    EXPECT_TRUE(takeSets().empty());
    // Read straight after the import with no flush in between: the import writes the file itself.
    EXPECT_EQ(20, valueIn(schemeFileRows(2), KEY_BRIGHTNESS));
    EXPECT_EQ(50, valueIn(schemeFileRows(0), KEY_BRIGHTNESS));
    EXPECT_EQ(0, m_pOps->schemeState().nScheme);

    // The current scheme: applied as well, and nothing is left unsaved.
    for (KeyVal& stKv : vecRow)
        if (stKv.key == KEY_BRIGHTNESS) stKv.value = 30;
    ASSERT_TRUE(m_pOps->importScheme(0, vecRow, OpsSetOptions()).ok());
    std::vector<std::pair<u32, int>> vecSets = takeSets();
    // The row differs from what scheme 0 holds in brightness alone (50 against 30), so exactly one
    // SET goes out; values that stay the same are not sent again.
    ASSERT_EQ(1u, vecSets.size());
    EXPECT_EQ((std::pair<u32, int>(KEY_BRIGHTNESS, 30)), vecSets[0]);
    EXPECT_TRUE(m_pOps->unsavedKeys().empty());

    // A copy is an import of the other row; after a restart the files hold it all.
    ASSERT_TRUE(m_pOps->copyScheme(2, 3).ok());
    // The old operations are dropped before the restart, and new ones are built on the controller
    // the session has afterwards.
    m_pOps.reset();
    m_objSession.restart();
    SensorOps objAfter(m_objSession.controller(), m_objSession.cameraId());
    std::vector<KeyVal> vecValues;
    ASSERT_TRUE(objAfter.get({"Brightness"}, vecValues).ok());
    EXPECT_EQ(30, vecValues[0].value);
    // Scheme 2 got its 20 from the import and scheme 3 from the copy. The test flushed neither, so
    // both values must have reached the files by themselves.
    for (u32 nScheme : {2u, 3u}) {
        ASSERT_TRUE(objAfter.schemeRow(nScheme, vecRow).ok());
        EXPECT_EQ(20, valueIn(vecRow, KEY_BRIGHTNESS)) << nScheme;
    }
}

// Each bad row differs from a valid one in a single way, so the refusal can have just one cause.
// Afterwards the file of scheme 1 and the ISP journal must show no trace of the attempts.
TEST_F(OpsTest, ImportRefusalsNameTheirCause) {
    std::vector<KeyVal> vecRow;
    ASSERT_TRUE(m_pOps->schemeRow(1, vecRow).ok());
    std::vector<KeyVal> vecTwice = vecRow;
    vecTwice.push_back(vecRow[0]);
    std::vector<KeyVal> vecShort(vecRow.begin() + 1, vecRow.end());
    std::vector<KeyVal> vecForeign = vecRow;
    vecForeign.push_back({99999, 1});
    std::vector<KeyVal> vecBad = vecRow;
    for (KeyVal& stKv : vecBad)
        if (stKv.key == KEY_BRIGHTNESS) stKv.value = 500;
    // The user schemes are 0 to 3 and the factory scheme is 4. Writing to 4 is a Conflict because
    // it exists but is fixed, while 5 is NotFound.
    struct {
        const char* szWhat;
        u32 nScheme;
        const std::vector<KeyVal>* pValues;
        OpsCode eCode;
        const char* szMessage;
    } astCases[] = {
        {"the factory scheme", 4, &vecRow, OpsCode::Conflict, "the factory scheme cannot be changed"},
        {"past the factory", 5, &vecRow, OpsCode::NotFound, "no scheme '5'"},
        {"a key twice", 1, &vecTwice, OpsCode::Refused, "is given twice"},
        {"a key missing", 1, &vecShort, OpsCode::Refused, "is missing"},
        {"a foreign key", 1, &vecForeign, OpsCode::Refused, "key 99999 is not a key of the schemes"},
        {"a bad value", 1, &vecBad, OpsCode::Refused, "500 is out of range"},
    };
    // Taken before the refused imports, as the state the file must still have after them.
    std::vector<KeyVal> vecBefore = schemeFileRows(1);
    for (const auto& stCase : astCases) {
        OpsResult stResult = m_pOps->importScheme(stCase.nScheme, *stCase.pValues, OpsSetOptions());
        EXPECT_EQ(stCase.eCode, stResult.eCode) << stCase.szWhat;
        EXPECT_NE(std::string::npos, stResult.strMessage.find(stCase.szMessage))
            << stCase.szWhat << ": " << stResult.strMessage;
    }
    EXPECT_EQ(vecBefore.size(), schemeFileRows(1).size());
    EXPECT_EQ(valueIn(vecBefore, KEY_BRIGHTNESS), valueIn(schemeFileRows(1), KEY_BRIGHTNESS));
    EXPECT_TRUE(takeSets().empty());
    // Forced, a bad value is taken as given.
    OpsSetOptions stForce;
    // Forcing lifts the range check: the same row that was refused with 500 is now accepted, and
    // 500 ends up in the file.
    stForce.bForce = true;
    EXPECT_TRUE(m_pOps->importScheme(1, vecBad, stForce).ok());
    EXPECT_EQ(500, valueIn(schemeFileRows(1), KEY_BRIGHTNESS));
}

TEST_F(OpsTest, TheSchemeModeIsSchemeZerosForEveryScheme) {
    // Starts away from scheme 0, so that the move back to it made by setSchemeMode() can be seen.
    ASSERT_TRUE(m_pOps->selectScheme(2).ok());
    ASSERT_TRUE(m_pOps->setSchemeMode(2).ok());
    OpsSchemeState stState = m_pOps->schemeState();
    EXPECT_EQ(0, stState.nScheme);  // scheme 0 carries it
    EXPECT_EQ(2, stState.nSchemeMode);
    // Every user row now shows the mode the state tells.
    for (u32 nScheme = 0; nScheme < stState.nSchemeSum; ++nScheme) {
        std::vector<KeyVal> vecRow;
        ASSERT_TRUE(m_pOps->schemeRow(nScheme, vecRow).ok());
        EXPECT_EQ(2, valueIn(vecRow, KEY_SCHEME_MODE)) << nScheme;
    }
    // Selecting another scheme must not change the mode, although scheme 0 is no longer the
    // current one.
    ASSERT_TRUE(m_pOps->selectScheme(1).ok());
    EXPECT_EQ(2, m_pOps->schemeState().nSchemeMode);
    EXPECT_EQ(OpsCode::Refused, m_pOps->setSchemeMode(3).eCode);
}

TEST_F(OpsTest, TheSchemeModeSetAsAValueIsTheSameChange) {
    ASSERT_TRUE(m_pOps->selectScheme(1).ok());
    std::vector<KeyVal> vecApplied;
    // The mode stands first in the batch and its change makes scheme 0 current. Brightness must
    // still go to scheme 1, which was current when set() was called; applied plainly in order, 61
    // would land in scheme 0.
    ASSERT_TRUE(m_pOps->set({{"SchemeMode", "1"}, {"brightness", "61"}}, OpsSetOptions(), vecApplied).ok());
    OpsSchemeState stState = m_pOps->schemeState();
    EXPECT_EQ(0, stState.nScheme);
    EXPECT_EQ(1, stState.nSchemeMode);
    // The other value went to the scheme that was current when it was asked.
    std::vector<KeyVal> vecRow;
    ASSERT_TRUE(m_pOps->schemeRow(1, vecRow).ok());
    EXPECT_EQ(61, valueIn(vecRow, KEY_BRIGHTNESS));
    EXPECT_EQ(1, valueIn(vecRow, KEY_SCHEME_MODE));
}

// SensorOps keeps the descriptors it built once, and current() brings them up to date. After each
// change the kept set is compared with one newly built from the same controller, and the journal
// shows whether current() took the costly way.
TEST_F(OpsTest, TheKeptDescriptorsFollowEveryChangeWithoutAStyleBuild) {
    ISensorController& objCtl = m_objSession.controller();
    int nWb = 0;
    ASSERT_TRUE(objCtl.getParameter(KEY_WB_MODE, nWb));
    struct Change {
        const char* szWhat;
        std::function<void()> fnChange;
    };
    // The changes build on each other and are not undone: contrast 17 goes to scheme 1 because the
    // step before made it current. Most go straight to the controller, so the operations have to
    // notice them on their own.
    const Change aChanges[] = {
        {"a value set on the controller", [&] { objCtl.setParameter(KEY_BRIGHTNESS, 61, true); }},
        {"white balance manual: the gains have an effect", [&] { objCtl.setParameter(KEY_WB_MODE, 1, true); }},
        {"another scheme current", [&] { objCtl.setParamScheme(1); }},
        {"a value of that scheme", [&] { objCtl.setParameter(KEY_CONTRAST, 17, true); }},
        {"the day/night scheme mode", [&] { m_pOps->setSchemeMode(2); }},
        {"the factory scheme", [&] { objCtl.setParamScheme(static_cast<int>(m_pOps->controls().nSchemeSum)); }},
    };
    for (const Change& stChange : aChanges) {
        stChange.fnChange();
        // Cleared after the change and before current(), so that the journal holds what current()
        // alone asked of the ISP.
        sim::clearIspJournal();
        ASSERT_TRUE(m_pOps->current().ok()) << stChange.szWhat;
        // No range query: the style was not built again.
        for (const sim::IspCall& stCall : sim::ispJournal())
            EXPECT_NE(static_cast<int>(IA_CMD_OPT_GET_PARAM_RNAGE), stCall.dir) << stChange.szWhat;
        // Built after the journal check, because this is a full build and its own queries must not
        // be counted against current().
        SensorControlSet stFresh;
        {
            CtlMute objMute(true);
            ASSERT_TRUE(describeSensorControls(objCtl, stFresh));
        }
        const SensorControlSet& stKept = m_pOps->controls();
        EXPECT_EQ(stFresh.nCurScheme, stKept.nCurScheme) << stChange.szWhat;
        EXPECT_EQ(stFresh.bDayNightSchemes, stKept.bDayNightSchemes) << stChange.szWhat;
        ASSERT_EQ(stFresh.vecControls.size(), stKept.vecControls.size());
        // Controls are paired by position, so both sets must also have the same order. The flags
        // matter for the white balance step, where the gains come into effect without their values
        // having to change.
        for (size_t i = 0; i < stFresh.vecControls.size(); ++i) {
            const SensorControl& stA = stFresh.vecControls[i];
            const SensorControl& stB = stKept.vecControls[i];
            EXPECT_EQ(stA.nValue, stB.nValue) << stChange.szWhat << ": " << stA.strKeyName;
            EXPECT_EQ(stA.vecSchemeValues, stB.vecSchemeValues) << stChange.szWhat << ": " << stA.strKeyName;
            EXPECT_EQ(stA.nFlags, stB.nFlags) << stChange.szWhat << ": " << stA.strKeyName;
        }
    }
}

// A key is unsaved while its value differs from the current scheme's file. The steps run in order
// on one controller, and each names the keys that must be unsaved right after it.
TEST_F(OpsTest, TheUnsavedKeysFollowWhatWritesTheSchemeFile) {
    ISensorController& objCtl = m_objSession.controller();
    ASSERT_TRUE(objCtl.setParamScheme(0));
    auto fnUnsaved = [&]() { return m_pOps->unsavedKeys(); };
    const std::vector<u32> vecNone;
    const std::vector<u32> vecBrightness = {KEY_BRIGHTNESS};
    // The ASSERT_ macros return from the function they stand in, which must return void. Inside a
    // lambda a failure therefore ends the lambda, not the test.
    auto fnSet = [&](int p_nValue) { ASSERT_EQ(SNS_SUCCESS, objCtl.setParameter(KEY_BRIGHTNESS, p_nValue, true)); };
    SensorEvent stFlushed{};
    stFlushed.kind = SNS_EVENT_FLUSH;
    struct Step {
        const char* szWhat;
        std::function<void()> fnStep;
        // A reference to one of the two lists above, which outlive the table.
        const std::vector<u32>& vecUnsaved;
    };
    const Step aSteps[] = {
        {"a value set", [&] { fnSet(71); }, vecBrightness},
        {"flushed by the operations",
         [&] {
             int n;
             std::string s;
             ASSERT_TRUE(m_pOps->flush(n, s).ok());
         },
         vecNone},
        {"set again", [&] { fnSet(72); }, vecBrightness},
        {"flushed by the controller, the event heard",
         [&] {
             // This flush goes past the operations, so the test hands them the flush event itself
             // through heard(). From here on the file holds 72.
             objCtl.flush();
             m_pOps->heard(stFlushed);
         },
         vecNone},
        {"set back to the file's value",
         [&] {
             // 71 differs from the file's 72, and setting 72 again makes them equal. The key must
             // drop out, so the test is on the value and not on whether the key was touched.
             fnSet(71);
             fnSet(72);
         },
         vecNone},
        {"the file imported over",
         [&] {
             std::vector<KeyVal> vecRow;
             ASSERT_TRUE(m_pOps->schemeRow(0, vecRow).ok());
             for (KeyVal& stKv : vecRow)
                 if (stKv.key == KEY_BRIGHTNESS) stKv.value = 73;
             // The import writes 73 to the file and applies it, so both sides agree without a
             // flush.
             ASSERT_TRUE(m_pOps->importScheme(0, vecRow, OpsSetOptions()).ok());
         },
         vecNone},
        {"another scheme",
         [&] {
             // The comparison now runs against the file of scheme 1, and 74 is not in it until a
             // flush. The discard in the next step clears the key without one.
             ASSERT_TRUE(objCtl.setParamScheme(1));
             fnSet(74);
         },
         vecBrightness},
        {"discarded", [&] { ASSERT_TRUE(m_pOps->discard().ok()); }, vecNone},
    };
    for (const Step& stStep : aSteps) {
        stStep.fnStep();
        EXPECT_EQ(stStep.vecUnsaved, fnUnsaved()) << stStep.szWhat;
    }
}
