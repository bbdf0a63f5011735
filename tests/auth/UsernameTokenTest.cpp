// SPDX-License-Identifier: Apache-2.0
// WS-Security UsernameToken: ONVIF's published example, then what a
// camera must refuse (wrong password, old or future created, a replayed
// nonce, malformed fields), and the nonce cache's bounds.
#include <gtest/gtest.h>
#include <ctime>
#include <string>
#include "auth/Crypto.h"
#include "auth/Token.h"

namespace {

// Checks tokens made of a user name, a nonce, a created time and a digest over nonce, time and
// password. A test builds a user list with one entry, then passes it to the verifier with a nonce
// cache and a chosen clock value, and compares the verdict. The cache carries state from one call
// to the next, so the order of calls within a test decides what counts as a replay. The plain
// password check, the cache and the time parser are also tested by themselves.
AuthUsers usersWith(const std::string& p_strName, AuthLevel p_eLevel, const std::string& p_strPassword) {
    AuthUsers objUsers;
    AuthUser stUser;
    stUser.strName = p_strName;
    stUser.eLevel = p_eLevel;
    stUser.strPassword = p_strPassword;
    std::string strError;
    EXPECT_TRUE(objUsers.add(stUser, strError)) << strError;
    return objUsers;
}

TEST(UsernameToken, DigestMatchesTheOnvifExample) {
    std::string strNonce;
    // The digest is taken over the decoded nonce, here 16 bytes, and not over its base64 text.
    ASSERT_TRUE(authBase64Decode("LKqI6G/AikKCQrN0zqZFlg==", strNonce));
    EXPECT_EQ("tuOSpGlFlIXsozq4HFNeeGeFLEI=",
              authUsernameTokenDigest(strNonce, "2010-09-16T07:50:45Z", "userpassword"));
}

TEST(UsernameToken, AcceptsAFreshRightDigestOnceAndRefusesTheRest) {
    const AuthUsers objUsers = usersWith("user", AuthLevel::Operator, "userpassword");
    // A created time may differ from the clock by up to 300 seconds either way, and the cache
    // holds up to 100 nonces.
    AuthNonceCache objNonces(300, 100);
    int64_t nCreated = 0;
    ASSERT_TRUE(authParseDateTime("2010-09-16T07:50:45Z", nCreated));
    const char* szNonce = "LKqI6G/AikKCQrN0zqZFlg==";
    const char* szDigest = "tuOSpGlFlIXsozq4HFNeeGeFLEI=";
    using V = AuthTokenVerdict;
    struct Case {
        const char* szWhat;
        const char* szName;
        const char* szNonce;
        const char* szCreated;
        const char* szDigest;
        int64_t nNow;
        V eVerdict;
    };
    // The order of the rows matters because they share one cache. The failing rows use the
    // example's nonce first, and "the example" must still be accepted after them; its repeat has
    // to come last to be a replay. The clock offsets sit on the edge of the window: 301 seconds
    // off is expired, while exactly 300 is still accepted.
    const Case aCases[] = {
        {"wrong user", "other", szNonce, "2010-09-16T07:50:45Z", szDigest, nCreated, V::Refused},
        {"future created", "user", szNonce, "2010-09-16T07:50:45Z", szDigest, nCreated - 301, V::Expired},
        {"old created", "user", szNonce, "2010-09-16T07:50:45Z", szDigest, nCreated + 301, V::Expired},
        {"created changed", "user", szNonce, "2010-09-16T07:50:46Z", szDigest, nCreated, V::Refused},
        {"created without zone", "user", szNonce, "2010-09-16T07:50:45", szDigest, nCreated, V::Malformed},
        {"nonce not base64", "user", "LKqI6G/AikKCQrN0zqZFlg=", "2010-09-16T07:50:45Z", szDigest, nCreated,
         V::Malformed},
        {"empty nonce", "user", "", "2010-09-16T07:50:45Z", szDigest, nCreated, V::Malformed},
        {"digest too short", "user", szNonce, "2010-09-16T07:50:45Z", "tuOSpGlFlIXsozq4", nCreated, V::Malformed},
        {"the example", "user", szNonce, "2010-09-16T07:50:45Z", szDigest, nCreated + 300, V::Ok},
        {"the example again", "user", szNonce, "2010-09-16T07:50:45Z", szDigest, nCreated + 10, V::Replayed},
    };
    for (const Case& stCase : aCases) {
        AuthTokenResult stResult = authVerifyUsernameToken(objUsers, objNonces, stCase.szName, stCase.szNonce,
                                                           stCase.szCreated, stCase.szDigest, stCase.nNow);
        EXPECT_EQ(stCase.eVerdict, stResult.eVerdict) << stCase.szWhat << ": " << stResult.strWhy;
        // The level is compared for the accepted token alone, as a refused one grants none.
        if (stResult.eVerdict == V::Ok) {
            EXPECT_EQ(AuthLevel::Operator, stResult.eLevel);
        }
    }
    // Refused and malformed tokens are not remembered: only the good one.
    EXPECT_EQ(1u, objNonces.size());
}

TEST(UsernameToken, PasswordText) {
    const AuthUsers objUsers = usersWith("admin", AuthLevel::Administrator, "pa ss");
    AuthTokenResult stResult = authVerifyPasswordText(objUsers, "admin", "pa ss");
    EXPECT_EQ(AuthTokenVerdict::Ok, stResult.eVerdict);
    EXPECT_EQ(AuthLevel::Administrator, stResult.eLevel);
    // Password and name are compared exactly: a trailing space or a capital letter is enough to be
    // refused.
    EXPECT_EQ(AuthTokenVerdict::Refused, authVerifyPasswordText(objUsers, "admin", "pa ss ").eVerdict);
    EXPECT_EQ(AuthTokenVerdict::Refused, authVerifyPasswordText(objUsers, "Admin", "pa ss").eVerdict);
}

TEST(UsernameToken, TheNonceCacheKeepsANonceWhileItsCreatedIsAccepted) {
    using U = AuthNonceCache::Use;
    struct Step {
        const char* szUser;
        const char* szNonce;
        int64_t nCreated;
        int64_t nNow;
        U eUse;
    };
    // Window 300 s; room enough that nothing is evicted.
    const Step aSteps[] = {
        {"u", "a", 1000, 1000, U::First},    {"u", "b", 1100, 1000, U::First},  // created ahead of the clock
        {"u", "a", 1000, 1300, U::Replayed},                                    // its created still accepted
        {"u", "a", 1001, 1300, U::First},                                       // the same nonce with another created
        {"v", "b", 1100, 1300, U::First},                                       // another user's nonces are apart
        {"u", "c", 1301, 1301, U::First},                                       // "a" of 1000 forgotten now
        {"u", "b", 1100, 1399, U::Replayed},                                    // "b" kept until 1400
    };
    AuthNonceCache objNonces(300, 100);
    for (const Step& st : aSteps) {
        EXPECT_EQ(st.eUse, objNonces.use(st.szUser, st.szNonce, st.nCreated, st.nNow))
            << st.szUser << " " << st.szNonce << " " << st.nCreated << " at " << st.nNow;
    }
    EXPECT_EQ(3u, objNonces.size());      // "a" of 1001 went at 1399 too
    objNonces.use("u", "d", 1800, 1800);  // everything else is out of the window
    EXPECT_EQ(1u, objNonces.size());
}

TEST(UsernameToken, AFullNonceCacheShrinksOnlyTheHeaviestUsersWindow) {
    using U = AuthNonceCache::Use;
    struct Step {
        const char* szUser;
        const char* szNonce;
        int64_t nCreated;
        U eUse;
    };
    // Room for 4; the clock stays at 2000.
    const Step aSteps[] = {
        {"script", "s1", 1990, U::First},  {"script", "s2", 1995, U::First}, {"script", "s3", 2000, U::First},
        {"vms", "v1", 1980, U::First},     {"script", "s4", 2000, U::First},  // full: script's second 1990 goes
        {"script", "s1", 1990, U::TooOld},                                    // so its replay is refused all the same
        {"vms", "v2", 1985, U::First},                                        // script pays again (1995), not vms
        {"vms", "v1", 1980, U::Replayed},                                     // vms keeps its window
        {"script", "s5", 1995, U::TooOld},                                    // older than script's kept nonces
        {"script", "s6", 2000, U::TooOld},  // a tie: the one asking pays, all its nonces are of 2000
        {"script", "s7", 2001, U::First},   // a fresh token always gets in
        {"vms", "v3", 1750, U::First},      // vms's whole window is still open
    };
    AuthNonceCache objNonces(300, 4);
    for (const Step& st : aSteps) {
        EXPECT_EQ(st.eUse, objNonces.use(st.szUser, st.szNonce, st.nCreated, 2000))
            << st.szUser << " " << st.szNonce << " " << st.nCreated;
        EXPECT_LE(objNonces.size(), 4u);
    }
}

TEST(UsernameToken, AFloodKeepsTheCacheAtItsBoundAndLocksNobodyOut) {
    const AuthUsers objUsers = [] {
        AuthUsers objAll = usersWith("script", AuthLevel::Operator, "pw1");
        AuthUser stUser;
        stUser.strName = "vms";
        stUser.eLevel = AuthLevel::User;
        stUser.strPassword = "pw2";
        std::string strError;
        EXPECT_TRUE(objAll.add(stUser, strError)) << strError;
        return objAll;
    }();
    AuthNonceCache objNonces(300, 64);
    auto token = [&](const char* p_szUser, const char* p_szPassword, const std::string& p_strNonce, int64_t p_nCreated,
                     int64_t p_nNow) {
        char szCreated[32];
        const time_t nTime = p_nCreated;
        std::strftime(szCreated, sizeof szCreated, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&nTime));
        return authVerifyUsernameToken(objUsers, objNonces, p_szUser, authBase64Encode(p_strNonce), szCreated,
                                       authUsernameTokenDigest(p_strNonce, szCreated, p_szPassword), p_nNow)
            .eVerdict;
    };
    const int64_t nStart = 1800000000;
    ASSERT_EQ(AuthTokenVerdict::Ok, token("vms", "pw2", "vms-first", nStart, nStart));
    // Ten fresh tokens a second for 1000 s: 3000 in any window, 47 times the room.
    int nRefused = 0;
    for (int i = 0; i < 10000; ++i) {
        const int64_t nNow = nStart + i / 10;
        if (token("script", "pw1", "script-" + std::to_string(i), nNow, nNow) != AuthTokenVerdict::Ok) ++nRefused;
        ASSERT_LE(objNonces.size(), 64u);
    }
    EXPECT_EQ(0, nRefused);
    const int64_t nNow = nStart + 1000;
    // vms's clock four minutes behind is still inside its window.
    EXPECT_EQ(AuthTokenVerdict::Ok, token("vms", "pw2", "vms-second", nNow - 240, nNow));
    EXPECT_EQ(AuthTokenVerdict::Replayed, token("vms", "pw2", "vms-second", nNow - 240, nNow));
    // A replay of the script's own early token stays refused.
    EXPECT_EQ(AuthTokenVerdict::Crowded, token("script", "pw1", "script-9000", nStart + 900, nNow));
}

