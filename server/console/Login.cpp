// SPDX-License-Identifier: Apache-2.0
// Logins to the console: HTTP Digest (RFC 7616) against the users file,
// failed logins counted per address, and the level each request needs.
#include <chrono>
#include <cstdio>
#include <regex>
#include "auth/Crypto.h"
#include "console/Internal.h"

namespace {

// Read from the steady clock, so setting the system's date neither expires a nonce early nor
// shortens a lockout. The zero point is unspecified: compare these values with one another, never
// with a date.
int64_t steadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Each challenge becomes its own WWW-Authenticate header, because set_header adds to the headers
// instead of replacing one. With p_bStale the client learns that only its nonce was too old, so it
// can answer again with the same password without asking the user. Needs the pDigest that
// setUpLogin makes.
void challenge(SensorServerImpl& p_objImpl, httplib::Response& p_objRes, bool p_bStale, const std::string& p_strWhy) {
    ctlReplyError(p_objRes, 401, p_strWhy);
    for (const std::string& strChallenge : p_objImpl.pDigest->challenges(steadySeconds(), p_bStale))
        p_objRes.set_header("WWW-Authenticate", strChallenge);
}

// One per thread: checkLogin fills it, and code that runs later on the same thread for the same
// request reads it without a lock.
thread_local CtlLogin t_stLogin;

// The changes the page offers, by path: each with the level it needs.
const char* const CHANGE_PATHS[] = {"/api/values",
                                    "/api/schemes/current",
                                    "/api/schemes/mode",
                                    "/api/discard",
                                    "/api/restore",
                                    "/api/sim",
                                    "/api/day",
                                    "/api/lens",
                                    "/api/flush",
                                    "/api/reset",
                                    "/api/schemes/0/import",
                                    "/api/schemes/0/copy"};

}  // namespace

// Another thread sees its own login here, not this request's. The next checkLogin on this thread
// overwrites the object behind the reference, so copy it to keep it longer.
const CtlLogin& SensorServerImpl::currentLogin() { return t_stLogin; }

// Tests a login made earlier against the users file as it is now, and brings p_stLogin up to date
// when it still holds. A login that is not logged in has nothing to lose and passes.
bool SensorServerImpl::loginHolds(CtlLogin& p_stLogin) {
    if (!p_stLogin.bLoggedIn) return true;
    std::shared_ptr<const AuthUsers> pNow = pUsers->users();
    // The same snapshot as at login means the user's entry is unchanged, so the lookups below can
    // be skipped.
    if (pNow == p_stLogin.pUsers) return true;
    const AuthUser* pThen = p_stLogin.pUsers ? p_stLogin.pUsers->find(p_stLogin.strUser) : nullptr;
    const AuthUser* pUser = pNow->find(p_stLogin.strUser);
    // The password is compared between the old snapshot and the new one: removing the user or
    // changing the password ends the login.
    if (!pThen || !pUser || !authSameSecret(pThen->strPassword, pUser->strPassword)) return false;
    // The next call can then take the short way above. The level follows the file too: an
    // administrator made an operator stays logged in, with the lower level.
    p_stLogin.pUsers = pNow;
    p_stLogin.eLevel = pUser->eLevel;
    return true;
}

