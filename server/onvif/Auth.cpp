// SPDX-License-Identifier: Apache-2.0
// The access policy and the logins of the ONVIF service over server/auth.
#include "onvif/Auth.h"
#include <chrono>
#include <cstdio>

namespace onvifsoap {

// Decides who a request comes from and what that user may do. A login first asks the guard whether
// its address is held back, then checks the credentials against one snapshot of the users, and on
// success fills the Caller with a name and a level; accessAllowed weighs such a level against an
// access class. Both login forms share the one guard, so their failures add up per address. Two
// clocks are at work: the one passed in for Created, a steady one for the guard and HTTP Digest.
bool accessAllowed(UserLevel p_eLevel, Access p_eAccess) {
    switch (p_eAccess) {
    case Access::PreAuth: return true;
    case Access::ReadSystem:
    // The comparison leans on the enum's order: Operator (2) passes where User (1) or Operator (2)
    // is asked, but not Administrator (3).
    case Access::ReadMedia: return p_eLevel >= UserLevel::User;
    case Access::ReadSystemSensitive:
    case Access::Actuate: return p_eLevel >= UserLevel::Operator;
    case Access::ReadSystemSecret:
    case Access::WriteSystem:
    case Access::Unrecoverable: return p_eLevel >= UserLevel::Administrator;
    }
    // A value outside the enum matches no case and is denied.
    return false;
}

const char* userLevelName(UserLevel p_eLevel) {
    switch (p_eLevel) {
    case UserLevel::Administrator: return "Administrator";
    case UserLevel::Operator: return "Operator";
    case UserLevel::User: return "User";
    case UserLevel::Anonymous: return "Anonymous";
    }
    return "Anonymous";
}

UserLevel userLevelOf(AuthLevel p_eLevel) {
    switch (p_eLevel) {
    case AuthLevel::Administrator: return UserLevel::Administrator;
    case AuthLevel::Operator: return UserLevel::Operator;
    case AuthLevel::User: return UserLevel::User;
    }
    return UserLevel::Anonymous;
}

Users::~Users() = default;

// Keeps the never-null promise of Users: when the store has nothing to give, callers get an empty
// set.
std::shared_ptr<const AuthUsers> FileUsers::users() {
    std::shared_ptr<const AuthUsers> pUsers = m_objStore.users();
    return pUsers ? pUsers : std::make_shared<AuthUsers>();
}

bool FileUsers::change(const std::function<bool(AuthUsers&, std::string&)>& p_fnChange, std::string& p_strWhy) {
    return authUpdateUsers(m_objStore.path(), p_fnChange, p_strWhy);
}

// The lock covers only the copying of the pointer; a caller keeps its snapshot alive and unchanged
// while change() puts a new one in place.
std::shared_ptr<const AuthUsers> MemoryUsers::users() {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    return m_pUsers;
}

// Works on a copy and publishes it only when p_fnChange returns true, so a refusal or an exception
// halfway leaves the old users standing. The lock is held while p_fnChange runs: it must not call
// users() or change() on this object, as std::mutex is not recursive.
bool MemoryUsers::change(const std::function<bool(AuthUsers&, std::string&)>& p_fnChange, std::string& p_strWhy) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    auto pCopy = std::make_shared<AuthUsers>(*m_pUsers);
    if (!p_fnChange(*pCopy, p_strWhy)) return false;
    m_pUsers = pCopy;
    return true;
}

