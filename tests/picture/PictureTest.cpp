// SPDX-License-Identifier: Apache-2.0
// The simulated camera's picture, judged by measurement: what each setting
// must do to the frame's pixels, not how a frame looks byte for byte.
#include <turbojpeg.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "Picture.h"
#include "SensorFixture.h"

namespace {

using picture::Box;
using picture::Frame;
using picture::IspValues;
using picture::Part;

const int WIDTH = 320;
const int HEIGHT = 180;
const int NOON = 12 * 3600;

Frame render(const IspValues& p_mapValues, int p_nSecond = NOON) {
    Frame stFrame;
    picture::render(p_mapValues, p_nSecond, WIDTH, HEIGHT, stFrame);
    return stFrame;
}

struct Pixel {
    int r, g, b;
};

Pixel at(const Frame& p_stFrame, int p_nX, int p_nY) {
    const uint8_t* p = &p_stFrame.vecRgb[(static_cast<size_t>(p_nY) * p_stFrame.nWidth + p_nX) * 3];
    return {p[0], p[1], p[2]};
}

double luma(const Pixel& p_st) { return 0.299 * p_st.r + 0.587 * p_st.g + 0.114 * p_st.b; }

// Pixel rectangle of a part's box (shown whole), a margin inside it.
struct Rect {
    int x0, y0, x1, y1;
};
Rect rectOf(const Frame& p_stFrame, Part p_ePart, float p_fInset = 0.02f) {
    Box st = picture::partBox(p_ePart);
    return {static_cast<int>((st.fLeft + p_fInset) * p_stFrame.nWidth),
            static_cast<int>((st.fTop + p_fInset) * p_stFrame.nHeight),
            static_cast<int>((st.fRight - p_fInset) * p_stFrame.nWidth),
            static_cast<int>((st.fBottom - p_fInset) * p_stFrame.nHeight)};
}
Rect whole(const Frame& p_stFrame) { return {0, 0, p_stFrame.nWidth, p_stFrame.nHeight}; }

template <typename F>
void forEach(const Frame& p_stFrame, const Rect& p_stRect, F p_fn) {
    for (int y = p_stRect.y0; y < p_stRect.y1; ++y)
        for (int x = p_stRect.x0; x < p_stRect.x1; ++x) p_fn(x, y, at(p_stFrame, x, y));
}

double meanLuma(const Frame& p_stFrame, const Rect& p_stRect) {
    double fSum = 0;
    long n = 0;
    forEach(p_stFrame, p_stRect, [&](int, int, const Pixel& p) { fSum += luma(p), ++n; });
    return fSum / static_cast<double>(n);
}

// Pixels with a channel at the top of the range: detail lost to clipping.
long clipped(const Frame& p_stFrame, const Rect& p_stRect) {
    long n = 0;
    forEach(p_stFrame, p_stRect, [&](int, int, const Pixel& p) { n += (p.r >= 250 || p.g >= 250 || p.b >= 250); });
    return n;
}

int maxChroma(const Frame& p_stFrame) {
    int nMax = 0;
    forEach(p_stFrame, whole(p_stFrame), [&](int, int, const Pixel& p) {
        nMax = std::max({nMax, std::abs(p.r - p.g), std::abs(p.g - p.b), std::abs(p.r - p.b)});
    });
    return nMax;
}

// Mean gradient of luma: the high frequencies a blur takes away.
double highFrequency(const Frame& p_stFrame, const Rect& p_stRect) {
    double fSum = 0;
    long n = 0;
    for (int y = p_stRect.y0; y + 1 < p_stRect.y1; ++y)
        for (int x = p_stRect.x0; x + 1 < p_stRect.x1; ++x) {
            double f = luma(at(p_stFrame, x, y));
            fSum += std::fabs(luma(at(p_stFrame, x + 1, y)) - f) + std::fabs(luma(at(p_stFrame, x, y + 1)) - f);
            ++n;
        }
    return fSum / static_cast<double>(n);
}

// Where the red "F" is and which way it faces: the centroid of its pixels,
// as a fraction of the frame, and against the middle of their bounds (its
// stem and top bar make the centroid lie left of and above that middle).
struct MarkSeen {
    long nPixels = 0;
    double fU = 0, fV = 0;
    bool bFacesRight = false;
    bool bUpright = false;
};
MarkSeen findMark(const Frame& p_stFrame) {
    MarkSeen st;
    double fX = 0, fY = 0;
    int nMinX = p_stFrame.nWidth, nMaxX = -1, nMinY = p_stFrame.nHeight, nMaxY = -1;
    forEach(p_stFrame, whole(p_stFrame), [&](int x, int y, const Pixel& p) {
        if (p.r < 90 || p.r < 2.5 * std::max(p.g, p.b)) return;
        ++st.nPixels, fX += x, fY += y;
        nMinX = std::min(nMinX, x), nMaxX = std::max(nMaxX, x), nMinY = std::min(nMinY, y), nMaxY = std::max(nMaxY, y);
    });
    if (st.nPixels == 0) return st;
    fX /= static_cast<double>(st.nPixels);
    fY /= static_cast<double>(st.nPixels);
    st.fU = (fX + 0.5) / p_stFrame.nWidth;
    st.fV = (fY + 0.5) / p_stFrame.nHeight;
    st.bFacesRight = fX < 0.5 * (nMinX + nMaxX);
    st.bUpright = fY < 0.5 * (nMinY + nMaxY);
    return st;
}

}  // namespace

