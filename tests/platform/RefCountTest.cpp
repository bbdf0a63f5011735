// SPDX-License-Identifier: Apache-2.0
// RefCountManager and ref_count, alone and under function<int>.
#include <atomic>
#include <thread>
#include "RefCountManager.h"
#include "SensorFixture.h"
#include "function.h"

namespace {

// Tests the shared reference records, first by direct calls and then through function<int>, whose
// copies share one record. The manager is a single instance for the whole process, so each test
// notes liveRecords() at the start and expects the same number at the end. A record's life is to
// be retrieved for an address, counted up and down, and handed back once the count is 0.
int answer() { return 42; }

TEST(RefCountTest, RecordPerObjectCountsAndHandBack) {
    RefCountManager* pMgr = RefCountManager::getInstance();
    ASSERT_EQ(pMgr, RefCountManager::getInstance());
    size_t nBefore = pMgr->liveRecords();
    int nObj = 0, nOther = 0;
    ref_count* pRec = pMgr->retrieveRefCount(&nObj, "int");
    ASSERT_NE(pRec, nullptr);
    EXPECT_EQ(pRec->getPointer(), &nObj);
    // Retrieving also takes a reference: the first call makes the count 1 and this one 2, which is
    // why the next increment returns 3.
    EXPECT_EQ(pMgr->retrieveRefCount(&nObj, "int"), pRec) << "the same object shares its record";
    EXPECT_NE(pMgr->retrieveRefCount(&nOther, "int"), pRec);
    EXPECT_EQ(pMgr->liveRecords(), nBefore + 2);
    EXPECT_EQ(pMgr->retrieveRefCount(nullptr, "int"), nullptr);

    EXPECT_EQ(pRec->lock(), 0);
    EXPECT_EQ(pRec->lock(), 0) << "the record lock is recursive";
    EXPECT_EQ(pRec->inc_reference(), 3);
    EXPECT_EQ(pRec->dec_reference(), 2);
    EXPECT_EQ(pRec->dec_reference(), 1);
    EXPECT_EQ(pRec->dec_reference(), 0);
    EXPECT_EQ(pRec->inc_reference(), 0) << "a released object takes no new reference";
    EXPECT_EQ(pRec->dec_reference(), -1) << "nor loses one it does not have";
    // Handed back while this thread still holds both locks, so the record has to stay usable until
    // the two unlocks below are done.
    pMgr->returnbackRefCount(pRec, "int");
    EXPECT_EQ(pRec->unLock(), 0) << "a handed-back record still unlocks";
    pRec->unLock();

    // Retrieved only to reach the record again, which raises its count to 2; hence two decrements
    // before it is handed back.
    ref_count* pOther = pMgr->retrieveRefCount(&nOther, "int");
    pOther->dec_reference();
    pOther->dec_reference();
    pMgr->returnbackRefCount(pOther, "int");
    EXPECT_EQ(pMgr->liveRecords(), nBefore);

    // A new object at a returned address gets a fresh count.
    ref_count* pAgain = pMgr->retrieveRefCount(&nObj, "int");
    // The fresh record starts at 1 from the retrieval. The old one had reached 0 and would have
    // refused the increment.
    EXPECT_EQ(pAgain->inc_reference(), 2);
    pAgain->dec_reference();
    pAgain->dec_reference();
    pMgr->returnbackRefCount(pAgain, "int");
    EXPECT_EQ(pMgr->liveRecords(), nBefore);
}

// Three functions share one record, so the live number rises by one only. The third is copied from
// the second and must survive it, and the first must still work when both are deleted.
TEST(RefCountTest, FunctionCopiesReleaseTheirHolderOnce) {
    size_t nBefore = RefCountManager::getInstance()->liveRecords();
    {
        function<int> objFirst(&answer);
        EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore + 1);
        auto* pSecond = new function<int>(objFirst);
        auto* pThird = new function<int>(*pSecond);
        EXPECT_EQ((*pThird)(), 42);
        delete pSecond;
        delete pThird;
        EXPECT_EQ(objFirst(), 42);
        EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore + 1);
    }
    EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore);
}

TEST(RefCountTest, CopiesAcrossThreadsKeepCountsExact) {
    size_t nBefore = RefCountManager::getInstance()->liveRecords();
    {
        // Lives in an inner block so that its own reference is gone before the final count.
        function<int> objShared(&answer);
        std::atomic<int> nSum{0};
        std::vector<std::thread> vec;
        for (int t = 0; t < 8; ++t)
            vec.emplace_back([&] {
                for (int i = 0; i < 500; ++i) {
                    // All 8 threads copy the same object at once, and each then copies its own
                    // copy, so increments and decrements of one record overlap. A lost update
                    // would free the holder early or leave its record behind.
                    function<int> objCopy(objShared);
                    function<int> objCopy2(objCopy);
                    nSum += objCopy2();
                }
            });
        for (auto& th : vec) th.join();
        EXPECT_EQ(nSum.load(), 8 * 500 * 42);
    }
    EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore);
}

TEST(RefCountTest, ManyShortLivedObjectsOnManyThreadsLeakNoRecord) {
    size_t nBefore = RefCountManager::getInstance()->liveRecords();
    std::vector<std::thread> vec;
    for (int t = 0; t < 8; ++t)
        vec.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                // Every pass has a holder of its own, so 4000 records in total are added and
                // removed while other threads do the same. This strains the manager's bookkeeping
                // instead of a single count.
                function<int> objOwn(&answer);
                function<int> objCopy(objOwn);
            }
        });
    for (auto& th : vec) th.join();
    EXPECT_EQ(RefCountManager::getInstance()->liveRecords(), nBefore);
}

}  // namespace
