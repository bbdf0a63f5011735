// SPDX-License-Identifier: Apache-2.0
// WS-Security UsernameToken: ONVIF's published example, then what a
// camera must refuse (wrong password, old or future created, a replayed
// nonce, malformed fields), and the nonce cache's bounds.
#include <gtest/gtest.h>
#include <string>
#include "auth/Crypto.h"
#include "auth/Token.h"

namespace {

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
    ASSERT_TRUE(authBase64Decode("LKqI6G/AikKCQrN0zqZFlg==", strNonce));
    EXPECT_EQ("tuOSpGlFlIXsozq4HFNeeGeFLEI=",
              authUsernameTokenDigest(strNonce, "2010-09-16T07:50:45Z", "userpassword"));
}

TEST(UsernameToken, AcceptsAFreshRightDigestOnceAndRefusesTheRest) {
    const AuthUsers objUsers = usersWith("user", AuthLevel::Operator, "userpassword");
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
    EXPECT_EQ(AuthTokenVerdict::Refused, authVerifyPasswordText(objUsers, "admin", "pa ss ").eVerdict);
    EXPECT_EQ(AuthTokenVerdict::Refused, authVerifyPasswordText(objUsers, "Admin", "pa ss").eVerdict);
}

TEST(UsernameToken, TheNonceCacheForgetsOnlyOutsideTheWindowAndRefusesWhenFull) {
    AuthNonceCache objNonces(300, 2);
    EXPECT_EQ(AuthNonceCache::Use::First, objNonces.use("a", 1000, 1000));
    EXPECT_EQ(AuthNonceCache::Use::First, objNonces.use("b", 1100, 1000));
    EXPECT_EQ(AuthNonceCache::Use::Busy, objNonces.use("c", 1000, 1000));
    EXPECT_EQ(AuthNonceCache::Use::Replayed, objNonces.use("a", 1000, 1300));
    // "a" is forgotten after its created time left the window; "b" is
    // still kept (its created was ahead of the clock).
    EXPECT_EQ(AuthNonceCache::Use::First, objNonces.use("c", 1301, 1301));
    EXPECT_EQ(AuthNonceCache::Use::Replayed, objNonces.use("b", 1100, 1399));
}

TEST(UsernameToken, CreatedTimesAreXsDateTimesWithAZone) {
    struct Case {
        const char* szText;
        bool bOk;
        int64_t nSeconds;
    };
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
        int64_t nSeconds = -1;
        EXPECT_EQ(stCase.bOk, authParseDateTime(stCase.szText, nSeconds)) << stCase.szText;
        if (stCase.bOk) {
            EXPECT_EQ(stCase.nSeconds, nSeconds) << stCase.szText;
        }
    }
}

}  // namespace