TEST(PictureTest, MeanLuminanceRisesWithBrightness) {
    double fLast = -1;
    for (int nBrightness : {0, 25, 50, 75, 100}) {
        Frame st = render({{34, nBrightness}});
        double fMean = meanLuma(st, whole(st));
        EXPECT_GT(fMean, fLast + 5) << "brightness " << nBrightness;
        fLast = fMean;
    }
}

TEST(PictureTest, NightIsGreyAndDayKeepsItsColour) {
    struct Case {
        const char* szWhat;
        IspValues mapValues;
        int nSecond;
        bool bMono;
    } astCases[] = {
        {"day", {}, NOON, false},
        {"night reported by the ISP", {{153, 1}}, 23 * 3600, true},
        {"night with the infrared lamp off", {{153, 1}, {160, 0}}, 23 * 3600, true},
        {"black and white by day", {{144, 2}}, NOON, true},
        {"colour held at night", {{144, 1}, {153, 1}}, 23 * 3600, false},
        {"scheduled night, in its window", {{144, 3}}, 22 * 3600, true},
        {"scheduled night, by day", {{144, 3}, {153, 1}}, NOON, false},
    };
    for (const Case& stCase : astCases) {
        Frame st = render(stCase.mapValues, stCase.nSecond);
        EXPECT_EQ(st.bMono, stCase.bMono) << stCase.szWhat;
        if (stCase.bMono)
            EXPECT_EQ(maxChroma(st), 0) << stCase.szWhat;
        else
            EXPECT_GT(maxChroma(st), 60) << stCase.szWhat;
    }
}

TEST(PictureTest, MirrorAndFlipMoveAndTurnTheMark) {
    struct Case {
        s32 nMirror;
        bool bLeft, bFacesRight, bUpright;
    } astCases[] = {{0, true, true, true}, {1, false, false, true}, {2, true, true, false}, {3, false, false, false}};
    for (const Case& stCase : astCases) {
        MarkSeen st = findMark(render({{2384, stCase.nMirror}}));
        ASSERT_GT(st.nPixels, 200) << "mirror " << stCase.nMirror;
        EXPECT_EQ(st.fU < 0.5, stCase.bLeft) << "mirror " << stCase.nMirror << " at u " << st.fU;
        EXPECT_EQ(st.bFacesRight, stCase.bFacesRight) << "mirror " << stCase.nMirror;
        EXPECT_EQ(st.bUpright, stCase.bUpright) << "mirror " << stCase.nMirror;
    }
}

TEST(PictureTest, FocusAwayFromTheSharpPositionLosesDetail) {
    const Rect stStar = rectOf(render({}), Part::Detail);
    const double fSharp = highFrequency(render({{1536, 1}, {1552, 2000}}), stStar);
    EXPECT_NEAR(highFrequency(render({{1536, 0}, {1552, 0}}), stStar), fSharp, fSharp * 0.05)
        << "autofocus finds the sharp position wherever the lens was";
    const double fNear = highFrequency(render({{1536, 1}, {1552, 1200}}), stStar);
    const double fFar = highFrequency(render({{1536, 1}, {1552, 0}}), stStar);
    EXPECT_LT(fNear, fSharp * 0.8);
    EXPECT_LT(fFar, fNear * 0.8) << "the further from focus, the softer";
    EXPECT_LT(highFrequency(render({{1536, 1}, {1552, 4000}}), stStar), fNear * 0.8);
}

