// SPDX-License-Identifier: Apache-2.0
// WS-UsernameToken, HTTP Digest and the access policy.
#include "OnvifAuth.h"
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace onvifsoap {

// Relies on the numeric order of UserLevel, so each case names the lowest level that passes.
// Operator (2) passes Actuate, which needs 2, but fails WriteSystem, which needs 3. PreAuth passes
// even for Anonymous.
bool accessAllowed(UserLevel p_eLevel, Access p_eAccess) {
    switch (p_eAccess) {
    case Access::PreAuth: return true;
    case Access::ReadSystem:
    case Access::ReadMedia: return p_eLevel >= UserLevel::User;
    case Access::ReadSystemSensitive:
    case Access::Actuate: return p_eLevel >= UserLevel::Operator;
    case Access::ReadSystemSecret:
    case Access::WriteSystem:
    case Access::Unrecoverable: return p_eLevel >= UserLevel::Administrator;
    }
    // Reached only for a value outside the enumerators, which is denied. A new Access class
    // without a case would end here too.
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

// Searches by calling userLevelName for each level, so the two directions cannot drift apart. The
// match is exact in case: "operator" is not found, and p_eLevel then keeps its old value.
bool userLevelFromName(const std::string& p_strName, UserLevel& p_eLevel) {
    for (UserLevel e : {UserLevel::Administrator, UserLevel::Operator, UserLevel::User, UserLevel::Anonymous})
        if (p_strName == userLevelName(e)) {
            p_eLevel = e;
            return true;
        }
    return false;
}

Users::~Users() = default;

// Copies the entry out while the lock is held, so the caller's copy stays valid when another
// thread later removes or updates the user. p_stUser is untouched when the name is unknown.
bool MemoryUsers::find(const std::string& p_strName, UserEntry& p_stUser) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    for (const UserEntry& st : m_vecUsers)
        if (st.strName == p_strName) {
            p_stUser = st;
            return true;
        }
    return false;
}

// Returns a snapshot; later changes to the store do not show in it.
std::vector<UserEntry> MemoryUsers::list() {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    return m_vecUsers;
}

// The search for the name and the insertion share one lock. Otherwise two threads creating the
// same name could both find it free, and names would stop being unique, which find, remove and
// update count on when they stop at the first match.
bool MemoryUsers::create(const UserEntry& p_stUser, std::string& p_strWhy) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    for (const UserEntry& st : m_vecUsers)
        if (st.strName == p_stUser.strName) {
            p_strWhy = "user '" + p_stUser.strName + "' exists";
            return false;
        }
    m_vecUsers.push_back(p_stUser);
    return true;
}

bool MemoryUsers::remove(const std::string& p_strName, std::string& p_strWhy) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    auto it = std::find_if(m_vecUsers.begin(), m_vecUsers.end(),
                           [&](const UserEntry& st) { return st.strName == p_strName; });
    if (it == m_vecUsers.end()) {
        p_strWhy = "no user '" + p_strName + "'";
        return false;
    }
    m_vecUsers.erase(it);
    return true;
}

// Replaces the whole entry, password and level included. The name is the lookup key, so a user
// cannot be renamed this way, and a caller that wants to keep a field has to pass its present
// value.
bool MemoryUsers::update(const UserEntry& p_stUser, std::string& p_strWhy) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    for (UserEntry& st : m_vecUsers)
        if (st.strName == p_stUser.strName) {
            st = p_stUser;
            return true;
        }
    p_strWhy = "no user '" + p_stUser.strName + "'";
    return false;
}

