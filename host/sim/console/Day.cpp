// SPDX-License-Identifier: Apache-2.0
// The page's simulated day. The live controller's sensor thread owns the
// simulated clock and ISP of this process, so the day runs in a child: the
// tool itself ("sensorctl simulate --json") over the same work folder, that
// is over the saved schemes, in the scheme mode the console has now.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include "sim/console/Extension.h"
#include "sim/Day.h"

extern char** environ;

namespace {

const size_t OUTPUT_MAX = 8 * 1024 * 1024;
const int CHILD_SECONDS = 20;

std::string selfProgram() {
    char szPath[PATH_MAX];
    ssize_t nLen = ::readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (nLen <= 0) return "";
    szPath[nLen] = '\0';
    return szPath;
}

// Runs the program with p_strInput on its standard input; its standard
// output into p_strOutput. False when it could not run, ran too long or
// did not end with status 0, or the server stops (p_nStopFd readable):
// a stop never waits for a child.
bool runChild(const std::vector<std::string>& p_vecArgs, const std::string& p_strInput, std::string& p_strOutput,
              std::string& p_strError, int p_nStopFd) {
    int aIn[2];
    int aOut[2];
    if (::pipe2(aIn, O_CLOEXEC) != 0) return false;
    if (::pipe2(aOut, O_CLOEXEC) != 0) {
        ::close(aIn[0]);
        ::close(aIn[1]);
        return false;
    }
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_adddup2(&stActions, aIn[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&stActions, aOut[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&stActions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> vecArgv;
    for (const std::string& strArg : p_vecArgs) vecArgv.push_back(const_cast<char*>(strArg.c_str()));
    vecArgv.push_back(nullptr);
    pid_t nPid = -1;
    int nErr = posix_spawn(&nPid, vecArgv[0], &stActions, nullptr, vecArgv.data(), environ);
    posix_spawn_file_actions_destroy(&stActions);
    ::close(aIn[0]);
    ::close(aOut[1]);
    if (nErr != 0) {
        ::close(aIn[1]);
        ::close(aOut[0]);
        p_strError = "cannot run " + p_vecArgs[0];
        return false;
    }
    // The profile is small: it fits the pipe, written before reading.
    ssize_t nWritten = ::write(aIn[1], p_strInput.data(), p_strInput.size());
    ::close(aIn[1]);
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(CHILD_SECONDS);
    bool bOk = nWritten == static_cast<ssize_t>(p_strInput.size());
    char aBuf[65536];
    while (bOk) {
        int nLeft = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count());
        pollfd aPoll[2] = {{aOut[0], POLLIN, 0}, {p_nStopFd, POLLIN, 0}};
        int nReady = nLeft <= 0 ? 0 : ::poll(aPoll, p_nStopFd >= 0 ? 2 : 1, nLeft);
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady <= 0) {
            p_strError = "the simulated day took too long";
            bOk = false;
            break;
        }
        if (p_nStopFd >= 0 && aPoll[1].revents) {
            p_strError = "the console is stopping";
            bOk = false;
            break;
        }
        ssize_t nRead = ::read(aOut[0], aBuf, sizeof(aBuf));
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead <= 0) break;
        p_strOutput.append(aBuf, static_cast<size_t>(nRead));
        if (p_strOutput.size() > OUTPUT_MAX) {
            p_strError = "the simulated day said too much";
            bOk = false;
        }
    }
    ::close(aOut[0]);
    if (!bOk) ::kill(nPid, SIGKILL);
    int nStatus = 0;
    while (::waitpid(nPid, &nStatus, 0) < 0 && errno == EINTR) {}
    if (bOk && !(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)) {
        p_strError = "the simulated day failed";
        bOk = false;
    }
    return bOk;
}

std::string textOf(const json& p_objBody, const char* p_szName, const char* p_szDefault) {
    if (!p_objBody.contains(p_szName)) return p_szDefault;
    if (!p_objBody.at(p_szName).is_string()) throw CtlApiError(400, std::string(p_szName) + " must be a text");
    return p_objBody.at(p_szName).get<std::string>();
}

}  // namespace

