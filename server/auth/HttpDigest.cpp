// SPDX-License-Identifier: Apache-2.0
#include "auth/HttpDigest.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include "auth/Crypto.h"

namespace {

// Issues HTTP Digest challenges and checks the answers to them. A nonce carries its own issue time
// and a MAC under the object's random key, so challenges() stores nothing; an entry in m_mapNonces
// appears once a nonce comes back with a right answer. verify() goes from the header's form to
// realm and nonce origin, then to the password, and last to the nonce's age and count. That order
// means Stale and Replayed are told only to a client that knew the password. The nonce map and its
// bookkeeping are used under m_objLock.
const size_t HEADER_MAX = 4096;

// bSession marks the "-sess" variants, whose first hash also takes in the nonce and the client's
// nonce.
struct Algorithm {
    const char* szName;
    AuthHash eHash;
    bool bSession;
};
// The names verify() accepts. challenges() offers just the two plain ones, but a client that
// answers with a "-sess" variant is understood.
const Algorithm ALGORITHMS[] = {
    {"SHA-256", AuthHash::Sha256, false},
    {"SHA-256-sess", AuthHash::Sha256, true},
    {"MD5", AuthHash::Md5, false},
    {"MD5-sess", AuthHash::Md5, true},
};

bool sameNoCase(const std::string& p_strA, const char* p_szB) {
    size_t i = 0;
    for (; i < p_strA.size() && p_szB[i]; ++i) {
        char a = p_strA[i], b = p_szB[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    // Both texts must end together, so "Digest" does not match "Digests".
    return i == p_strA.size() && !p_szB[i];
}

bool isTokenChar(char p_c) {
    if (p_c >= 'a' && p_c <= 'z') return true;
    if (p_c >= 'A' && p_c <= 'Z') return true;
    if (p_c >= '0' && p_c <= '9') return true;
    // The std::string holds the literal without its terminator, so a NUL byte in a header is not
    // taken as a token character.
    return std::string("!#$%&'*+-.^_`|~").find(p_c) != std::string::npos;
}

void skipBlanks(const std::string& p_str, size_t& p_nPos) {
    while (p_nPos < p_str.size() && (p_str[p_nPos] == ' ' || p_str[p_nPos] == '\t')) ++p_nPos;
}

// Zero padding keeps the width at 16 digits, on which the fixed nonce layout of newNonce() and
// nonceTime() depends.
std::string hex16(uint64_t p_nValue) {
    char aBuf[17];
    std::snprintf(aBuf, sizeof aBuf, "%016llx", static_cast<unsigned long long>(p_nValue));
    return aBuf;
}

const Algorithm* findAlgorithm(const std::string& p_strName) {
    for (const Algorithm& stAlg : ALGORITHMS) {
        if (sameNoCase(p_strName, stAlg.szName)) return &stAlg;
    }
    return nullptr;
}

// A quoted-string: quote and backslash escaped.
std::string quoted(const std::string& p_strText) {
    std::string strOut = "\"";
    for (char c : p_strText) {
        if (c == '"' || c == '\\') strOut += '\\';
        strOut += c;
    }
    return strOut + "\"";
}

}  // namespace

// Walks the header once with nPos, putting names in lower case and removing quotes and escapes
// from values. When it returns false the map may already hold the fields read so far.
bool authParseDigestHeader(const std::string& p_strHeader, std::map<std::string, std::string>& p_mapFields) {
    p_mapFields.clear();
    if (p_strHeader.size() > HEADER_MAX) return false;
    size_t nPos = 0;
    skipBlanks(p_strHeader, nPos);
    size_t nSchemeEnd = nPos;
    while (nSchemeEnd < p_strHeader.size() && isTokenChar(p_strHeader[nSchemeEnd])) ++nSchemeEnd;
    // The whole token must match, so a scheme that merely begins with "Digest" is refused.
    if (!sameNoCase(p_strHeader.substr(nPos, nSchemeEnd - nPos), "Digest")) return false;
    nPos = nSchemeEnd;
    bool bFirst = true;
    for (;;) {
        skipBlanks(p_strHeader, nPos);
        if (nPos >= p_strHeader.size()) break;
        if (!bFirst) {
            if (p_strHeader[nPos] != ',') return false;
            ++nPos;
            skipBlanks(p_strHeader, nPos);
            if (nPos >= p_strHeader.size()) break;  // a trailing comma
            // An empty list element: in "a=1,,b=2" the second comma is left in place and the next
            // round takes it as the separator.
            if (p_strHeader[nPos] == ',') continue;
        }
        bFirst = false;
        size_t nNameEnd = nPos;
        while (nNameEnd < p_strHeader.size() && isTokenChar(p_strHeader[nNameEnd])) ++nNameEnd;
        if (nNameEnd == nPos) return false;
        std::string strName = p_strHeader.substr(nPos, nNameEnd - nPos);
        for (char& c : strName) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        nPos = nNameEnd;
        skipBlanks(p_strHeader, nPos);
        if (nPos >= p_strHeader.size() || p_strHeader[nPos] != '=') return false;
        ++nPos;
        skipBlanks(p_strHeader, nPos);
        std::string strValue;
        if (nPos < p_strHeader.size() && p_strHeader[nPos] == '"') {
            ++nPos;
            bool bClosed = false;
            while (nPos < p_strHeader.size()) {
                char c = p_strHeader[nPos++];
                if (c == '"') {
                    bClosed = true;
                    break;
                }
                // The character after a backslash is taken as it is, so an escaped quote does not
                // end the value. A header that stops right after the backslash is refused.
                if (c == '\\') {
                    if (nPos >= p_strHeader.size()) return false;
                    c = p_strHeader[nPos++];
                }
                strValue += c;
            }
            if (!bClosed) return false;
        } else {
            // An unquoted value ends at the first character that is not a token character. A uri
            // must therefore be quoted, as its slash would leave an empty value here.
            size_t nEnd = nPos;
            while (nEnd < p_strHeader.size() && isTokenChar(p_strHeader[nEnd])) ++nEnd;
            if (nEnd == nPos) return false;
            strValue = p_strHeader.substr(nPos, nEnd - nPos);
            nPos = nEnd;
        }
        // A field given twice is ambiguous: which one did the client mean?
        if (!p_mapFields.emplace(strName, strValue).second) return false;
    }
    // The scheme alone, without a field, does not count as a Digest header.
    return !p_mapFields.empty();
}

// Builds the response in three hashes: user, realm and password; method and uri; then both joined
// with nonce, count and client nonce. The qop is fixed as "auth", which is why verify() refuses
// other values first. An unknown algorithm gives an empty text.
std::string authDigestResponse(const std::string& p_strAlgorithm, const std::string& p_strUser,
                               const std::string& p_strRealm, const std::string& p_strPassword,
                               const std::string& p_strMethod, const std::string& p_strUri,
                               const std::string& p_strNonce, const std::string& p_strNc,
                               const std::string& p_strCnonce) {
    const Algorithm* pAlg = findAlgorithm(p_strAlgorithm);
    if (!pAlg) return "";
    std::string strHa1 = authHashHex(pAlg->eHash, p_strUser + ":" + p_strRealm + ":" + p_strPassword);
    if (pAlg->bSession) strHa1 = authHashHex(pAlg->eHash, strHa1 + ":" + p_strNonce + ":" + p_strCnonce);
    const std::string strHa2 = authHashHex(pAlg->eHash, p_strMethod + ":" + p_strUri);
    return authHashHex(pAlg->eHash, strHa1 + ":" + p_strNonce + ":" + p_strNc + ":" + p_strCnonce + ":auth:" + strHa2);
}

AuthHttpDigest::AuthHttpDigest(std::string p_strRealm, int64_t p_nNonceLife, size_t p_nMaxNonces)
    : m_strRealm(std::move(p_strRealm)), m_nNonceLife(p_nNonceLife), m_nMaxNonces(p_nMaxNonces) {
    std::string strKey, strOpaque;
    // Key and opaque value are set together or not at all. Without a key nonceTime() refuses every
    // nonce, so no login succeeds.
    if (authRandomBytes(32, strKey) && authRandomBytes(16, strOpaque)) {
        m_strKey = strKey;
        m_strOpaque = authHex(strOpaque);
    }
}

// Layout of the 64 characters: 16 hex digits of time, 16 of salt, then the first 32 of the MAC
// over those two. Time 1000 begins as 00000000000003e8. The salt keeps nonces of the same second
// apart, so their counts are tracked separately.
std::string AuthHttpDigest::newNonce(int64_t p_nNow) {
    std::string strSalt;
    if (!authRandomBytes(8, strSalt)) return "";
    const std::string strBody = hex16(static_cast<uint64_t>(p_nNow)) + authHex(strSalt);
    return strBody + authHex(authHmacSha256(m_strKey, strBody)).substr(0, 32);
}

// Takes apart what newNonce() built; a change of layout must be made in both. p_nTime is written
// only on success.
bool AuthHttpDigest::nonceTime(const std::string& p_strNonce, int64_t& p_nTime) const {
    if (p_strNonce.size() != 64 || m_strKey.empty()) return false;
    const std::string strBody = p_strNonce.substr(0, 32);
    const std::string strMac = authHex(authHmacSha256(m_strKey, strBody)).substr(0, 32);
    if (!authSameSecret(strMac, p_strNonce.substr(32))) return false;
    // Read after the MAC matched, so these 16 characters are digits that hex16() wrote.
    p_nTime = static_cast<int64_t>(std::strtoull(strBody.substr(0, 16).c_str(), nullptr, 16));
    return true;
}

// Both challenges carry the same nonce, with SHA-256 first because the order states the server's
// preference. The list is empty when no random bytes could be had. The stale flag tells a client
// to retry with the new nonce without asking its user again.
std::vector<std::string> AuthHttpDigest::challenges(int64_t p_nNow, bool p_bStale) {
    std::vector<std::string> vecOut;
    const std::string strNonce = newNonce(p_nNow);
    if (strNonce.empty()) return vecOut;
    for (const char* szAlgorithm : {"SHA-256", "MD5"}) {
        vecOut.push_back("Digest realm=" + quoted(m_strRealm) + ", qop=\"auth\", algorithm=" + szAlgorithm +
                         ", nonce=\"" + strNonce + "\", opaque=\"" + m_strOpaque + "\", charset=UTF-8" +
                         (p_bStale ? ", stale=true" : ""));
    }
    return vecOut;
}

// eVerdict is set ahead for each group of checks, first Malformed and then Refused, so the early
// returns below add just a reason. Moving a check across one of those assignments changes the
// verdict it reports.
AuthHttpDigest::Result AuthHttpDigest::verify(const AuthUsers& p_objUsers, const std::string& p_strMethod,
                                              const std::string& p_strTarget, const std::string& p_strAuthorization,
                                              int64_t p_nNow) {
    Result stResult;
    std::map<std::string, std::string> mapFields;
    if (p_strAuthorization.empty()) return stResult;
    if (!authParseDigestHeader(p_strAuthorization, mapFields)) {
        size_t nPos = 0;
        skipBlanks(p_strAuthorization, nPos);
        // Tells a broken Digest header from another scheme. The character after the six letters
        // must not continue the token, or a longer scheme name would pass as Digest.
        bool bDigest = sameNoCase(p_strAuthorization.substr(nPos, 6), "Digest") &&
                       (p_strAuthorization.size() == nPos + 6 || !isTokenChar(p_strAuthorization[nPos + 6]));
        stResult.eVerdict = bDigest ? Verdict::Malformed : Verdict::NoCredentials;
        stResult.strWhy = bDigest ? "unreadable Digest header" : "not a Digest header";
        return stResult;
    }
    auto field = [&](const char* p_szName) -> const std::string* {
        auto it = mapFields.find(p_szName);
        return it == mapFields.end() ? nullptr : &it->second;
    };
    stResult.eVerdict = Verdict::Malformed;
    // With qop, nc and cnonce required, the older form of Digest without them is not accepted; the
    // replay check below depends on the count.
    for (const char* szNeeded : {"username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce"}) {
        if (!field(szNeeded)) {
            stResult.strWhy = std::string("no ") + szNeeded + " in the Digest header";
            return stResult;
        }
    }
    // This is the name the client claims. It is filled in before any proof and stays set in
    // refused results, so it means nothing without the verdict.
    stResult.strUser = *field("username");
    const std::string* pUserhash = field("userhash");
    if (pUserhash && !sameNoCase(*pUserhash, "false")) {
        stResult.strWhy = "hashed user names are not supported";
        return stResult;
    }
    const std::string* pAlgorithm = field("algorithm");
    // A header without an algorithm means MD5, the protocol's default.
    const Algorithm* pAlg = findAlgorithm(pAlgorithm ? *pAlgorithm : std::string("MD5"));
    if (!pAlg) {
        stResult.strWhy = "unknown algorithm";
        return stResult;
    }
    if (*field("qop") != "auth") {
        stResult.strWhy = "qop must be auth";
        return stResult;
    }
    const std::string& strNc = *field("nc");
    // Exactly eight hex digits, so the conversion below cannot overflow or stop early.
    if (strNc.size() != 8 || strNc.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        stResult.strWhy = "bad nonce count";
        return stResult;
    }
    const uint64_t nCount = std::strtoull(strNc.c_str(), nullptr, 16);
    // The request it answers: the same target as the request line, so an
    // answer cannot be moved to another path.
    if (*field("uri") != p_strTarget) {
        stResult.strWhy = "the Digest uri is not the request's";
        return stResult;
    }
    stResult.eVerdict = Verdict::Refused;
    if (*field("realm") != m_strRealm) {
        stResult.strWhy = "another realm";
        return stResult;
    }
    const std::string* pOpaque = field("opaque");
    // The client may leave opaque out, but one it sends has to be ours.
    if (pOpaque && *pOpaque != m_strOpaque) {
        stResult.strWhy = "a foreign opaque value";
        return stResult;
    }
    const std::string& strNonce = *field("nonce");
    int64_t nIssued = 0;
    // A time ahead of the clock is refused as well, which keeps the age computed below from being
    // negative.
    if (!nonceTime(strNonce, nIssued) || nIssued > p_nNow) {
        stResult.strWhy = "a nonce this server did not give";
        return stResult;
    }

    const AuthUser* pUser = p_objUsers.find(stResult.strUser);
    // An unknown user costs the same hashing as a known one.
    const std::string strExpected =
        authDigestResponse(pAlg->szName, stResult.strUser, m_strRealm, pUser ? pUser->strPassword : std::string(),
                           p_strMethod, *field("uri"), strNonce, strNc, *field("cnonce"));
    std::string strGiven = *field("response");
    // authDigestResponse() writes lower-case hex and the comparison is exact, so upper-case digits
    // are folded first.
    for (char& c : strGiven) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    // The test of pUser is needed besides the comparison: for an unknown name the expected value
    // is that of an empty password, which a client can compute too.
    if (!pUser || !authSameSecret(strExpected, strGiven)) {
        stResult.strWhy = pUser ? "wrong password" : "no such user";
        return stResult;
    }

    // A right answer: is its nonce still good, and its count new?
    if (p_nNow - nIssued >= m_nNonceLife) {
        // A nonce whose age equals m_nNonceLife has already expired. The sweep below uses the same
        // limit, so it drops entries that this test would refuse.
        stResult.eVerdict = Verdict::Stale;
        stResult.strWhy = "the nonce expired";
        return stResult;
    }
    // Held until the return, so that looking up a count and marking it are one step; otherwise two
    // requests with the same count could both pass.
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // Counts forgotten to make room: such a nonce is asked again, never
    // taken as new (its counts could be replayed).
    if (nIssued <= m_nForgotten) {
        stResult.eVerdict = Verdict::Stale;
        stResult.strWhy = "the nonce's counts were forgotten to make room";
        return stResult;
    }
    // The sweep walks the whole map, so it runs at most once for each new value of the clock.
    if (p_nNow != m_nLastSweep) {
        m_nLastSweep = p_nNow;
        for (auto it = m_mapNonces.begin(); it != m_mapNonces.end();) {
            it = p_nNow - it->second.nIssued >= m_nNonceLife ? m_mapNonces.erase(it) : std::next(it);
        }
    }
    auto it = m_mapNonces.find(strNonce);
    if (it == m_mapNonces.end()) {
        if (m_mapNonces.size() >= m_nMaxNonces) {
            // No room: the nonces of the oldest second of issue go, and
            // every nonce of that second or before is stale from now on,
            // rather than a fresh nonce refused to everybody.
            int64_t nOldest = nIssued;
            // With room for 2, entries issued at 100 and 105 and a new nonce of 103, the entry of
            // 100 goes, m_nForgotten becomes 100 and the new one is stored.
            for (const auto& stEntry : m_mapNonces) nOldest = std::min(nOldest, stEntry.second.nIssued);
            for (auto itOld = m_mapNonces.begin(); itOld != m_mapNonces.end();)
                itOld = itOld->second.nIssued <= nOldest ? m_mapNonces.erase(itOld) : std::next(itOld);
            m_nForgotten = std::max(m_nForgotten, nOldest);
            // True when the new nonce is itself of the oldest second: its client is sent for a
            // fresh one.
            if (nIssued <= m_nForgotten) {
                stResult.eVerdict = Verdict::Stale;
                stResult.strWhy = "too many nonces issued within a second";
                return stResult;
            }
        }
        it = m_mapNonces.emplace(strNonce, NonceState{nIssued, 0, 0}).first;
    }
    NonceState& stState = it->second;
    // The state is the highest count so far and 64 bits for the counts just below it, bit 0 being
    // the highest minus 1. Counts 5 and then 7 leave highest 7 with bit 1 set; a late 6 finds bit
    // 0 clear and passes, a second 5 finds bit 1 set and is a replay.
    if (nCount > stState.nCount) {
        const uint64_t nShift = nCount - stState.nCount;
        // The old highest count becomes a seen one below the new highest.
        stState.nSeen = nShift >= 64 ? 0 : (stState.nSeen << nShift);
        // A fresh entry has no earlier count to mark. At a shift of 64 the old highest lands on
        // bit 63, the last one; beyond that it leaves the window.
        if (stState.nCount > 0 && nShift <= 64) stState.nSeen |= 1ull << (nShift - 1);
        stState.nCount = nCount;
    } else {
        const uint64_t nBelow = stState.nCount - nCount;  // 0: the highest itself
        // Zero stands for the highest count itself and for counts more than 64 below it. Whether
        // those were used is no longer known, so they are treated as used.
        const uint64_t nBit = nBelow == 0 || nBelow > 64 ? 0 : 1ull << (nBelow - 1);
        if (nBit == 0 || (stState.nSeen & nBit)) {
            stResult.eVerdict = Verdict::Replayed;
            stResult.strWhy = "a nonce count used before";
            return stResult;
        }
        // Lets requests sent in parallel arrive out of order, each count once.
        stState.nSeen |= nBit;
    }
    stResult.eVerdict = Verdict::Ok;
    // pUser is not null here, as an unknown user has returned at the password check.
    stResult.eLevel = pUser->eLevel;
    stResult.strWhy.clear();
    return stResult;
}