namespace {

// Returns the raw digest bytes, not text: 20 for SHA-1, 16 for MD5. nLen cuts the buffer, which
// has room for the largest digest, down to that size.
std::string digestOf(const EVP_MD* p_pMd, const std::string& p_strBytes) {
    unsigned char aOut[EVP_MAX_MD_SIZE];
    unsigned int nLen = 0;
    EVP_Digest(p_strBytes.data(), p_strBytes.size(), aOut, &nLen, p_pMd, nullptr);
    return std::string(reinterpret_cast<char*>(aOut), nLen);
}

std::string hex(const std::string& p_strBytes) {
    static const char s_szHex[] = "0123456789abcdef";
    std::string strOut;
    // The bytes must be unsigned here: as a negative char, a value above 127 would shift to a
    // negative table index. 0xAF gives "a" (10) and then "f" (15).
    for (unsigned char c : p_strBytes) {
        strOut += s_szHex[c >> 4];
        strOut += s_szHex[c & 15];
    }
    return strOut;
}

// The parameters of a Digest Authorization header: name=value or
// name="quoted", separated by commas.
bool digestParams(const std::string& p_strHeader, std::map<std::string, std::string>& p_mapOut) {
    if (p_strHeader.size() > 4096 || p_strHeader.compare(0, 7, "Digest ") != 0) return false;
    size_t i = 7;
    const size_t n = p_strHeader.size();
    while (i < n) {
        while (i < n && (p_strHeader[i] == ' ' || p_strHeader[i] == ',')) ++i;
        if (i >= n) break;
        size_t nEq = p_strHeader.find('=', i);
        if (nEq == std::string::npos) return false;
        std::string strName = p_strHeader.substr(i, nEq - i);
        while (!strName.empty() && strName.back() == ' ') strName.pop_back();
        std::transform(strName.begin(), strName.end(), strName.begin(), ::tolower);
        i = nEq + 1;
        std::string strValue;
        // A quoted value runs to the closing quote, so a comma inside it does not end it. A
        // backslash is dropped and the character after it taken literally, which lets a value hold
        // a quote. A missing closing quote refuses the whole header.
        if (i < n && p_strHeader[i] == '"') {
            ++i;
            while (i < n && p_strHeader[i] != '"') {
                if (p_strHeader[i] == '\\' && i + 1 < n) ++i;
                strValue += p_strHeader[i++];
            }
            if (i >= n) return false;
            ++i;
        } else {
            // An unquoted value ends at the next comma or at the end of the header. For "qop=auth
            // , nc=00000001" this cuts out "auth " and the trailing space is then removed.
            size_t nEnd = p_strHeader.find(',', i);
            if (nEnd == std::string::npos) nEnd = n;
            strValue = p_strHeader.substr(i, nEnd - i);
            while (!strValue.empty() && strValue.back() == ' ') strValue.pop_back();
            i = nEnd;
        }
        if (p_mapOut.count(strName)) return false;  // a parameter given twice
        p_mapOut[strName] = strValue;
    }
    return true;
}

}  // namespace

std::string sha1(const std::string& p_strBytes) { return digestOf(EVP_sha1(), p_strBytes); }

std::string md5Hex(const std::string& p_strBytes) { return hex(digestOf(EVP_md5(), p_strBytes)); }

// Strips whitespace, then decodes in one call. The cleaned text must be a non-empty multiple of 4
// characters, at most 1024, so the result is never above 768 bytes. p_strBytes is written only on
// success.
bool base64Decode(const std::string& p_strText, std::string& p_strBytes) {
    std::string strClean;
    for (char c : p_strText)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') strClean += c;
    if (strClean.empty() || strClean.size() % 4 != 0 || strClean.size() > 1024) return false;
    std::string strOut(strClean.size() / 4 * 3, '\0');
    int nLen =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&strOut[0]),
                        reinterpret_cast<const unsigned char*>(strClean.data()), static_cast<int>(strClean.size()));
    if (nLen < 0) return false;
    // EVP_DecodeBlock counts padding as decoded zero bytes, so these must be cut off. "QUI=" gives
    // nLen 3 and nPad 1, leaving the two bytes "AB". Without the cut the nonce would carry extra
    // zeros and the token's digest would not match.
    size_t nPad = 0;
    if (strClean.back() == '=') ++nPad;
    if (strClean.size() > 1 && strClean[strClean.size() - 2] == '=') ++nPad;
    strOut.resize(static_cast<size_t>(nLen) - nPad);
    p_strBytes = strOut;
    return true;
}

