// SPDX-License-Identifier: Apache-2.0
// Who sends an ONVIF request, on the camera's users and logins
// (server/auth): WS-UsernameToken (PasswordDigest and PasswordText, both
// with nonce and Created, a nonce never accepted twice) and HTTP Digest,
// failed logins held back per client address, and ONVIF's default access
// policy over the users' levels.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include "auth/Auth.h"

namespace onvifsoap {

// Ordered: a level holds every right of the levels below it.
enum class UserLevel { Anonymous = 0, User = 1, Operator = 2, Administrator = 3 };

// ONVIF's access classes of operations.
enum class Access {
    PreAuth,
    ReadSystem,
    ReadSystemSensitive,
    ReadSystemSecret,
    WriteSystem,
    Unrecoverable,
    ReadMedia,
    Actuate
};

// Whether ONVIF's default access policy grants p_eAccess to p_eLevel.
bool accessAllowed(UserLevel p_eLevel, Access p_eAccess);
const char* userLevelName(UserLevel p_eLevel);  // "Administrator", ..., "Anonymous"
UserLevel userLevelOf(AuthLevel p_eLevel);

// The users a service authenticates against and manages.
class Users {
public:
    virtual ~Users();
    // The users now (never null).
    virtual std::shared_ptr<const AuthUsers> users() = 0;
    // Changes them as one step; false with p_strWhy set leaves them as they were.
    virtual bool change(const std::function<bool(AuthUsers&, std::string&)>& p_fnChange, std::string& p_strWhy) = 0;
};

// The users file of a work folder (authUsersPath), as `sensorctl users`
// keeps it; read again when it changes.
class FileUsers : public Users {
public:
    explicit FileUsers(std::string p_strPath) : m_objStore(std::move(p_strPath)) {}
    std::shared_ptr<const AuthUsers> users() override;
    bool change(const std::function<bool(AuthUsers&, std::string&)>& p_fnChange, std::string& p_strWhy) override;

private:
    AuthUserStore m_objStore;
};

// Users held in memory: tests, and a camera that keeps its own store.
class MemoryUsers : public Users {
public:
    std::shared_ptr<const AuthUsers> users() override;
    bool change(const std::function<bool(AuthUsers&, std::string&)>& p_fnChange, std::string& p_strWhy) override;

private:
    std::mutex m_objLock;
    std::shared_ptr<const AuthUsers> m_pUsers = std::make_shared<AuthUsers>();
};

// A WS-UsernameToken as it came.
struct UsernameToken {
    std::string strUser;
    std::string strPassword;  // the digest (base64) or the text
    bool bDigest = true;
    std::string strNonce;    // base64
    std::string strCreated;  // xs:dateTime
};

// The user a request is from.
struct Caller {
    std::string strName;  // empty: nobody logged in
    UserLevel eLevel = UserLevel::Anonymous;
};

enum class AuthResult { Ok, Refused, Challenge, Stale, Wait };

class Authenticator {
public:
    // p_fnNow: the clock Created is checked against (seconds since 1970).
    Authenticator(Users& p_objUsers, std::function<time_t()> p_fnNow, std::string p_strRealm,
                  unsigned p_nLoginFails = 5);

    AuthResult checkToken(const UsernameToken& p_stToken, const std::string& p_strPeer, Caller& p_stCaller,
                          std::string& p_strWhy);
    AuthResult checkDigest(const std::string& p_strHeader, const std::string& p_strMethod,
                           const std::string& p_strTarget, const std::string& p_strPeer, Caller& p_stCaller,
                           std::string& p_strWhy);
    // WWW-Authenticate values for a 401.
    std::vector<std::string> challenges(bool p_bStale = false);
    // Seconds p_strPeer must wait after too many failed logins.
    int64_t waitFor(const std::string& p_strPeer);

private:
    void failed(const std::string& p_strPeer, const std::string& p_strUser, const std::string& p_strWhy);
    Users& m_objUsers;
    std::function<time_t()> m_fnNow;
    AuthNonceCache m_objNonces;
    AuthHttpDigest m_objDigest;
    AuthLoginGuard m_objGuard;
};

}  // namespace onvifsoap
