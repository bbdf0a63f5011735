// SPDX-License-Identifier: Apache-2.0
// sensorctl users: the camera's users in the work folder's users file
// (docs/web-console.md). Passwords are read from the terminal without echo,
// or as the first line of standard input; never from the command line,
// where every user of the machine could read them.
#include <termios.h>
#include <unistd.h>
#include <istream>
#include "auth/Users.h"
#include "cli/CommandFns.h"
#include "cli/Output.h"
#include "cli/UsersCommand.h"
#include "ops/Json.h"

namespace {

const char* const USAGE =
    "usage: users list | add NAME LEVEL | remove NAME | passwd NAME (LEVEL: administrator, "
    "operator or user)";

// One line of p_objIn, the echo off when it is the terminal.
bool readSecret(std::istream& p_objIn, bool p_bTerminal, const std::string& p_strPrompt, std::string& p_strOut) {
    termios stOld = {};
    bool bNoEcho = p_bTerminal && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &stOld) == 0;
    if (p_bTerminal) ctlLog("%s", p_strPrompt.c_str());
    if (bNoEcho) {
        termios stQuiet = stOld;
        stQuiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &stQuiet);
    }
    bool bRead = static_cast<bool>(std::getline(p_objIn, p_strOut));
    if (bNoEcho) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &stOld);
        ctlLog("\n");
    }
    if (!p_strOut.empty() && p_strOut.back() == '\r') p_strOut.pop_back();
    return bRead;
}

// A new password: asked twice on a terminal.
bool newPassword(std::istream& p_objIn, bool p_bTerminal, const std::string& p_strName, std::string& p_strPassword,
                 std::string& p_strError) {
    if (!readSecret(p_objIn, p_bTerminal, "password for " + p_strName + ": ", p_strPassword)) {
        p_strError = "users: no password given (type it, or give it as the first line of standard input)";
        return false;
    }
    if (!authValidPassword(p_strPassword, p_strError)) {
        p_strError = "users: " + p_strError;
        return false;
    }
    if (p_bTerminal) {
        std::string strAgain;
        if (!readSecret(p_objIn, p_bTerminal, "the same again: ", strAgain) || strAgain != p_strPassword) {
            p_strError = "users: the two passwords differ; nothing changed";
            return false;
        }
    }
    return true;
}

}  // namespace

int ctlRunUsers(const std::string& p_strRoot, const std::vector<std::string>& p_vecArgs, bool p_bJson,
                std::istream& p_objIn, bool p_bTerminal, std::string& p_strError) {
    const std::string strPath = authUsersPath(p_strRoot);
    const std::string strVerb = p_vecArgs.empty() ? "list" : p_vecArgs[0];
    const size_t nArgs = p_vecArgs.size();
    if (strVerb == "list" && nArgs <= 1) {
        AuthUsers objUsers;
        if (!objUsers.load(strPath, p_strError)) return CTL_FAILED;
        nlohmann::json objList = nlohmann::json::array();
        std::string strText;
        for (const AuthUser& stUser : objUsers.users()) {
            objList.push_back({{"name", stUser.strName}, {"level", authLevelName(stUser.eLevel)}});
            strText += stUser.strName + " " + authLevelName(stUser.eLevel) + "\n";
        }
        if (p_bJson) {
            ctlWrite(ctlJsonText({{"schema", CTL_JSON_SCHEMA}, {"users", objList}, {"file", strPath}}));
        } else {
            ctlWrite(strText.empty() ? "no users (" + strPath + ")\n" : strText);
        }
        return CTL_OK;
    }
    const bool bAdd = strVerb == "add" && nArgs == 3;
    const bool bRemove = strVerb == "remove" && nArgs == 2;
    const bool bPasswd = strVerb == "passwd" && nArgs == 2;
    if (!bAdd && !bRemove && !bPasswd) {
        p_strError = USAGE;
        return CTL_USAGE;
    }
    const std::string& strName = p_vecArgs[1];
    AuthUser stUser;
    stUser.strName = strName;
    if (!authValidName(strName, p_strError)) {
        p_strError = "users: " + p_strError;
        return CTL_USAGE;
    }
    if (bAdd && !authParseLevel(p_vecArgs[2], stUser.eLevel)) {
        p_strError = "users: no level '" + p_vecArgs[2] + "' (administrator, operator or user)";
        return CTL_USAGE;
    }
    // The password is asked before the file is locked, and only for a user
    // that can take it.
    if (!bRemove) {
        AuthUsers objNow;
        if (!objNow.load(strPath, p_strError)) return CTL_FAILED;
        if (bAdd && objNow.find(strName)) {
            p_strError = "users: user \"" + strName + "\" exists already";
            return CTL_FAILED;
        }
        if (bPasswd && !objNow.find(strName)) {
            p_strError = "users: no user \"" + strName + "\"";
            return CTL_FAILED;
        }
        if (!newPassword(p_objIn, p_bTerminal, strName, stUser.strPassword, p_strError)) return CTL_USAGE;
    }
    std::string strWhy;
    bool bDone = authUpdateUsers(
        strPath,
        [&](AuthUsers& p_objUsers, std::string& p_strWhy) {
            if (bAdd) return p_objUsers.add(stUser, p_strWhy);
            if (bRemove) return p_objUsers.remove(strName, p_strWhy);
            return p_objUsers.setPassword(strName, stUser.strPassword, p_strWhy);
        },
        strWhy);
    if (!bDone) {
        p_strError = "users: " + strWhy;
        return CTL_FAILED;
    }
    if (bAdd) ctlPrintf("user %s added (%s)\n", strName.c_str(), authLevelName(stUser.eLevel));
    if (bRemove) ctlPrintf("user %s removed\n", strName.c_str());
    if (bPasswd) ctlPrintf("password of %s changed\n", strName.c_str());
    return CTL_OK;
}