std::string base64Encode(const std::string& p_strBytes) {
    // Every started group of 3 bytes gives 4 characters, and EVP_EncodeBlock also writes a
    // terminating NUL, hence the extra 1. A 20-byte SHA-1 needs 4 * 7 + 1 = 29, and the resize
    // below drops the NUL to leave 28.
    std::string strOut(4 * ((p_strBytes.size() + 2) / 3) + 1, '\0');
    int nLen =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&strOut[0]),
                        reinterpret_cast<const unsigned char*>(p_strBytes.data()), static_cast<int>(p_strBytes.size()));
    strOut.resize(static_cast<size_t>(nLen));
    return strOut;
}

bool parseDateTime(const std::string& p_strText, time_t& p_nTime) {
    int nY, nMo, nD, nH, nMi, nS;
    int nUsed = 0;
    // %n stores how many characters were read. Asking for 19, the length of "2026-12-25T18:00:00",
    // rejects shortened fields such as "2026-1-5T...", which sscanf alone would accept.
    if (p_strText.size() > 64 ||
        std::sscanf(p_strText.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &nY, &nMo, &nD, &nH, &nMi, &nS, &nUsed) != 6 ||
        nUsed != 19)
        return false;
    // Second 60 is let through for leap seconds; the sum at the end carries it into the next
    // minute.
    if (nY < 1970 || nY > 9999 || nMo < 1 || nMo > 12 || nD < 1 || nD > 31 || nH > 23 || nMi > 59 || nS > 60 ||
        nH < 0 || nMi < 0 || nS < 0)
        return false;
    const char* p = p_strText.c_str() + nUsed;
    // A fraction needs at least one digit and is then discarded, so the result is cut to whole
    // seconds.
    if (*p == '.') {
        ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    long nOffset = 0;
    if (*p == 'Z') {
        ++p;
    } else if (*p == '+' || *p == '-') {
        int nOh = 0, nOm = 0;
        // The length test requires the offset to be exactly the sign plus "hh:mm" and to end the
        // text.
        if (std::sscanf(p + 1, "%2d:%2d", &nOh, &nOm) != 2 || std::strlen(p) != 6 || nOh > 14 || nOm > 59) return false;
        // A zone ahead of UTC has a later local time, so the offset is subtracted at the end:
        // 18:00:00+02:00 gives 7200 and becomes 16:00:00Z.
        nOffset = (*p == '+' ? 1 : -1) * (nOh * 3600L + nOm * 60L);
        p += 6;
    } else {
        return false;  // a time without a zone is no instant
    }
    if (*p != '\0') return false;
    // Days from the civil date (proleptic Gregorian).
    int y = nY - (nMo <= 2);
    // Years are counted from March, so that a leap day falls at the end of the year; January and
    // February belong to the year before. y is at least 1969 here, so plain division needs no care
    // for negative values.
    long nEra = y / 400;
    long nYoe = y - nEra * 400;
    // Days since 1 March: that day gives 0, and 1 January gives (153 * 10 + 2) / 5 = 306.
    long nDoy = (153L * (nMo + (nMo > 2 ? -3 : 9)) + 2) / 5 + nD - 1;
    long nDoe = nYoe * 365 + nYoe / 4 - nYoe / 100 + nDoy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. Check with that
    // date: era 4, year 369 of the era and day 306 give 584388 + 135080 - 719468 = 0.
    long long nDays = nEra * 146097LL + nDoe - 719468;
    p_nTime = static_cast<time_t>(nDays * 86400LL + nH * 3600LL + nMi * 60LL + nS - nOffset);
    return true;
}

bool sameSecret(const std::string& p_strA, const std::string& p_strB) {
    // The length difference has to be recorded up front: the loop pads the shorter string with
    // zeros, so "a" and "a" followed by a zero byte would otherwise compare equal.
    unsigned char nDiff = p_strA.size() == p_strB.size() ? 0 : 1;
    const std::string& strLong = p_strA.size() >= p_strB.size() ? p_strA : p_strB;
    // Goes through the full longer length and gathers differences with OR instead of stopping at
    // the first, so the time taken does not tell how many leading bytes matched.
    for (size_t i = 0; i < strLong.size(); ++i) {
        unsigned char a = i < p_strA.size() ? static_cast<unsigned char>(p_strA[i]) : 0;
        unsigned char b = i < p_strB.size() ? static_cast<unsigned char>(p_strB[i]) : 0;
        nDiff |= a ^ b;
    }
    return nDiff == 0;
}

// Keeps a reference to p_objUsers, so the store has to outlive this object. The clock is passed
// in, and every time limit below is measured with it.
Authenticator::Authenticator(Users& p_objUsers, std::function<time_t()> p_fnNow, std::string p_strRealm)
    : m_objUsers(p_objUsers), m_fnNow(std::move(p_fnNow)), m_strRealm(std::move(p_strRealm)) {}

// Records a nonce under the lock and returns false if it cannot be taken as new. The set answers
// lookups and the deque gives the order of expiry; both hold the same keys and must be changed
// together.
bool Authenticator::rememberNonce(const std::string& p_strKey, time_t p_nNow) {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // Twice the window is needed because a token may be dated 300 seconds ahead: it then still
    // passes the Created test 600 seconds after its first use, and its nonce must be known until
    // then.
    while (!m_dqNonces.empty() && m_dqNonces.front().first < p_nNow - 2 * CREATED_WINDOW) {
        m_setNonces.erase(m_dqNonces.front().second);
        m_dqNonces.pop_front();
    }
    if (m_setNonces.count(p_strKey) || m_setNonces.size() >= NONCE_CACHE_MAX) return false;
    m_setNonces.insert(p_strKey);
    m_dqNonces.emplace_back(p_nNow, p_strKey);
    return true;
}

// Runs the checks on the token's form and time before looking up the user, and records the nonce
// last. p_stUser is filled only with Ok, p_strWhy only with Refused.
AuthResult Authenticator::checkToken(const UsernameToken& p_stToken, UserEntry& p_stUser, std::string& p_strWhy) {
    // One answer for every refusal, so a client learns nothing of which
    // part was wrong; p_strWhy is for the log.
    std::string strNonce;
    time_t nCreated = 0;
    if (p_stToken.strNonce.empty() || p_stToken.strCreated.empty()) {
        p_strWhy = "the token has no nonce or no Created";
        return AuthResult::Refused;
    }
    if (!base64Decode(p_stToken.strNonce, strNonce) || strNonce.size() < 8) {
        p_strWhy = "the nonce is not base64 of at least 8 bytes";
        return AuthResult::Refused;
    }
    if (!parseDateTime(p_stToken.strCreated, nCreated)) {
        p_strWhy = "Created is not a UTC dateTime";
        return AuthResult::Refused;
    }
    // Read once, so that the window test and the nonce's recorded arrival use the same instant.
    const time_t nNow = m_fnNow();
    if (nCreated > nNow + CREATED_WINDOW || nCreated < nNow - CREATED_WINDOW) {
        p_strWhy = "Created is too far from the camera's clock";
        return AuthResult::Refused;
    }
    UserEntry stUser;
    bool bKnown = m_objUsers.find(p_stToken.strUser, stUser);
    bool bMatch = false;
    if (bKnown) {
        // The digest is base64(SHA-1(nonce + Created + password)), with the nonce as decoded bytes
        // but Created as the text that was sent. Rebuilding Created from nCreated could change its
        // spelling and break the match.
        if (p_stToken.bDigest)
            bMatch = sameSecret(base64Encode(sha1(strNonce + p_stToken.strCreated + stUser.strPassword)),
                                p_stToken.strPassword);
        else
            bMatch = sameSecret(stUser.strPassword, p_stToken.strPassword);
    }
    if (!bMatch) {
        p_strWhy = "wrong user name or password";
        return AuthResult::Refused;
    }
    // Only a token that verifies uses up its nonce: a forged one must not
    // lock a genuine one out.
    if (!rememberNonce(p_stToken.strUser + '\n' + strNonce, nNow)) {
        p_strWhy = "the nonce was used before";
        return AuthResult::Refused;
    }
    p_stUser = stUser;
    return AuthResult::Ok;
}

// Issues a nonce and stores it, since checkDigest accepts only nonces found in m_mapIssued. The
// result is empty when no random bytes could be had, and a caller has to expect that.
std::string Authenticator::challenge() {
    unsigned char aRandom[16];
    if (RAND_bytes(aRandom, sizeof(aRandom)) != 1) return std::string();
    std::string strNonce = hex(std::string(reinterpret_cast<char*>(aRandom), sizeof(aRandom)));
    const time_t nNow = m_fnNow();
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        // Drops expired nonces first, so they do not count towards the size limit. The age runs
        // from the time of issue and is not renewed by use.
        for (auto it = m_mapIssued.begin(); it != m_mapIssued.end();)
            it = it->second.first < nNow - CREATED_WINDOW ? m_mapIssued.erase(it) : std::next(it);
        if (m_mapIssued.size() >= NONCE_CACHE_MAX) m_mapIssued.erase(m_mapIssued.begin());
        // The count starts at 0, and checkDigest demands a higher one, so the first request must
        // send at least 00000001.
        m_mapIssued[strNonce] = {nNow, 0};
    }
    return "Digest realm=\"" + m_strRealm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + strNonce + "\"";
}

