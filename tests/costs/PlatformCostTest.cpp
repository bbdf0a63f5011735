// SPDX-License-Identifier: Apache-2.0
// What a report costs on the POSIX platform as a camera runs it (no hooks,
// the real paths at root "/", or a root set once before use): every report
// tests the debug switch file, and with the file present reads it. That is
// an existence test, an open, one read and a close, and no heap call.
#include <unistd.h>
#include <string>
#include "AllocCounter.h"
#include "CostFixture.h"
#include "PosixHooks.h"
#include "PosixPlatform.h"
#include "SensorDebug.h"
#include "SyscallCounter.h"

namespace {

// The services as they are: the simulator's hooks are taken out for the
// guard's life (only this thread runs services meanwhile) and the root is
// the one given.
class PlainPosix {
public:
    explicit PlainPosix(const std::string& p_strRoot) : m_pHooks(posixplatform::hooks()) {
        posixplatform::setHooks(nullptr);
        posixplatform::setRoot(p_strRoot);
    }
    ~PlainPosix() {
        posixplatform::setRoot("/");
        posixplatform::setHooks(m_pHooks);
    }

private:
    const posixplatform::Hooks* m_pHooks;
};

void oneReport() { SNS_DBG("a trace nobody sees at level %d\n", 1); }

}  // namespace

TEST_F(CostTest, AReportOnThePosixPlatformAllocatesNothing) {
    struct Case {
        const char* szName;
        bool bRootSet;  // else "/": the switch file is the real one, absent on a build machine
        bool bPresent;
    } arrCases[] = {
        {"root /", false, false},
        {"root set, no switch file", true, false},
        {"root set, switch file present", true, true},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        if (c.bPresent)
            writeFile(SNS_DEBUG_SIGN, "2\n0\n");
        else
            removeFile(SNS_DEBUG_SIGN);
        PlainPosix objPlain(c.bRootSet ? path("/") : "/");
        if (!c.bRootSet && 0 == access(SNS_DEBUG_SIGN, F_OK)) continue;  // a camera's own tree: not ours to judge
        oneReport();  // the first call of a path may set up what later ones reuse
        AllocCount st = countAllocations([] {
            for (int i = 0; i < 10; ++i) oneReport();
        });
        EXPECT_EQ(st, AllocCount()) << st;
        // The file was read through the root.
        EXPECT_EQ(g_nDebugLevel, c.bPresent ? 2 : 1);
    }
    removeFile(SNS_DEBUG_SIGN);
}

// The kernel's count, not the library's: stdio's own stats and reads show
// here too.
TEST_F(CostTest, AReportWithTheSwitchFilePresentMakesFourSystemCalls) {
    struct Case {
        const char* szName;
        std::string strContent;  // "" : no switch file
        size_t nMaxCalls;
        int nLevel;
    } arrCases[] = {
        {"no switch file: the existence test", "", 1, 1},
        {"present: access, open, read, close", "6\n0\n", 4, 6},
        {"present and long: still one bounded read", std::string(100000, '9').insert(0, "3 \n0\n"), 4, 3},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szName);
        if (c.strContent.empty())
            removeFile(SNS_DEBUG_SIGN);
        else
            writeFile(SNS_DEBUG_SIGN, c.strContent);
        PlainPosix objPlain(path("/"));
        SyscallTrace stTrace = traceSyscalls([&] {
            oneReport();
            // Seen by the parent as the child's exit status.
            if (g_nDebugLevel != c.nLevel) _exit(1);
        });
        if (!stTrace.bTraced) GTEST_SKIP() << "system calls cannot be traced here";
        EXPECT_LE(stTrace.vecNr.size(), c.nMaxCalls) << stTrace.names();
        EXPECT_GE(stTrace.vecNr.size(), c.nMaxCalls) << "the file was not read: " << stTrace.names();
    }
    removeFile(SNS_DEBUG_SIGN);
}