void SensorServerImpl::loginRoutes() {
    objHttp.Get("/api/login", [this](const httplib::Request&, httplib::Response& p_objRes) {
        const CtlLogin& stLogin = currentLogin();
        json objNeeds = json::object();
        // Asks the same function that checkLogin enforces, so the page's idea of what is allowed
        // cannot drift from the server's.
        for (const char* szPath : CHANGE_PATHS) objNeeds[szPath] = authLevelName(ctlServeLevelFor("POST", szPath));
        json objOut = {{"login", stLogin.bLoggedIn},
                       {"user", stLogin.bLoggedIn ? json(stLogin.strUser) : json(nullptr)},
                       {"level", authLevelName(stLogin.eLevel)},
                       {"needs", objNeeds}};
        // A user name that is not valid UTF-8 would make a plain dump throw; replace puts a
        // substitute character in its place.
        p_objRes.set_content(objOut.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
    });
}

// POST /api/schemes/current needs an operator and POST /api/schemes/3/import an administrator.
// POST /api/schemes/3/copy matches neither pattern and so falls through to administrator.
AuthLevel ctlServeLevelFor(const std::string& p_strMethod, const std::string& p_strPath) {
    if (p_strMethod == "GET" || p_strMethod == "HEAD") return AuthLevel::User;
    static const std::regex s_objAdmin(R"(/api/(flush|reset|users(/.*)?|schemes/\d+/import))");
    static const std::regex s_objOperator(
        R"(/api/(values|discard|restore|schemes/current|schemes/mode|sim|day|lens(/.*)?|zoom(/.*)?|focus(/.*)?))");
    if (p_strPath == "/api/validate") return AuthLevel::User;  // nothing is sent
    if (std::regex_match(p_strPath, s_objAdmin)) return AuthLevel::Administrator;
    if (std::regex_match(p_strPath, s_objOperator)) return AuthLevel::Operator;
    // What is not listed changes something nobody listed: administrators only.
    return AuthLevel::Administrator;
}

// Must succeed before checkLogin is used, which relies on bLogin, pUsers, pDigest and pGuard.
// Without logins it returns before making the last three.
bool SensorServerImpl::setUpLogin(std::string& p_strError) {
    bLogin = !ctlServeIsLoopback(stOptions.strListen) || stOptions.bLoginOnLoopback;
    if (!bLogin) return true;
    if (stOptions.strUsersFile.empty()) {
        p_strError = "logins need a users file";
        return false;
    }
    pUsers.reset(new AuthUserStore(stOptions.strUsersFile));
    std::string strError;
    std::shared_ptr<const AuthUsers> pNow = pUsers->users(&strError);
    if (!strError.empty()) {
        p_strError = strError;
        return false;
    }
    // Without one, everything ctlServeLevelFor keeps for administrators would be out of
    // everybody's reach.
    if (!pNow->hasAdministrator()) {
        p_strError = "no administrator in " + stOptions.strUsersFile +
                     ": add one first (sensorctl users add NAME administrator), so that only users reach the console";
        return false;
    }
    pDigest.reset(new AuthHttpDigest(stOptions.strRealm));
    if (!pDigest->ready()) {
        p_strError = "no random source for login nonces";
        return false;
    }
    pGuard.reset(new AuthLoginGuard(stOptions.nLoginFails, stOptions.nLoginWindow, stOptions.nLoginLockout));
    return true;
}

// On false p_objRes already holds the full answer and the request must stop there. The lockout is
// looked at before any password, so even the right one is refused while an address waits.
bool SensorServerImpl::checkLogin(const httplib::Request& p_objReq, httplib::Response& p_objRes) {
    // Server threads are used again, so the login of an earlier request must go before any of the
    // returns below.
    t_stLogin = CtlLogin();
    if (!bLogin) return true;
    const std::string& strClient = p_objReq.remote_addr;
    const int64_t nNow = steadySeconds();
    int64_t nWait = pGuard->waitFor(strClient, nNow);
    if (nWait > 0) {
        ctlReplyError(p_objRes, 429,
                      "too many failed logins from this address; try again in " + std::to_string(nWait) + " s");
        p_objRes.set_header("Retry-After", std::to_string(nWait));
        return false;
    }
    // Only one value is read further down; with two it would be unclear which login was meant.
    if (p_objReq.get_header_value_count("Authorization") > 1) {
        ctlReplyError(p_objRes, 400, "more than one Authorization header");
        return false;
    }
    std::string strError;
    std::shared_ptr<const AuthUsers> pNow = pUsers->users(&strError);
    if (!strError.empty()) std::fprintf(stderr, "sensorctl: users file: %s; nobody can log in\n", strError.c_str());
    if (!pUsers->problem().empty()) {
        // The file's fault, not the client's: no failure is counted, so
        // nobody stays locked out once it is mended.
        ctlReplyError(p_objRes, 503, "the users file cannot be read: nobody can log in until it is mended");
        p_objRes.set_header("Retry-After", "5");
        return false;
    }
    // Digest answers cover the request target with its query, so target is passed here, while the
    // level check below uses the bare path. The snapshot given here is the one kept in the login,
    // which loginHolds later compares against.
    AuthHttpDigest::Result stResult =
        pDigest->verify(*pNow, p_objReq.method, p_objReq.target, p_objReq.get_header_value("Authorization"), nNow);
    using V = AuthHttpDigest::Verdict;
    switch (stResult.eVerdict) {
    // Neither this case nor a stale nonce counts as a failure: a client normally sends its first
    // request without credentials, and nonces run out in ordinary use.
    case V::NoCredentials: challenge(*this, p_objRes, false, "log in first"); return false;
    case V::Stale: challenge(*this, p_objRes, true, "the login nonce expired; log in again"); return false;
    case V::Ok: break;
    default: {
        // A replayed answer too: worth nothing without the password, but
        // someone is sending what they captured. A fresh nonce (stale)
        // lets a real client go on.
        const bool bReplayed = stResult.eVerdict == V::Replayed;
        unsigned nFails = pGuard->failed(strClient, nNow);
        std::fprintf(stderr, "sensorctl: failed login as \"%s\" from %s: %s (%u in %d s)\n",
                     authLogText(stResult.strUser).c_str(), authLogText(strClient).c_str(),
                     (bReplayed ? "a replayed answer (" + stResult.strWhy + ")" : stResult.strWhy).c_str(), nFails,
                     stOptions.nLoginWindow);
        if (nFails >= stOptions.nLoginFails)
            std::fprintf(stderr, "sensorctl: %s waits %d s before its next login\n", authLogText(strClient).c_str(),
                         stOptions.nLoginLockout);
        std::fflush(stderr);
        challenge(*this, p_objRes, bReplayed, bReplayed ? "this login answer was used before" : "login failed");
        return false;
    }
    }
    // A good login leaves the address's failures counting: a user with an
    // account of their own must not reset the count between guesses at
    // another's password.
    const AuthLevel eNeeded = ctlServeLevelFor(p_objReq.method, p_objReq.path);
    // Relies on the levels being ordered from User up to Administrator. The answer is 403 and not
    // 401, since the password was right and logging in again would not help.
    if (stResult.eLevel < eNeeded) {
        ctlReplyError(p_objRes, 403,
                      "user \"" + stResult.strUser + "\" (" + authLevelName(stResult.eLevel) +
                          ") may not do this: it needs the " + authLevelName(eNeeded) + " level");
        return false;
    }
    // Filled in last, so a request refused for its level leaves the thread's login empty.
    t_stLogin.bLoggedIn = true;
    t_stLogin.strUser = stResult.strUser;
    t_stLogin.eLevel = stResult.eLevel;
    t_stLogin.pUsers = pNow;
    return true;
}