TEST(PictureTest, WdrLiftsTheDarkCornerWithoutClippingTheWindowMore) {
    Frame stOff = render({});
    const Rect stCorner = rectOf(stOff, Part::DarkCorner);
    const Rect stWindow = rectOf(stOff, Part::Window, 0.0f);
    for (s32 nStrength : {0, 50, 100}) {
        Frame stOn = render({{2368, 1}, {2369, nStrength}});
        EXPECT_GT(meanLuma(stOn, stCorner), meanLuma(stOff, stCorner) + 3) << "strength " << nStrength;
        EXPECT_LE(clipped(stOn, stWindow), clipped(stOff, stWindow)) << "strength " << nStrength;
    }
    EXPECT_GT(clipped(stOff, stWindow), 0) << "the window must clip without WDR, or the test shows nothing";
}

// Settings that change the picture in the way their names say.
TEST(PictureTest, SettingsShowInThePicture) {
    const Frame stPlain = render({});
    const Rect stAll = whole(stPlain);
    const Rect stStar = rectOf(stPlain, Part::Detail);
    const Rect stWall = {stPlain.nWidth * 62 / 100, stPlain.nHeight * 52 / 100, stPlain.nWidth * 95 / 100,
                         stPlain.nHeight * 75 / 100};
    auto noise = [&](const Frame& p_st) { return highFrequency(p_st, stWall); };

    EXPECT_GT(maxChroma(render({{2337, 100}})), maxChroma(stPlain) + 20) << "saturation";
    EXPECT_EQ(maxChroma(render({{2337, 0}})), 0) << "no saturation, no colour";
    EXPECT_GT(highFrequency(render({{2321, 100}}), stStar), highFrequency(stPlain, stStar) * 1.1) << "sharpness";
    EXPECT_GT(highFrequency(render({{2353, 100}}), stAll), highFrequency(stPlain, stAll) * 1.1) << "contrast";
    // Gain priority at a high gain: the same exposure, more noise; noise
    // reduction takes it down again.
    const Frame stHighGain = render({{16, 2}, {66, 90}, {2308, 0}});
    EXPECT_GT(noise(stHighGain), noise(render({{16, 2}, {66, 0}, {2308, 0}})) * 1.5) << "gain";
    EXPECT_LT(noise(render({{16, 2}, {66, 90}, {2308, 1}, {2309, 1}, {2313, 100}})), noise(stHighGain) * 0.7)
        << "temporal noise reduction";
    // A red gain makes the grey wall red; the mark stays where it is.
    Frame stRed = render({{768, 1}, {770, 100}});
    double fRedDiff = 0;
    forEach(stRed, stWall, [&](int, int, const Pixel& p) { fRedDiff += p.r - p.b; });
    EXPECT_GT(fRedDiff / ((stWall.x1 - stWall.x0) * (stWall.y1 - stWall.y0)), 30) << "manual red gain";
    // Zoomed in, the frame shows the middle of the scene: the mark leaves it.
    EXPECT_EQ(findMark(render({{1568, 24000}})).nPixels, 0) << "zoom";
}

TEST(PictureTest, SameClockAndSettingsGiveTheSameFrame) {
    const IspValues mapValues = {{34, 60}, {2368, 1}};
    EXPECT_EQ(render(mapValues).vecRgb, render(mapValues).vecRgb);
    EXPECT_NE(render(mapValues, NOON).vecRgb, render(mapValues, NOON + 1).vecRgb) << "the noise moves with the clock";
    Frame stOdd;
    picture::render({}, NOON, 1, 99999, stOdd);
    EXPECT_EQ(stOdd.nWidth, picture::FRAME_MIN_SIDE);
    EXPECT_EQ(stOdd.nHeight, picture::FRAME_MAX_SIDE);
    EXPECT_EQ(stOdd.vecRgb.size(), static_cast<size_t>(stOdd.nWidth) * stOdd.nHeight * 3);
}

