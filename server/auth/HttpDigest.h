// SPDX-License-Identifier: Apache-2.0
// HTTP Digest access authentication (RFC 7616), the server's side: the
// challenges of a 401 and the check of an Authorization header, with
// SHA-256 and, for older clients, MD5 (each also as "-sess"), qop "auth".
//
// Nonces carry their time and an HMAC under a key drawn at start, so a
// forged or foreign nonce is refused and an old one is answered "stale"
// (the client retries with a new one, without asking the user again). Each
// nonce's counts are kept while the nonce lives (the highest and the 64
// below it, as parallel requests of a browser may arrive out of order),
// so a request seen before is refused.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "auth/Users.h"

class AuthHttpDigest {
public:
    enum class Verdict {
        Ok,
        NoCredentials,  // no Authorization header, or not a Digest one
        Malformed,      // a Digest header that cannot be read or misses a field
        Refused,        // wrong name or password, another realm, a foreign or forged nonce
        Stale,          // a good answer to a nonce that expired: challenge again with stale=true
        Replayed,       // a nonce count used before
    };
    struct Result {
        Verdict eVerdict = Verdict::NoCredentials;
        std::string strUser;  // as the client gave it (also when refused, for the report)
        AuthLevel eLevel = AuthLevel::User;
        std::string strWhy;  // a short reason, for the log
    };

    // p_nNonceLife: seconds a nonce is good for; p_nMaxNonces: nonces whose
    // counts are kept at once (past that the counts of the oldest second's
    // nonces go, and a nonce of that second or before is answered stale: a
    // client asks again with a fresh one).
    // False from ready() when no random key could be drawn.
    explicit AuthHttpDigest(std::string p_strRealm, int64_t p_nNonceLife = 300, size_t p_nMaxNonces = 4096);
    bool ready() const { return !m_strKey.empty(); }
    const std::string& realm() const { return m_strRealm; }

    // The WWW-Authenticate values of a 401, SHA-256 first, then MD5 (a
    // client takes the first it knows). p_nNow in seconds of a steady clock.
    std::vector<std::string> challenges(int64_t p_nNow, bool p_bStale = false);
    // Checks an Authorization header of a request with method p_strMethod
    // and request target p_strTarget (path and query as sent).
    Result verify(const AuthUsers& p_objUsers, const std::string& p_strMethod, const std::string& p_strTarget,
                  const std::string& p_strAuthorization, int64_t p_nNow);

private:
    std::string newNonce(int64_t p_nNow);
    // False when the nonce is not one of ours; else its time.
    bool nonceTime(const std::string& p_strNonce, int64_t& p_nTime) const;

    std::string m_strRealm;
    int64_t m_nNonceLife;
    size_t m_nMaxNonces;
    std::string m_strKey;
    std::string m_strOpaque;
    struct NonceState {
        int64_t nIssued;
        uint64_t nCount;  // the highest nonce count seen
        uint64_t nSeen;   // bit i: count nCount - 1 - i was seen
    };
    std::mutex m_objLock;
    std::map<std::string, NonceState> m_mapNonces;
    int64_t m_nLastSweep = 0;
    int64_t m_nForgotten = INT64_MIN;  // nonces issued then or before had their counts dropped
};

// The "response" of RFC 7616 for qop "auth", as a client computes it:
// p_strAlgorithm "SHA-256", "MD5" or either with "-sess"; empty for another.
std::string authDigestResponse(const std::string& p_strAlgorithm, const std::string& p_strUser,
                               const std::string& p_strRealm, const std::string& p_strPassword,
                               const std::string& p_strMethod, const std::string& p_strUri,
                               const std::string& p_strNonce, const std::string& p_strNc,
                               const std::string& p_strCnonce);

// The fields of a Digest Authorization header ("Digest k=v, k=\"v\"..."),
// names in lower case, quoted strings unescaped. False when it is not a
// Digest header or cannot be read.
bool authParseDigestHeader(const std::string& p_strHeader, std::map<std::string, std::string>& p_mapFields);
