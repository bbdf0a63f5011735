// SPDX-License-Identifier: Apache-2.0
// The command table feeds each command's help, the man page, the completion
// and the exit statuses of the docs: they agree with it.
#include <fstream>
#include <iterator>
#include "ToolFixture.h"
#include "cli/Commands.h"
#include "cli/Completion.h"

namespace {

std::string fileText(const std::string& p_strPath) {
    std::ifstream objIn(p_strPath);
    return std::string((std::istreambuf_iterator<char>(objIn)), std::istreambuf_iterator<char>());
}

bool contains(const std::vector<std::string>& p_vec, const std::string& p_str) {
    return std::find(p_vec.begin(), p_vec.end(), p_str) != p_vec.end();
}

}  // namespace

TEST_F(ToolTest, EveryCommandHasOneHelpTheTwoWays) {
    for (const CtlCommand* p = ctlCommands(); p->szName; ++p) {
        SCOPED_TRACE(p->szName);
        ToolRun stAsked = run({p->szName, "--help"});
        ToolRun stHelp = run({"help", p->szName});
        ToolRun stShort = run({p->szName, "-h"});
        EXPECT_EQ(0, stAsked.nRc) << stAsked.strErr;
        EXPECT_EQ(0, stHelp.nRc) << stHelp.strErr;
        EXPECT_EQ(stHelp.strOut, stAsked.strOut);
        EXPECT_EQ(stHelp.strOut, stShort.strOut);
        EXPECT_EQ(0u, stHelp.strOut.rfind(std::string("usage: sensorctl ") + p->szName, 0)) << stHelp.strOut;
        EXPECT_TRUE(has(stHelp.strOut, "example:\n  sensorctl ")) << stHelp.strOut;
        EXPECT_TRUE(has(stHelp.strOut, "exit status: 0 success")) << stHelp.strOut;
        for (const std::string& strOption : ctlCommandOptions(*p)) EXPECT_TRUE(has(stHelp.strOut, "  " + strOption));
        // Help asks for no controller: nothing is seeded or started.
        EXPECT_TRUE(stHelp.strErr.empty()) << stHelp.strErr;
    }
    EXPECT_FALSE(exists("/mnt"));
    // In a chain, and before the command, too; an unknown one is bad usage.
    EXPECT_EQ(run({"help", "set"}).strOut, run({"get", "34", "+", "set", "--help"}).strOut);
    EXPECT_EQ(run({"help", "set"}).strOut, run({"--help", "set"}).strOut);
    ToolRun stUnknown = run({"help", "frob"});
    EXPECT_EQ(2, stUnknown.nRc);
    EXPECT_TRUE(has(stUnknown.strErr, "unknown command 'frob'")) << stUnknown.strErr;
}

TEST_F(ToolTest, TheManPageAndTheCompletionAgreeWithTheTable) {
    const std::string strPage = fileText(SENSORCTL_SOURCE_DIR "/sensorctl.1");
    ASSERT_FALSE(strPage.empty());
    for (const char* szSection : {"COMMANDS", "EXIT STATUS"}) {
        SCOPED_TRACE(szSection);
        std::string strWanted = ctlManSection(szSection);
        size_t nStart = strPage.find(".SH " + std::string(szSection) + "\n");
        ASSERT_NE(std::string::npos, nStart);
        size_t nEnd = strPage.find("\n.SH ", nStart + 1);
        EXPECT_EQ(strWanted, strPage.substr(nStart, nEnd + 1 - nStart))
            << "host/cli/sensorctl.1 is not what the command table gives: `sensorctl _man '" << szSection
            << "'` prints the section";
    }
    // The completion's words are the table's: commands, first words, options.
    std::vector<std::string> vecCommands = ctlCompletions({}, "", nullptr);
    const std::string strBash = fileText(SENSORCTL_SOURCE_DIR "/sensorctl.bash");
    for (const CtlCommand* p = ctlCommands(); p->szName; ++p) {
        SCOPED_TRACE(p->szName);
        EXPECT_TRUE(contains(vecCommands, p->szName));
        std::istringstream objWords(p->szWords);
        for (std::string str; objWords >> str;) EXPECT_TRUE(contains(ctlCompletions({p->szName}, "", nullptr), str));
        for (const std::string& str : ctlCommandOptions(*p))
            EXPECT_TRUE(contains(ctlCompletions({p->szName}, "-", nullptr), str)) << str;
    }
    std::vector<std::string> vecOptions = ctlCompletions({}, "-", nullptr);
    const std::string strOptions = strPage.substr(strPage.find(".SH OPTIONS"), strPage.find(".SH COMMANDS"));
    for (const CtlOption* p = ctlGlobalOptions(); p->szName; ++p) {
        SCOPED_TRACE(p->szName);
        EXPECT_TRUE(contains(vecOptions, p->szName));
        std::string strRoff = p->szName;
        for (size_t n = strRoff.find('-'); n != std::string::npos; n = strRoff.find('-', n + 2))
            strRoff.replace(n, 1, "\\-");
        EXPECT_TRUE(has(strOptions, strRoff));
        // The bash completion skips the value of each option that takes one.
        if (p->szValue) {
            EXPECT_TRUE(has(strBash, std::string(p->szName) + " ") || has(strBash, std::string(p->szName) + ")"));
        }
    }
    // The exit statuses as docs/host-tool.md's table lists them.
    const std::string strDoc = fileText(SENSORCTL_SOURCE_DIR "/../../docs/host-tool.md");
    for (const CtlExitStatus* p = ctlExitStatuses(); p->nStatus >= 0; ++p)
        EXPECT_TRUE(has(strDoc, "\n| " + std::to_string(p->nStatus) + " | ")) << p->nStatus;
}

// Each exit status from a case that gives it.
TEST_F(ToolTest, EachExitStatusFromItsCase) {
    ASSERT_EQ(0, run({"status"}).nRc);
    struct Case {
        std::vector<std::string> vecArgs;
        int nRc;
    };
    const Case arrCases[] = {
        {{"get", "brightness"}, CTL_OK},
        {{"range", "KEY_WB_MODE"}, CTL_FAILED},
        {{"get"}, CTL_USAGE},
        {{"set", "brightness=abc"}, CTL_REFUSED},
        {{"get", "brightnes"}, CTL_REFUSED},
        {{"set", "brightness=500"}, CTL_REFUSED},
    };
    for (const Case& c : arrCases) {
        ToolRun st = run(c.vecArgs);
        EXPECT_EQ(c.nRc, st.nRc) << c.vecArgs[0] << " " << (c.vecArgs.size() > 1 ? c.vecArgs[1] : "") << ": "
                                 << st.strErr;
    }
    removeFile(SNS_STORE_LOCK);
    std::filesystem::create_directories(path(SNS_STORE_LOCK));
    EXPECT_EQ(CTL_FOLDER, run({"set", "brightness=61"}).nRc);
    std::filesystem::remove(path(SNS_STORE_LOCK));
}
