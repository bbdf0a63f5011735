// SPDX-License-Identifier: Apache-2.0
// function<int>, SafePointer and QVRuntimeError.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "QVRuntimeError.h"
#include "RefCountManager.h"
#include "function.h"

namespace {

// Checks shared callables, counted pointers and the runtime error type by watching counters. The
// call and delete counts below show how often a target ran or an object died, and liveRecords(),
// compared with a value taken earlier in the same test, shows whether reference records were
// handed back. Both counters outlive a single test, so a test that reads one sets it to zero
// first. Error text is compared with captured stdout, because the null-pointer error prints its
// message while the mismatch errors only throw.
int g_nCalls = 0;
int countCall() { return ++g_nCalls; }

struct Counter {
    int nValue = 40;
    int next() { return ++nValue; }
};

int g_nDeleted = 0;
struct Tracked {
    ~Tracked() { ++g_nDeleted; }
};

}  // namespace

TEST(CallableTest, CopiesShareOneHolderReleasedOnceInAnyOrder) {
    size_t nBefore = RefCountManager::getInstance()->liveRecords();
    // The three orders release the original first, last and in the middle, so ownership cannot
    // depend on the first instance outliving its copies.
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
        // Two of the three instances are gone here; the record must survive for the remaining one.
        EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore + 1);
        seq[order][2]->reset();
        EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore);
    }
}

TEST(CallableTest, BoundMemberCallsTheObject) {
    Counter objCounter;
    function<int> f(&objCounter, &Counter::next);
    function<int> g(f);
    // f and g reach the same objCounter by address: f() takes 40 to 41, then g() continues to 42.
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
    // rfind with position 0 can match only at the start, so this is a prefix check.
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

TEST(CallableTest, ReleasedPointerAsksNothingMore) {
    RefCountManager* pMgr = RefCountManager::getInstance();
    size_t nBefore = pMgr->liveRecords();
    g_nDeleted = 0;
    {
        SafePointer<Tracked> p(new Tracked);
        EXPECT_EQ(pMgr->liveRecords(), nBefore + 1);
        p.dec_reference();
        // The single reference drops to zero, which deletes the object, clears the pointer and
        // hands the record back at once.
        EXPECT_EQ(g_nDeleted, 1);
        EXPECT_EQ(p.get(), nullptr);
        EXPECT_EQ(pMgr->liveRecords(), nBefore);
        p.dec_reference();  // as the destructor does at the end of the scope
    }
    EXPECT_EQ(g_nDeleted, 1);
    EXPECT_EQ(pMgr->liveRecords(), nBefore);
}

TEST(CallableTest, RecordNamingAnotherObjectIsRaisedWithoutDeleting) {
    RefCountManager* pMgr = RefCountManager::getInstance();
    size_t nBefore = pMgr->liveRecords();
    g_nDeleted = 0;
    Tracked* pObj = new Tracked;
    // Supplies 256 distinct addresses to request records for; the loop stops as soon as the wanted
    // record comes round again.
    std::vector<int> vecOthers(256);
    std::vector<ref_count*> vecTaken;
    std::string strInc, strDec;
    ref_count* pRecord = nullptr;
    testing::internal::CaptureStdout();
    try {
        SafePointer<Tracked> p(pObj);
        // The record is handed back behind the pointer's back and reused
        // for another object: the bookkeeping no longer matches. Other
        // objects take the older free records until one gets this record.
        pRecord = pMgr->retrieveRefCount(pObj, "Tracked");
        pMgr->returnbackRefCount(pRecord, "Tracked");
        for (int& nOther : vecOthers) {
            vecTaken.push_back(pMgr->retrieveRefCount(&nOther, "int"));
            if (vecTaken.back() == pRecord) break;
        }
        EXPECT_EQ(vecTaken.back(), pRecord);
        try {
            SafePointer<Tracked> q(p);
        } catch (const QVRuntimeError& e) {
            strInc = e.what();
        }
        try {
            p.dec_reference();
        } catch (const QVRuntimeError& e) {
            strDec = e.what();
        }
    } catch (const QVRuntimeError&) {
        // the destructor finds the same mismatch
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "these errors print nothing";
    EXPECT_EQ(strInc, "not valid pointer in inc_reference ");
    EXPECT_EQ(strDec, "not valid pointer in dec_reference");
    // Must be checked before the manual delete further down, which raises the count to 1.
    EXPECT_EQ(g_nDeleted, 0);
    // Both refusals let go of the record's lock.
    std::thread([pRecord] {
        // Taken from another thread because a recursive lock would let the same thread in again; a
        // lock left held would hang the join.
        pRecord->lock();
        pRecord->unLock();
    }).join();

    delete pObj;
    for (ref_count* pTaken : vecTaken) {
        // These records have no SafePointer to release them, so the count is dropped and the
        // record returned by hand. pRecord is the last entry and needs no separate return.
        pTaken->dec_reference();
        pMgr->returnbackRefCount(pTaken, "int");
    }
    EXPECT_EQ(pMgr->liveRecords(), nBefore);
}
