// function<int>, SafePointer and QVRuntimeError.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "QVRuntimeError.h"
#include "RefCountManager.h"
#include "function.h"

namespace {

int g_nCalls = 0;
int countCall() { return ++g_nCalls; }

struct Counter {
    int nValue = 40;
    int next() { return ++nValue; }
};

}  // namespace

TEST(CallableTest, CopiesShareOneHolderReleasedOnceInAnyOrder) {
    size_t nBefore = RefCountManager::getInstance()->liveRecords();
    for (int order = 0; order < 3; ++order) {
        auto a = std::make_unique<function<int>>(&countCall);
        auto b = std::make_unique<function<int>>(*a);
        auto c = std::make_unique<function<int>>(*b);
        EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore + 1);
        g_nCalls = 0;
        EXPECT_EQ((*b)(), 1);
        EXPECT_EQ((*c)(), 2);
        std::unique_ptr<function<int>>* seq[3][3] = {{&a, &b, &c}, {&c, &b, &a}, {&b, &a, &c}};
        seq[order][0]->reset();
        seq[order][1]->reset();
        EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore + 1);
        seq[order][2]->reset();
        EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore);
    }
}

TEST(CallableTest, BoundMemberCallsTheObject) {
    Counter objCounter;
    function<int> f(&objCounter, &Counter::next);
    function<int> g(f);
    EXPECT_EQ(f(), 41);
    EXPECT_EQ(g(), 42);
    EXPECT_EQ(objCounter.nValue, 42);
}

TEST(CallableTest, NullObjectIsReportedAndRaised) {
    testing::internal::CaptureStdout();
    std::string strWhat;
    try {
        SafePointer<Counter> p(nullptr);
    } catch (const QVRuntimeError& e) {
        strWhat = e.what();
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(strWhat.rfind("SafePointer Report:", 0), 0u);
    EXPECT_NE(strWhat.find(" Construct from NULL original pointer"), std::string::npos);
    EXPECT_EQ(out, strWhat + "\n");
}

TEST(CallableTest, RuntimeErrorMessages) {
    const char* szNull = nullptr;
    EXPECT_STREQ(QVRuntimeError(szNull).what(), "");
    const char* szText = "abc";
    EXPECT_STREQ(QVRuntimeError(szText).what(), "abc");
    EXPECT_STREQ(QVRuntimeError(std::string("xyz")).what(), "xyz");
}