// Verifies the response before it looks at the nonce's state, so a stale nonce is answered with
// NoCredentials only to a client that has proved the password. p_stUser is filled only with Ok.
AuthResult Authenticator::checkDigest(const std::string& p_strHeader, const std::string& p_strMethod,
                                      UserEntry& p_stUser, std::string& p_strWhy) {
    if (p_strHeader.empty()) return AuthResult::NoCredentials;
    std::map<std::string, std::string> mapParams;
    if (!digestParams(p_strHeader, mapParams)) {
        p_strWhy = "not a Digest Authorization header";
        return AuthResult::Refused;
    }
    // With all these names present, the operator[] lookups below read sent values and do not
    // insert empty ones.
    for (const char* sz : {"username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce"})
        if (!mapParams.count(sz)) {
            p_strWhy = std::string("the Digest header has no ") + sz;
            return AuthResult::Refused;
        }
    if (mapParams["realm"] != m_strRealm || mapParams["qop"] != "auth" ||
        (mapParams.count("algorithm") && mapParams["algorithm"] != "MD5")) {
        p_strWhy = "the Digest header's realm, qop or algorithm is not this server's";
        return AuthResult::Refused;
    }
    const std::string& strNc = mapParams["nc"];
    // Checked before std::stoull, which would throw on text that is not a number. Eight hex digits
    // also cannot overflow the 64-bit count.
    if (strNc.size() != 8 || strNc.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        p_strWhy = "the nonce count is not 8 hex digits";
        return AuthResult::Refused;
    }
    uint64_t nNc = std::stoull(strNc, nullptr, 16);
    UserEntry stUser;
    bool bKnown = m_objUsers.find(mapParams["username"], stUser);
    // Also computed for an unknown name, with the empty password of a fresh UserEntry. The bKnown
    // test below is therefore essential: without it a response built on an empty password would
    // pass for any name.
    std::string strHa1 = md5Hex(mapParams["username"] + ":" + m_strRealm + ":" + stUser.strPassword);
    std::string strHa2 = md5Hex(p_strMethod + ":" + mapParams["uri"]);
    std::string strExpected =
        md5Hex(strHa1 + ":" + mapParams["nonce"] + ":" + strNc + ":" + mapParams["cnonce"] + ":auth:" + strHa2);
    if (!bKnown || !sameSecret(strExpected, mapParams["response"])) {
        p_strWhy = "wrong user name or password";
        return AuthResult::Refused;
    }
    const time_t nNow = m_fnNow();
    // Held from the lookup to the update of the count, so two simultaneous requests with the same
    // nc cannot both be accepted.
    std::lock_guard<std::mutex> objGuard(m_objLock);
    auto it = m_mapIssued.find(mapParams["nonce"]);
    if (it == m_mapIssued.end() || it->second.first < nNow - CREATED_WINDOW) {
        p_strWhy = "the nonce is not one this server gave, or is stale";
        return AuthResult::NoCredentials;  // a new challenge answers it
    }
    // Counts must rise but may skip: after 0000000a (10), 00000009 and 0000000a are refused and
    // 0000000c is accepted.
    if (nNc <= it->second.second) {
        p_strWhy = "the nonce count did not grow: a replay";
        return AuthResult::Refused;
    }
    it->second.second = nNc;
    p_stUser = stUser;
    return AuthResult::Ok;
}

}  // namespace onvifsoap