TEST(UsernameToken, CreatedTimesAreXsDateTimesWithAZone) {
    struct Case {
        const char* szText;
        bool bOk;
        int64_t nSeconds;
    };
    // Offsets are taken off to reach UTC: 09:50:45+02:00 and 05:20:45-02:30 both give 07:50:45Z.
    // Fractions of a second are dropped, and 29 February passes in 2024 but not in 2023.
    const Case aCases[] = {
        {"1970-01-01T00:00:00Z", true, 0},
        {"2010-09-16T07:50:45Z", true, 1284623445},
        {"2010-09-16T07:50:45.123Z", true, 1284623445},
        {"2010-09-16T09:50:45+02:00", true, 1284623445},
        {"2010-09-16T05:20:45-02:30", true, 1284623445},
        {"2024-02-29T00:00:00Z", true, 1709164800},
        {"2023-02-29T00:00:00Z", false, 0},
        {"2010-09-16T07:50:45", false, 0},
        {"2010-09-16 07:50:45Z", false, 0},
        {"2010-13-16T07:50:45Z", false, 0},
        {"2010-09-16T24:00:00Z", false, 0},
        {"2010-09-16T07:50:45.Z", false, 0},
        {"2010-09-16T07:50:45+2:00", false, 0},
        {"2010-09-16T07:50:45Zjunk", false, 0},
        {"", false, 0},
    };
    for (const Case& stCase : aCases) {
        // Starting at -1 shows up a parser that returns true without storing a result, even in the
        // row that expects 0.
        int64_t nSeconds = -1;
        EXPECT_EQ(stCase.bOk, authParseDateTime(stCase.szText, nSeconds)) << stCase.szText;
        if (stCase.bOk) {
            EXPECT_EQ(stCase.nSeconds, nSeconds) << stCase.szText;
        }
    }
}

}  // namespace
