// SPDX-License-Identifier: Apache-2.0
// Simulated video stream module: streams, journal and refusals.
#include <thread>
#include "SensorFixture.h"

namespace {

class VideoSimTest : public SandboxTest {
protected:
    // GoogleTest builds a new fixture object for each test, so streams, faults and journal do not
    // carry over between tests.
    sim::SimVideoStreamModule m_objVideo;
};

TEST_F(VideoSimTest, StreamsAreReportedAsSet) {
    std::vector<AVStreamParam> vec{AVStreamParam(1, 2, 3)};
    m_objVideo.getAVStreamParams(vec);
    EXPECT_TRUE(vec.empty()) << "the list is replaced, not appended to";
    m_objVideo.setStreams({AVStreamParam(60, 1, 240), AVStreamParam()});
    // Read through a const reference to the base class, the way a user of the interface would see
    // the simulated streams.
    const VideoStreamModule& objModule = m_objVideo;
    objModule.getAVStreamParams(vec);
    ASSERT_EQ(vec.size(), 2u);
    EXPECT_EQ(vec[0].getFrameRate(), 60);
    EXPECT_EQ(vec[0].getVideoEncoderType(), 1);
    EXPECT_EQ(vec[0].getVideoHeight(), 240);
    // The second stream was built without arguments, so 25 is the default frame rate.
    EXPECT_EQ(vec[1].getFrameRate(), 25);
}

TEST_F(VideoSimTest, JournalAndFaults) {
    m_objVideo.failNotify(2370, 5);       // once, one command
    m_objVideo.failNotify(-1, 8, false);  // sticky, any command: after the first
    // The one-time fault answers 5 here and is used up; the same command then gets the sticky 8,
    // and so does 2384.
    EXPECT_EQ(m_objVideo.notifySensorCmd(0, 2370, 0), 5);
    EXPECT_EQ(m_objVideo.notifySensorCmd(0, 2370, 1), 8);
    EXPECT_EQ(m_objVideo.notifySensorCmd(1, 2384, 2), 8);
    // A sticky fault does not run out by itself, so it has to be cleared before a call can return
    // 0 again.
    m_objVideo.clearFaults();
    EXPECT_EQ(m_objVideo.notifySensorCmd(1, 2385, 1), 0);

    struct Expected {
        int nChannel, nCmd, nValue, nResult;
    } const astExpected[] = {{0, 2370, 0, 5}, {0, 2370, 1, 8}, {1, 2384, 2, 8}, {1, 2385, 1, 0}};
    std::vector<sim::VideoCall> vec = m_objVideo.journal();
    // Fatal on a mismatch, because the loop below indexes the four expected entries by the
    // journal's size.
    ASSERT_EQ(vec.size(), 4u);
    for (size_t i = 0; i < vec.size(); ++i) {
        EXPECT_EQ(vec[i].channel, astExpected[i].nChannel) << i;
        EXPECT_EQ(vec[i].cmd, astExpected[i].nCmd) << i;
        EXPECT_EQ(vec[i].value, astExpected[i].nValue) << i;
        EXPECT_EQ(vec[i].result, astExpected[i].nResult) << i;
    }
    m_objVideo.clearJournal();
    EXPECT_TRUE(m_objVideo.journal().empty());
}

TEST_F(VideoSimTest, NotifiesFromSeveralThreadsAreAllJournalled) {
    const int nThreads = 4, nEach = 200;
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < nThreads; ++t)
        vecThreads.emplace_back([this, t] {
            // Each thread uses its own number as the channel. nEach needs no capture, being a
            // constant known at compile time.
            for (int i = 0; i < nEach; ++i) m_objVideo.notifySensorCmd(t, i, i);
        });
    for (auto& th : vecThreads) th.join();
    // Counted only after every join: 4 threads of 200 calls make 800 entries, and a call lost
    // between threads would leave fewer.
    EXPECT_EQ(m_objVideo.journal().size(), static_cast<size_t>(nThreads * nEach));
}

}  // namespace