// Framings kept for later frames are shared by threads: each still gets
// the frame of its own settings, also while others push its framing out.
TEST(PictureTest, ThreadsRenderingAtOnceGetTheirOwnFrames) {
    struct Job {
        IspValues mapValues;
        int nWidth, nHeight;
        Frame stAlone;
    } astJobs[] = {
        {{}, 160, 90, {}}, {{{2384, 1}}, 160, 90, {}}, {{{1568, 20000}}, 96, 54, {}}, {{{153, 1}}, 128, 72, {}}};
    for (Job& stJob : astJobs) picture::render(stJob.mapValues, NOON, stJob.nWidth, stJob.nHeight, stJob.stAlone);
    std::vector<std::thread> vecThreads;
    std::atomic<int> nWrong{0};
    for (int t = 0; t < 4; ++t) {
        vecThreads.emplace_back([&, t] {
            for (int n = 0; n < 12; ++n) {
                const Job& stJob = astJobs[(t + n) % 4];
                Frame st;
                picture::render(stJob.mapValues, NOON, stJob.nWidth, stJob.nHeight, st);
                if (st.vecRgb != stJob.stAlone.vecRgb) ++nWrong;
            }
        });
    }
    for (std::thread& objThread : vecThreads) objThread.join();
    EXPECT_EQ(nWrong.load(), 0);
}

TEST(PictureTest, JpegDecodesToTheFrame) {
    for (bool bNight : {false, true}) {
        Frame st = render(bNight ? IspValues{{153, 1}} : IspValues{}, bNight ? 23 * 3600 : NOON);
        std::vector<uint8_t> vecJpeg;
        std::string strError;
        ASSERT_TRUE(picture::encodeJpeg(st, 90, vecJpeg, strError)) << strError;
        tjhandle pDec = tjInitDecompress();
        int nW = 0, nH = 0, nSamp = -1, nSpace = -1;
        ASSERT_EQ(tjDecompressHeader3(pDec, vecJpeg.data(), vecJpeg.size(), &nW, &nH, &nSamp, &nSpace), 0);
        EXPECT_EQ(nW, WIDTH);
        EXPECT_EQ(nH, HEIGHT);
        EXPECT_EQ(nSamp, bNight ? TJSAMP_GRAY : TJSAMP_420) << "the night picture carries no chroma";
        Frame stBack = st;
        ASSERT_EQ(tjDecompress2(pDec, vecJpeg.data(), vecJpeg.size(), stBack.vecRgb.data(), nW, 0, nH, TJPF_RGB, 0), 0);
        tjDestroy(pDec);
        EXPECT_NEAR(meanLuma(stBack, whole(stBack)), meanLuma(st, whole(st)), 1.5);
    }
    Frame stEmpty;
    std::vector<uint8_t> vecJpeg;
    std::string strError;
    EXPECT_FALSE(picture::encodeJpeg(stEmpty, 90, vecJpeg, strError));
    EXPECT_FALSE(strError.empty());
}

// The simulator renders what its ISP received from a controller.
class SimSnapshotTest : public SandboxTest {};

TEST_F(SimSnapshotTest, ControllerSettingsReachThePicture) {
    copySample();
    sim::setClock(12, 0, 0);
    ISensorController objCtl;
    objCtl.setChannelID(1);
    ASSERT_TRUE(objCtl.init(ModuleConfigure(1, "sensor=imx290", "(max_scheme=4)(isInfrared=1)(hasWDR=1)")));
    EXPECT_EQ(sim::ispValues(0).at(34), 50) << "scheme 0 applied what the style gives";
    auto brightness = [](int p_nChannel) {
        std::vector<uint8_t> vecJpeg;
        std::string strError;
        EXPECT_TRUE(sim::snapshot(p_nChannel, WIDTH, HEIGHT, vecJpeg, strError)) << strError;
        tjhandle pDec = tjInitDecompress();
        std::vector<uint8_t> vecGrey(static_cast<size_t>(WIDTH) * HEIGHT);
        EXPECT_EQ(tjDecompress2(pDec, vecJpeg.data(), vecJpeg.size(), vecGrey.data(), WIDTH, 0, HEIGHT, TJPF_GRAY, 0),
                  0);
        tjDestroy(pDec);
        double fSum = 0;
        for (uint8_t n : vecGrey) fSum += n;
        return fSum / static_cast<double>(vecGrey.size());
    };
    const double fBefore = brightness(0);
    ASSERT_EQ(objCtl.setParameter(34, 90, true), 0);
    EXPECT_GT(brightness(0), fBefore + 10);
    objCtl.uinit();

    std::vector<uint8_t> vecJpeg;
    std::string strError;
    EXPECT_FALSE(sim::snapshot(SIM_CHANNELS, WIDTH, HEIGHT, vecJpeg, strError));
    EXPECT_EQ(strError, "no such channel: 4");
}
