// SPDX-License-Identifier: Apache-2.0
// sensorctl snapshot: a JPEG that djpeg decodes, with the current settings
// or a scheme's, and its refusals.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include "ToolFixture.h"

namespace {

// Runs the snapshot command and judges its file by content: an external djpeg turns the JPEG into
// a grey PGM, and decode() reduces that to a size and a mean brightness. The decoding test takes
// one picture with untouched settings as its baseline, then expects later pictures to be clearly
// brighter or darker, so its runs depend on their order. Refusals are checked by exit code and
// message alone and need no decoder.
struct Decoded {
    bool bOk = false;
    int nWidth = 0;
    int nHeight = 0;
    double fMean = 0;  // mean grey level
};

class SnapshotTest : public ToolTest {
protected:
    std::string shot(const char* p_szName) const { return m_strSandbox + "/" + p_szName; }

    // The file through djpeg, as grey levels.
    Decoded decode(const std::string& p_strJpeg) const {
        // bOk stays false until every check has passed, so each early return reports a failure,
        // even if the width and height are already filled in.
        Decoded st;
        const std::string strPgm = p_strJpeg + ".pgm";
        std::string strCmd = "djpeg -grayscale -pnm -outfile '" + strPgm + "' '" + p_strJpeg + "' 2>/dev/null";
        if (std::system(strCmd.c_str()) != 0) return st;
        std::ifstream objIn(strPgm, std::ios::binary);
        std::string strMagic;
        int nMax = 0;
        objIn >> strMagic >> st.nWidth >> st.nHeight >> nMax;
        // One whitespace byte separates the header from the pixels. Left unread, it would count as
        // a pixel and the size check would fail.
        objIn.get();
        // Stream buffer iterators take the bytes raw; reading with >> would drop pixels whose
        // value is a whitespace code, such as 10 or 32.
        std::string strPixels((std::istreambuf_iterator<char>(objIn)), std::istreambuf_iterator<char>());
        if (strMagic != "P5" || nMax != 255 || strPixels.size() != static_cast<size_t>(st.nWidth) * st.nHeight)
            return st;
        double fSum = 0;
        // Unsigned matters: as a signed char, a bright pixel of 200 would add -56.
        for (unsigned char c : strPixels) fSum += c;
        st.fMean = fSum / static_cast<double>(strPixels.size());
        st.bOk = true;
        return st;
    }
};

}  // namespace

TEST_F(SnapshotTest, WritesAJpegThatDjpegDecodes) {
    // Skips only this test when the decoder is not installed.
    if (std::system("command -v djpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) missing";
    ToolRun stRun = run({"snapshot", shot("now.jpg")});
    ASSERT_EQ(stRun.nRc, 0) << stRun.strErr;
    EXPECT_TRUE(has(stRun.strErr, "snapshot 1280x720")) << stRun.strErr;
    Decoded stNow = decode(shot("now.jpg"));
    ASSERT_TRUE(stNow.bOk);
    EXPECT_EQ(stNow.nWidth, 1280);
    EXPECT_EQ(stNow.nHeight, 720);

    // The current settings, unsaved ones included; then a saved scheme's,
    // which leaves the current scheme as it was.
    ASSERT_EQ(run({"set", "brightness=90", "+", "snapshot", shot("bright.jpg"), "--size", "640x360"}).nRc, 0);
    Decoded stBright = decode(shot("bright.jpg"));
    ASSERT_TRUE(stBright.bOk);
    EXPECT_EQ(stBright.nWidth, 640);
    // A mean does not depend on the pixel count, so the 640x360 picture can be compared with the
    // 1280x720 one.
    EXPECT_GT(stBright.fMean, stNow.fMean + 10);
    // The flush is needed because the next run() has to find the value saved. That run starts in
    // scheme 0 again, although scheme 1 was selected here.
    ASSERT_EQ(run({"scheme", "1", "+", "set", "brightness=10", "+", "flush"}).nRc, 0);
    stRun = run({"snapshot", shot("scheme1.jpg"), "--scheme", "1", "+", "scheme"});
    ASSERT_EQ(stRun.nRc, 0) << stRun.strErr;
    EXPECT_EQ(stRun.strOut, "scheme 0\n") << "the current scheme as it was";
    Decoded stDark = decode(shot("scheme1.jpg"));
    ASSERT_TRUE(stDark.bOk);
    EXPECT_LT(stDark.fMean, stNow.fMean - 10);

    ASSERT_EQ(run({"--json", "snapshot", shot("json.jpg")}).nRc, 0);
    EXPECT_TRUE(decode(shot("json.jpg")).bOk);
}

TEST_F(SnapshotTest, RefusesBadArguments) {
    // Exit code 2 stands for bad arguments, 1 for a well-formed command that cannot write its
    // file.
    struct Case {
        std::vector<std::string> vecArgs;
        int nRc;
        const char* szError;
    } astCases[] = {
        {{"snapshot"}, 2, "usage: snapshot"},
        {{"snapshot", "a.jpg", "b.jpg"}, 2, "usage: snapshot"},
        {{"snapshot", "a.jpg", "--size", "10x10"}, 2, "bad size '10x10'"},
        {{"snapshot", "a.jpg", "--size", "wide"}, 2, "bad size 'wide'"},
        {{"snapshot", "a.jpg", "--zoom"}, 2, "usage: snapshot"},
        {{"snapshot", "a.jpg", "--scheme", "9"}, 2, "scheme '9' out of range 0..4"},
        {{"snapshot", "missing/a.jpg"}, 1, "cannot write "},
    };
    for (const Case& stCase : astCases) {
        std::vector<std::string> vecArgs = stCase.vecArgs;
        // Output names move into the sandbox, and missing/a.jpg then points to a directory that
        // does not exist there. The size check covers the bare command, which has no second
        // element.
        if (vecArgs.size() > 1 && vecArgs[1].find(".jpg") != std::string::npos) vecArgs[1] = shot(vecArgs[1].c_str());
        ToolRun stRun = run(vecArgs);
        EXPECT_EQ(stRun.nRc, stCase.nRc) << vecArgs.back() << ": " << stRun.strErr;
        EXPECT_TRUE(has(stRun.strErr, stCase.szError)) << stRun.strErr;
    }
}
