// SPDX-License-Identifier: Apache-2.0
// WS-Security UsernameToken (OASIS Username Token Profile 1.1), as ONVIF
// clients send it: PasswordText, or PasswordDigest =
// Base64(SHA-1(nonce + created + password)) with the nonce's bytes and the
// created text as sent. A digest is good within a window around the
// camera's clock, and each nonce with its created once in that window.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <deque>
#include <string>
#include "auth/Users.h"

// The nonces of accepted tokens, each with its Created time, kept while
// that Created is accepted (until window seconds after it). Safe from any
// thread. Only tokens that verify are remembered, so filling it takes a
// user's password. It never holds more than p_nMax nonces, 16 bytes each
// (an 8-byte fingerprint and the Created second, in sorted runs), so the
// bound is in bytes too. When full, the user holding the most loses their
// oldest second of nonces, and that user's window shrinks to after it: an
// older Created is TooOld. A fresh token is refused only when one user
// sends more than the whole cache within one second, and one user's
// volume never shrinks another's window.
class AuthNonceCache {
public:
    explicit AuthNonceCache(int64_t p_nWindow = 300, size_t p_nMax = 32768);
    enum class Use { First, Replayed, TooOld };
    // p_nCreated and p_nNow in seconds since 1970 (UTC); p_strUser the
    // token's user, whose nonces are kept apart from everyone else's.
    Use use(const std::string& p_strUser, const std::string& p_strNonce, int64_t p_nCreated, int64_t p_nNow);
    int64_t window() const { return m_nWindow; }
    size_t size();
    size_t capacity() const { return m_nMax; }

private:
    struct Entry {
        int64_t nCreated;
        uint64_t nFingerprint;  // of the nonce: memory per entry does not grow with it
        bool operator<(const Entry& p_o) const {
            return nCreated != p_o.nCreated ? nCreated < p_o.nCreated : nFingerprint < p_o.nFingerprint;
        }
    };
    struct Bucket {
        std::deque<Entry> dqEntries;  // sorted: the oldest Created first
        int64_t nFloor = INT64_MIN;   // a Created at or before this is too old
    };
    void sweep(int64_t p_nNow);
    void evictFromHeaviest(Bucket& p_stAsker);
    int64_t m_nWindow;
    size_t m_nMax;
    std::mutex m_objLock;
    std::map<std::string, Bucket> m_mapUsers;
    size_t m_nSize = 0;
    int64_t m_nLastSweep = INT64_MIN;
};

enum class AuthTokenVerdict {
    Ok,
    Refused,    // no such user or a wrong password or digest
    Malformed,  // a nonce that is no base64, a created that is no xs:dateTime, an empty field
    Expired,    // created outside the window around the camera's clock
    Replayed,   // a nonce accepted before within the window
    Crowded,    // verified, but created before the nonces its user still has kept (the window shrank)
};
struct AuthTokenResult {
    AuthTokenVerdict eVerdict = AuthTokenVerdict::Refused;
    AuthLevel eLevel = AuthLevel::User;
    std::string strWhy;  // a short reason, for the log
};

// A PasswordText token.
AuthTokenResult authVerifyPasswordText(const AuthUsers& p_objUsers, const std::string& p_strName,
                                       const std::string& p_strPassword);
// A PasswordDigest token: p_strNonce and p_strDigest in base64 as sent,
// p_strCreated the wsu:Created text; p_nNow the camera's clock (UTC seconds).
AuthTokenResult authVerifyUsernameToken(const AuthUsers& p_objUsers, AuthNonceCache& p_objNonces,
                                        const std::string& p_strName, const std::string& p_strNonce,
                                        const std::string& p_strCreated, const std::string& p_strDigest,
                                        int64_t p_nNow);
// The PasswordDigest of a token (base64), as a client computes it.
std::string authUsernameTokenDigest(const std::string& p_strNonceBytes, const std::string& p_strCreated,
                                    const std::string& p_strPassword);
// An xs:dateTime with a zone ("2026-12-25T18:00:00Z", "...18:00:00.5+01:00")
// as UTC seconds. False for anything else, and for a time without a zone.
bool authParseDateTime(const std::string& p_strText, int64_t& p_nSeconds);
