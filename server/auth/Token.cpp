// SPDX-License-Identifier: Apache-2.0
#include "auth/Token.h"
#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include "auth/Crypto.h"

namespace {

// Checks a user's token, sent as a plain password or as a SHA-1 digest, and fills a result with a
// verdict, a level and a reason. The digest path decodes the fields, parses the created time,
// holds it to the window, compares the digest and only then asks the nonce cache whether the nonce
// is new, so a token that fails never takes a place there. The cache keeps one sorted run per
// user, all under one lock and one shared count. Its sweep uses the same window as the check, and
// eviction raises a user's floor to cover what it drops.
bool digits(const std::string& p_str, size_t p_nPos, size_t p_nCount, int& p_nValue) {
    // Text that is too short fails here, before any character is read. A caller may use the value
    // only after true: a later bad character leaves it half built.
    if (p_nPos + p_nCount > p_str.size()) return false;
    p_nValue = 0;
    for (size_t i = p_nPos; i < p_nPos + p_nCount; ++i) {
        if (p_str[i] < '0' || p_str[i] > '9') return false;
        p_nValue = p_nValue * 10 + (p_str[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t p_nYear, int p_nMonth, int p_nDay) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    p_nYear -= p_nMonth <= 2;
    // Division truncates toward zero, so a negative year is moved down first: for -1, (-1 - 399) /
    // 400 gives era -1 and year 399 of that era.
    const int64_t nEra = (p_nYear >= 0 ? p_nYear : p_nYear - 399) / 400;
    const int64_t nYoe = p_nYear - nEra * 400;
    // March counts as month 0 and February as 11. For January 1 the month is 10, (153 * 10 + 2) /
    // 5 is 306, and the day adds 0.
    const int64_t nDoy = (153 * (p_nMonth + (p_nMonth > 2 ? -3 : 9)) + 2) / 5 + p_nDay - 1;
    const int64_t nDoe = nYoe * 365 + nYoe / 4 - nYoe / 100 + nDoy;
    // An era of 400 years has 146097 days. 1970-01-01 is era 4, year 369, day 306 of it: 584388 +
    // 135080 - 719468 = 0.
    return nEra * 146097 + nDoe - 719468;
}

bool leapYear(int p_nYear) { return (p_nYear % 4 == 0 && p_nYear % 100 != 0) || p_nYear % 400 == 0; }

}  // namespace

bool authParseDateTime(const std::string& p_strText, int64_t& p_nSeconds) {
    int nYear, nMonth, nDay, nHour, nMinute, nSecond;
    const std::string& s = p_strText;
    // The size test must stay ahead of the index tests: with 20 characters or more, each fixed
    // position up to the seconds and the one after them exist.
    if (!digits(s, 0, 4, nYear) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, nMonth) || s[7] != '-' ||
        !digits(s, 8, 2, nDay) || s[10] != 'T' || !digits(s, 11, 2, nHour) || s[13] != ':' ||
        !digits(s, 14, 2, nMinute) || s[16] != ':' || !digits(s, 17, 2, nSecond))
        return false;
    static const int s_aDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table. February 29 passes in 2024 and fails in
    // 2026. Second 60, a leap second, is let through and counts as the first second of the next
    // minute.
    if (nMonth < 1 || nMonth > 12 || nDay < 1 ||
        nDay > s_aDays[nMonth - 1] + (nMonth == 2 && leapYear(nYear) ? 1 : 0) || nHour > 23 || nMinute > 59 ||
        nSecond > 60)
        return false;
    size_t nPos = 19;
    // A fraction needs at least one digit and is then dropped, so 18:00:00.5 counts as 18:00:00.
    if (nPos < s.size() && s[nPos] == '.') {
        size_t nStart = ++nPos;
        while (nPos < s.size() && s[nPos] >= '0' && s[nPos] <= '9') ++nPos;
        if (nPos == nStart) return false;
    }
    int64_t nOffset = 0;
    // Both zone forms must end exactly at the end of the text, so trailing characters are refused,
    // as is a time with no zone.
    if (nPos + 1 == s.size() && s[nPos] == 'Z') {
        nOffset = 0;
    } else if (nPos + 6 == s.size() && (s[nPos] == '+' || s[nPos] == '-') && s[nPos + 3] == ':') {
        int nOffHour, nOffMinute;
        if (!digits(s, nPos + 1, 2, nOffHour) || !digits(s, nPos + 4, 2, nOffMinute) || nOffHour > 14 ||
            nOffMinute > 59)
            return false;
        nOffset = (nOffHour * 60 + nOffMinute) * 60;
        if (s[nPos] == '-') nOffset = -nOffset;
    } else {
        return false;
    }
    // Local time is ahead of UTC for a positive offset, so the offset is subtracted:
    // 2026-12-25T18:00:00+01:00 is day 20812, and 1798156800 + 64800 - 3600 = 1798218000. The
    // output is written only on success.
    p_nSeconds = daysFromCivil(nYear, nMonth, nDay) * 86400 + nHour * 3600 + nMinute * 60 + nSecond - nOffset;
    return true;
}

// A maximum of 0 becomes 1, so the nonce being accepted has a place.
AuthNonceCache::AuthNonceCache(int64_t p_nWindow, size_t p_nMax)
    : m_nWindow(p_nWindow), m_nMax(p_nMax > 0 ? p_nMax : 1) {}

// Called with the lock held. It walks all users, but at most once for each value of the clock, so
// a burst of requests within one second pays for one walk. As each run is sorted by time, it can
// stop at the first entry still in the window.
void AuthNonceCache::sweep(int64_t p_nNow) {
    if (p_nNow == m_nLastSweep) return;
    m_nLastSweep = p_nNow;
    for (auto itUser = m_mapUsers.begin(); itUser != m_mapUsers.end();) {
        std::deque<Entry>& dqEntries = itUser->second.dqEntries;
        while (!dqEntries.empty() && dqEntries.front().nCreated < p_nNow - m_nWindow) {
            dqEntries.pop_front();
            --m_nSize;
        }
        // A floor still inside the window keeps refusing what it must.
        const bool bDone = dqEntries.empty() && itUser->second.nFloor < p_nNow - m_nWindow;
        itUser = bDone ? m_mapUsers.erase(itUser) : std::next(itUser);
    }
}

// Called with the lock held and the cache full. The caller's bucket is the starting candidate and
// only a strictly longer run replaces it.
void AuthNonceCache::evictFromHeaviest(Bucket& p_stAsker) {
    // On a tie the one asking pays.
    Bucket* pHeaviest = &p_stAsker;
    for (auto& objUser : m_mapUsers) {
        if (objUser.second.dqEntries.size() > pHeaviest->dqEntries.size()) pHeaviest = &objUser.second;
    }
    std::deque<Entry>& dqEntries = pHeaviest->dqEntries;
    if (dqEntries.empty()) return;
    // The whole oldest second goes: the floor is in seconds, and a nonce
    // of that second kept past it would be one no token can reach.
    const int64_t nSecond = dqEntries.front().nCreated;
    while (!dqEntries.empty() && dqEntries.front().nCreated == nSecond) {
        dqEntries.pop_front();
        --m_nSize;
    }
    // Entries left in the run are all newer than this floor, so the floor only rises and what was
    // dropped stays refused.
    pHeaviest->nFloor = nSecond;
}

AuthNonceCache::Use AuthNonceCache::use(const std::string& p_strUser, const std::string& p_strNonce, int64_t p_nCreated,
                                        int64_t p_nNow) {
    Entry stEntry;
    stEntry.nCreated = p_nCreated;
    const std::string strHash = authHash(AuthHash::Sha256, p_strNonce);
    // The first 8 bytes of the hash stand for the nonce. Two nonces with the same fingerprint
    // count as one only when user and created second also match. The hashing is done before the
    // lock is taken, so other threads do not wait for it.
    std::memcpy(&stEntry.nFingerprint, strHash.data(), sizeof stEntry.nFingerprint);
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // The sweep may erase buckets, so it has to run before a reference to one is taken.
    sweep(p_nNow);
    Bucket& stBucket = m_mapUsers[p_strUser];
    // This comes before the search because evicted entries can no longer be found: without it a
    // dropped nonce would pass as new.
    if (p_nCreated <= stBucket.nFloor) return Use::TooOld;
    // Created times arrive about in order: the place is near the end.
    auto it = std::lower_bound(stBucket.dqEntries.begin(), stBucket.dqEntries.end(), stEntry);
    if (it != stBucket.dqEntries.end() && !(stEntry < *it)) return Use::Replayed;
    // One eviction removes at least one entry, which makes room for the insert below.
    if (m_nSize >= m_nMax) {
        evictFromHeaviest(stBucket);
        // The bucket that lost entries may be this one. Its floor may now cover the new token, and
        // the old iterator may no longer be valid, so both are looked at again.
        if (p_nCreated <= stBucket.nFloor) return Use::TooOld;
        it = std::lower_bound(stBucket.dqEntries.begin(), stBucket.dqEntries.end(), stEntry);
    }
    stBucket.dqEntries.insert(it, stEntry);
    ++m_nSize;
    return Use::First;
}

// Takes the lock because the count changes with each use. Entries past the window are counted
// until the next sweep.
size_t AuthNonceCache::size() {
    std::lock_guard<std::mutex> objGuard(m_objLock);
    return m_nSize;
}

AuthTokenResult authVerifyPasswordText(const AuthUsers& p_objUsers, const std::string& p_strName,
                                       const std::string& p_strPassword) {
    AuthTokenResult stResult;
    // The level is set only on a match; otherwise the verdict keeps its default, Refused. The
    // second lookup only picks the reason for the log.
    if (authCheckPassword(p_objUsers, p_strName, p_strPassword, stResult.eLevel)) {
        stResult.eVerdict = AuthTokenVerdict::Ok;
    } else {
        stResult.strWhy = p_objUsers.find(p_strName) ? "wrong password" : "no such user";
    }
    return stResult;
}

std::string authUsernameTokenDigest(const std::string& p_strNonceBytes, const std::string& p_strCreated,
                                    const std::string& p_strPassword) {
    // The three parts are joined without separators, the nonce as raw bytes and not as its base64
    // text.
    return authBase64Encode(authHash(AuthHash::Sha1, p_strNonceBytes + p_strCreated + p_strPassword));
}

AuthTokenResult authVerifyUsernameToken(const AuthUsers& p_objUsers, AuthNonceCache& p_objNonces,
                                        const std::string& p_strName, const std::string& p_strNonce,
                                        const std::string& p_strCreated, const std::string& p_strDigest,
                                        int64_t p_nNow) {
    AuthTokenResult stResult;
    std::string strNonce, strDigest;
    int64_t nCreated = 0;
    // Set ahead for the three format checks below; each later outcome sets its own verdict.
    stResult.eVerdict = AuthTokenVerdict::Malformed;
    if (!authBase64Decode(p_strNonce, strNonce) || strNonce.empty()) {
        stResult.strWhy = "the nonce is not base64";
        return stResult;
    }
    // A SHA-1 hash has 20 bytes, so another length cannot be a digest.
    if (!authBase64Decode(p_strDigest, strDigest) || strDigest.size() != 20) {
        stResult.strWhy = "the digest is not a base64 SHA-1";
        return stResult;
    }
    if (!authParseDateTime(p_strCreated, nCreated)) {
        stResult.strWhy = "created is not a date and time with a zone";
        return stResult;
    }
    // Both ends are included: with a window of 300 and the clock at 1000, 700 to 1300 pass. The
    // sweep likewise keeps an entry of 700 and drops one of 699.
    if (nCreated > p_nNow + p_objNonces.window() || nCreated < p_nNow - p_objNonces.window()) {
        stResult.eVerdict = AuthTokenVerdict::Expired;
        stResult.strWhy = "created is too far from the camera's clock";
        return stResult;
    }
    const AuthUser* pUser = p_objUsers.find(p_strName);
    // An unknown user costs the same hashing as a known one.
    const std::string strExpected =
        authHash(AuthHash::Sha1, strNonce + p_strCreated + (pUser ? pUser->strPassword : std::string()));
    // The null test is needed besides the comparison, since the level is read through this pointer
    // at the end.
    if (!authSameSecret(strExpected, strDigest) || !pUser) {
        stResult.eVerdict = AuthTokenVerdict::Refused;
        stResult.strWhy = pUser ? "wrong password" : "no such user";
        return stResult;
    }
    // The nonce is recorded by this call, so it must stay the last check: a token refused after it
    // could not be sent again.
    switch (p_objNonces.use(p_strName, strNonce, nCreated, p_nNow)) {
    case AuthNonceCache::Use::Replayed:
        stResult.eVerdict = AuthTokenVerdict::Replayed;
        stResult.strWhy = "a nonce used before";
        return stResult;
    case AuthNonceCache::Use::TooOld:
        stResult.eVerdict = AuthTokenVerdict::Crowded;
        stResult.strWhy = "created is older than the nonces kept for this user";
        return stResult;
    case AuthNonceCache::Use::First: break;
    }
    stResult.eVerdict = AuthTokenVerdict::Ok;
    stResult.eLevel = pUser->eLevel;
    return stResult;
}