namespace {

// Unlike wall time this clock never goes backwards, so setting the system time neither shortens
// nor prolongs a wait.
int64_t steadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// p_objUsers is kept by reference and must outlive the Authenticator.
Authenticator::Authenticator(Users& p_objUsers, std::function<time_t()> p_fnNow, std::string p_strRealm,
                             unsigned p_nLoginFails)
    : m_objUsers(p_objUsers),
      m_fnNow(std::move(p_fnNow)),
      m_objDigest(std::move(p_strRealm)),
      m_objGuard(p_nLoginFails) {}

int64_t Authenticator::waitFor(const std::string& p_strPeer) { return m_objGuard.waitFor(p_strPeer, steadySeconds()); }

void Authenticator::failed(const std::string& p_strPeer, const std::string& p_strUser, const std::string& p_strWhy) {
    unsigned nFails = m_objGuard.failed(p_strPeer, steadySeconds());
    std::fprintf(stderr, "onvif: login of \"%s\" from %s refused: %s (%u in a row)\n", authLogText(p_strUser).c_str(),
                 authLogText(p_strPeer).c_str(), authLogText(p_strWhy).c_str(), nFails);
}

AuthResult Authenticator::checkToken(const UsernameToken& p_stToken, const std::string& p_strPeer, Caller& p_stCaller,
                                     std::string& p_strWhy) {
    // Asked before any password is looked at: while an address waits, even a right password is
    // turned away, and the attempt is not passed to failed().
    if (waitFor(p_strPeer) > 0) {
        p_strWhy = "too many failed logins: wait";
        return AuthResult::Wait;
    }
    // ONVIF asks both a nonce and a Created of every token, the text form
    // included: without them a token could be replayed at will.
    if (p_stToken.strNonce.empty() || p_stToken.strCreated.empty()) {
        p_strWhy = "the token has no nonce or no Created";
        failed(p_strPeer, p_stToken.strUser, p_strWhy);
        return AuthResult::Refused;
    }
    std::shared_ptr<const AuthUsers> pUsers = m_objUsers.users();
    AuthTokenResult stResult;
    if (p_stToken.bDigest) {
        stResult = authVerifyUsernameToken(*pUsers, m_objNonces, p_stToken.strUser, p_stToken.strNonce,
                                           p_stToken.strCreated, p_stToken.strPassword, m_fnNow());
    } else {
        // The text form's nonce and Created hold too: within the window,
        // once each.
        stResult = authVerifyPasswordText(*pUsers, p_stToken.strUser, p_stToken.strPassword);
        int64_t nCreated = 0;
        // The nonce is spent only after the password proved right, so wrong guesses in the text
        // form put nothing into the nonce cache.
        if (stResult.eVerdict == AuthTokenVerdict::Ok) {
            // Both edges of the window count as inside: with a window of 10 and nNow at 1000,
            // Created from 990 to 1010 passes, while 989 and 1011 are Expired.
            const int64_t nNow = m_fnNow();
            if (!authParseDateTime(p_stToken.strCreated, nCreated)) {
                stResult.eVerdict = AuthTokenVerdict::Malformed;
                stResult.strWhy = "Created is no xs:dateTime";
            } else if (nCreated > nNow + m_objNonces.window() || nCreated < nNow - m_objNonces.window()) {
                stResult.eVerdict = AuthTokenVerdict::Expired;
                stResult.strWhy = "Created is outside the window";
            } else {
                // The colon of the prefix is not in the base64 alphabet, so this key cannot equal
                // a plain base64 nonce.
                switch (m_objNonces.use(p_stToken.strUser, "text:" + p_stToken.strNonce, nCreated, nNow)) {
                case AuthNonceCache::Use::First: break;
                case AuthNonceCache::Use::Replayed:
                    stResult.eVerdict = AuthTokenVerdict::Replayed;
                    stResult.strWhy = "the nonce was used before";
                    break;
                case AuthNonceCache::Use::TooOld:
                    stResult.eVerdict = AuthTokenVerdict::Crowded;
                    stResult.strWhy = "Created is older than the nonces kept for this user";
                    break;
                }
            }
        }
    }
    if (stResult.eVerdict != AuthTokenVerdict::Ok) {
        p_strWhy = stResult.strWhy;
        // A right password in a crowded second is no guess: it does not
        // count towards holding the address back.
        if (stResult.eVerdict != AuthTokenVerdict::Crowded) failed(p_strPeer, p_stToken.strUser, p_strWhy);
        return AuthResult::Refused;
    }
    // A good login leaves the address's failures counting: an account of
    // one's own must not reset the count between guesses at another's.
    p_stCaller.strName = p_stToken.strUser;
    p_stCaller.eLevel = userLevelOf(stResult.eLevel);
    return AuthResult::Ok;
}

AuthResult Authenticator::checkDigest(const std::string& p_strHeader, const std::string& p_strMethod,
                                      const std::string& p_strTarget, const std::string& p_strPeer, Caller& p_stCaller,
                                      std::string& p_strWhy) {
    if (waitFor(p_strPeer) > 0) {
        p_strWhy = "too many failed logins: wait";
        return AuthResult::Wait;
    }
    std::shared_ptr<const AuthUsers> pUsers = m_objUsers.users();
    AuthHttpDigest::Result stResult =
        m_objDigest.verify(*pUsers, p_strMethod, p_strTarget, p_strHeader, steadySeconds());
    p_strWhy = stResult.strWhy;
    switch (stResult.eVerdict) {
    case AuthHttpDigest::Verdict::Ok:
        p_stCaller.strName = stResult.strUser;
        p_stCaller.eLevel = userLevelOf(stResult.eLevel);
        return AuthResult::Ok;
    // Missing credentials and a stale nonce are not guesses, so neither counts against the
    // address; the verdicts that fall to default do.
    case AuthHttpDigest::Verdict::NoCredentials: return AuthResult::Challenge;
    case AuthHttpDigest::Verdict::Stale: return AuthResult::Stale;
    default: failed(p_strPeer, stResult.strUser, p_strWhy); return AuthResult::Refused;
    }
}

std::vector<std::string> Authenticator::challenges(bool p_bStale) {
    return m_objDigest.challenges(steadySeconds(), p_bStale);
}

}  // namespace onvifsoap
