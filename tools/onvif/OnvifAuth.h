// SPDX-License-Identifier: Apache-2.0
// Who sends an ONVIF request: the users (a seam over the camera's users
// file), WS-UsernameToken (PasswordDigest and PasswordText, both with nonce
// and Created, a nonce never accepted twice) and HTTP Digest (RFC 7616,
// MD5, qop=auth), and ONVIF's default access policy.
#pragma once
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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
// "Administrator", "Operator", "User", "Anonymous".
const char* userLevelName(UserLevel p_eLevel);
bool userLevelFromName(const std::string& p_strName, UserLevel& p_eLevel);

struct UserEntry {
    std::string strName;
    std::string strPassword;  // the digests need it; never answered
    UserLevel eLevel = UserLevel::User;
};

// The users a service authenticates against (the camera's users file).
class Users {
public:
    virtual ~Users();
    virtual bool find(const std::string& p_strName, UserEntry& p_stUser) = 0;
    virtual std::vector<UserEntry> list() = 0;
    // False with the reason (a name taken, an unknown name, a store that
    // cannot be written).
    virtual bool create(const UserEntry& p_stUser, std::string& p_strWhy) = 0;
    virtual bool remove(const std::string& p_strName, std::string& p_strWhy) = 0;
    virtual bool update(const UserEntry& p_stUser, std::string& p_strWhy) = 0;
};

// Users held in memory: tests, and a camera that keeps its own store.
class MemoryUsers : public Users {
public:
    bool find(const std::string& p_strName, UserEntry& p_stUser) override;
    std::vector<UserEntry> list() override;
    bool create(const UserEntry& p_stUser, std::string& p_strWhy) override;
    bool remove(const std::string& p_strName, std::string& p_strWhy) override;
    bool update(const UserEntry& p_stUser, std::string& p_strWhy) override;

private:
    std::mutex m_objLock;
    std::vector<UserEntry> m_vecUsers;
};

// A WS-UsernameToken as it came.
struct UsernameToken {
    std::string strUser;
    std::string strPassword;  // the digest (base64) or the text
    bool bDigest = true;
    std::string strNonce;    // base64
    std::string strCreated;  // xs:dateTime
};

// Verdict of one request's credentials.
enum class AuthResult { Ok, NoCredentials, Refused };

class Authenticator {
public:
    // p_fnNow: the clock Created is checked against (seconds since 1970).
    Authenticator(Users& p_objUsers, std::function<time_t()> p_fnNow, std::string p_strRealm);

    // Created may be this far from the clock either way; a nonce is
    // remembered this long (twice the window: one seen at either end).
    static constexpr int CREATED_WINDOW = 300;
    // Nonces remembered at most; a full cache refuses new ones until some
    // age out, rather than forgetting one that could come again.
    static constexpr size_t NONCE_CACHE_MAX = 8192;

    AuthResult checkToken(const UsernameToken& p_stToken, UserEntry& p_stUser, std::string& p_strWhy);
    // An Authorization header's value.
    AuthResult checkDigest(const std::string& p_strHeader, const std::string& p_strMethod, UserEntry& p_stUser,
                           std::string& p_strWhy);
    // A WWW-Authenticate value with a fresh nonce.
    std::string challenge();

private:
    bool rememberNonce(const std::string& p_strKey, time_t p_nNow);
    Users& m_objUsers;
    std::function<time_t()> m_fnNow;
    std::string m_strRealm;
    std::mutex m_objLock;
    std::deque<std::pair<time_t, std::string>> m_dqNonces;  // in arrival order
    std::set<std::string> m_setNonces;
    // HTTP Digest nonces this server gave out: when, and the highest nc seen.
    std::map<std::string, std::pair<time_t, uint64_t>> m_mapIssued;
};

// ---- primitives (also for the tests) ----
bool base64Decode(const std::string& p_strText, std::string& p_strBytes);
std::string base64Encode(const std::string& p_strBytes);
std::string sha1(const std::string& p_strBytes);
std::string md5Hex(const std::string& p_strBytes);
// Seconds since 1970 of an xs:dateTime in UTC ("2026-12-25T18:00:00Z", with
// optional fraction or a +hh:mm offset); false when it is not one.
bool parseDateTime(const std::string& p_strText, time_t& p_nTime);
// Compares without leaking where the first difference is.
bool sameSecret(const std::string& p_strA, const std::string& p_strB);

}  // namespace onvifsoap