json CtlSimExtension::simulatedDay(SensorServerImpl& p_objImpl, const json& p_objBody) {
    // Checked here, so a bad request is a 4xx and not a failed child.
    CtlDaySpec stSpec;
    std::string strFrom = textOf(p_objBody, "from", "00:00");
    std::string strTo = textOf(p_objBody, "to", "24:00");
    std::string strStep = textOf(p_objBody, "step", "1m");
    if (!ctlParseDayTime(strFrom, false, stSpec.nFrom) || !ctlParseDayTime(strTo, true, stSpec.nTo) ||
        stSpec.nFrom >= stSpec.nTo)
        throw CtlApiError(422, "the day runs from HH:MM to a later HH:MM (24:00 at most)");
    if (!ctlParseDayStep(strStep, stSpec.nStep)) throw CtlApiError(422, "the step is like 30s, 1m or 1h");
    std::string strProfile;
    if (p_objBody.contains("profile")) {
        const json& objProfile = p_objBody.at("profile");
        if (objProfile.is_string()) {
            strProfile = objProfile.get<std::string>();
        } else if (objProfile.is_array()) {
            // Each point becomes a line of the text form, so both forms are
            // checked alike: "dusk" is refused, not taken for day.
            for (const json& objPoint : objProfile) {
                const json& objTime = objPoint.at("time");
                const json& objState = objPoint.at("state");
                if (!objTime.is_string() || !(objState.is_string() || objState.is_number_integer()))
                    throw CtlApiError(400,
                                      "a profile point is {\"time\": \"HH:MM\", \"state\": \"day\", \"night\" or N}");
                std::string strLine = objTime.get<std::string>() + " " +
                                      (objState.is_string() ? objState.get<std::string>() : objState.dump());
                if (strLine.find_first_of("\n\r#") != std::string::npos)
                    throw CtlApiError(422, "profile: a point holds a line break or '#'");
                strProfile += strLine + "\n";
            }
        } else {
            throw CtlApiError(400, "the profile is a list of {time, state} or lines 'HH:MM day|night'");
        }
        std::vector<CtlDnPoint> vecCheck;
        std::string strWhy;
        if (!ctlParseDnProfile(strProfile, vecCheck, strWhy)) throw CtlApiError(422, "profile: " + strWhy);
    } else {
        for (const CtlDnPoint& stPoint : ctlDefaultDnProfile())
            strProfile += ctlDayTime(stPoint.nSecond) + " " + std::to_string(stPoint.nState) + "\n";
    }
    json objState = p_objImpl.stateJson();
    std::string strTool = m_strTool.empty() ? selfProgram() : m_strTool;
    std::vector<std::string> vecArgs = {strTool,
                                        "--root",
                                        m_objSession.settings().strRoot,
                                        "--channel",
                                        std::to_string(p_objImpl.channel().stChannel.nCameraId),
                                        "-q",
                                        "simulate",
                                        "--json",
                                        "--from",
                                        strFrom,
                                        "--to",
                                        strTo,
                                        "--step",
                                        strStep,
                                        "--mode",
                                        std::to_string(objState["scheme_mode"].get<int>()),
                                        "--auto",
                                        objState["auto_switching"].get<bool>() ? "on" : "off",
                                        "--dn-profile",
                                        "-"};
    std::string strOutput;
    std::string strError;
    if (!runChild(vecArgs, strProfile, strOutput, strError, p_objImpl.objHttp.stopFd()))
        throw CtlApiError(500, strError);
    CtlDay stDay;
    json objDay = json::parse(strOutput, nullptr, false);
    if (objDay.is_discarded() || !ctlDayFromJson(objDay, stDay))
        throw CtlApiError(500, "the simulated day gave no usable answer");
    return {{"day", objDay}, {"svg", ctlDaySvg(stDay)}};
}
