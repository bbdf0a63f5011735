// SPDX-License-Identifier: Apache-2.0
// HTTP Digest (RFC 7616) as the server checks it: the RFC's own examples,
// then a table of answers to the server's challenges.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "auth/HttpDigest.h"

namespace {

// Checks the digest code in layers: first the response computation against published values, then
// the header parser, then a server object that issues nonces and judges answers to them. The
// server tests share a fixture whose helpers play the client: nonceAt takes a nonce from a
// challenge, header builds a matching answer, and verdict has the server judge it. Time is passed
// in as a plain number, so expiry is tested without waiting. The order of the answers matters,
// because the server remembers which counts it has accepted for a nonce.
TEST(HttpDigest, ResponsesMatchTheExamplesOfRfc7616) {
    const char* szNonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
    const char* szCnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
    EXPECT_EQ("8ca523f5e9506fed4657c9700eebdbec",
              authDigestResponse("MD5", "Mufasa", "http-auth@example.org", "Circle of Life", "GET", "/dir/index.html",
                                 szNonce, "00000001", szCnonce));
    EXPECT_EQ("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1",
              authDigestResponse("SHA-256", "Mufasa", "http-auth@example.org", "Circle of Life", "GET",
                                 "/dir/index.html", szNonce, "00000001", szCnonce));
    EXPECT_EQ("", authDigestResponse("SHA-512-256", "Mufasa", "r", "p", "GET", "/", "n", "00000001", "c"));
}

TEST(HttpDigest, HeaderFieldsAreReadAsQuotedStringsAndTokens) {
    std::map<std::string, std::string> mapFields;
    // The quoted values hold an escaped quote and commas, which must not end a field. "Realm" is
    // looked up below as "realm", so field names are stored in lower case, and the blank after the
    // nc token is not part of its value.
    ASSERT_TRUE(authParseDigestHeader(
        "Digest username=\"a\\\"b\", Realm=\"x, y\",nc=00000001 , qop=auth, uri=\"/p?q=1,2\"", mapFields));
    EXPECT_EQ("a\"b", mapFields["username"]);
    EXPECT_EQ("x, y", mapFields["realm"]);
    EXPECT_EQ("00000001", mapFields["nc"]);
    EXPECT_EQ("/p?q=1,2", mapFields["uri"]);
    // In order: another scheme, no fields, an unclosed quote, a missing comma, a repeated name, no
    // name, no value, and a scheme that merely begins with "Digest".
    for (const char* szBad : {"Basic YTpi", "Digest", "Digest username=\"open", "Digest username=a username=b",
                              "Digest a=1, a=2", "Digest =x", "Digest a=", "Digestive a=1"})
        EXPECT_FALSE(authParseDigestHeader(szBad, mapFields)) << szBad;
    // The syntax is correct here, so only the length of the header can be the reason for refusal.
    EXPECT_FALSE(authParseDigestHeader("Digest a=\"" + std::string(5000, 'x') + "\"", mapFields));
}

// GoogleTest builds a new fixture for each test, so users, nonces and counts do not carry over
// from one test to the next.
class HttpDigestServer : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on the user
    // "op" and a ready server.
    void SetUp() override {
        std::string strError;
        AuthUser stUser;
        stUser.strName = "op";
        stUser.eLevel = AuthLevel::Operator;
        stUser.strPassword = "Circle of Life";
        ASSERT_TRUE(m_objUsers.add(stUser, strError));
        ASSERT_TRUE(m_objDigest.ready());
    }
    // The nonce of a challenge given at p_nNow.
    std::string nonceAt(int64_t p_nNow) {
        // Besides returning the nonce this stores the opaque value that header sends back, so it
        // must run before header. The nonce comes from the SHA-256 challenge, yet the MD5 answers
        // below use it too: it is not tied to the algorithm.
        std::map<std::string, std::string> mapFields;
        std::vector<std::string> vecChallenges = m_objDigest.challenges(p_nNow);
        EXPECT_EQ(2u, vecChallenges.size());
        EXPECT_NE(std::string::npos, vecChallenges[0].find("algorithm=SHA-256"));
        EXPECT_NE(std::string::npos, vecChallenges[1].find("algorithm=MD5"));
        EXPECT_TRUE(authParseDigestHeader(vecChallenges[0], mapFields));
        EXPECT_EQ("sensorctl", mapFields["realm"]);
        EXPECT_EQ("auth", mapFields["qop"]);
        m_strOpaque = mapFields["opaque"];
        return mapFields["nonce"];
    }
    std::string header(const std::string& p_strAlgorithm, const std::string& p_strUser,
                       const std::string& p_strPassword, const std::string& p_strNonce, const std::string& p_strNc,
                       const std::string& p_strUri = "/api/values?keys=34", const std::string& p_strRealm = "sensorctl",
                       const std::string& p_strExtra = "") {
        // The hash covers the same URI, nonce and count that the header names, so an answer with
        // an odd URI or realm is consistent in itself and must fail on the server's own
        // comparison. The method is fixed to GET and the cnonce is constant; p_strExtra is added
        // outside the hash.
        const std::string strResponse = authDigestResponse(p_strAlgorithm, p_strUser, p_strRealm, p_strPassword, "GET",
                                                           p_strUri, p_strNonce, p_strNc, "0a4f113b");
        return "Digest username=\"" + p_strUser + "\", realm=\"" + p_strRealm + "\", nonce=\"" + p_strNonce +
               "\", uri=\"" + p_strUri + "\", algorithm=" + p_strAlgorithm + ", qop=auth, nc=" + p_strNc +
               ", cnonce=\"0a4f113b\", response=\"" + strResponse + "\", opaque=\"" + m_strOpaque + "\"" + p_strExtra;
    }
    // The target defaults to the URI that header uses, so a test that changes only the header's
    // URI creates a mismatch.
    AuthHttpDigest::Verdict verdict(const std::string& p_strHeader, int64_t p_nNow,
                                    const std::string& p_strTarget = "/api/values?keys=34") {
        return m_objDigest.verify(m_objUsers, "GET", p_strTarget, p_strHeader, p_nNow).eVerdict;
    }

    AuthUsers m_objUsers;
    // A nonce lives for 300 units of p_nNow and the table has 4 places; the small table lets a
    // test fill it with a few requests.
    AuthHttpDigest m_objDigest{"sensorctl", 300, 4};
    std::string m_strOpaque;
};

TEST_F(HttpDigestServer, AcceptsOnlyTheRightAnswerToItsOwnFreshNonceOnce) {
    using V = AuthHttpDigest::Verdict;
    const int64_t nNow = 1000;
    const std::string strNonce = nonceAt(nNow);
    std::string strForged = strNonce;
    // Whatever the first character was, the new one differs from it, so the forged nonce can never
    // equal the real one.
    strForged[0] = strForged[0] == '0' ? '1' : '0';
    struct Case {
        const char* szWhat;
        std::string strHeader;
        int64_t nNow;
        V eVerdict;
    };
    // The rows depend on their order. Count 1 is accepted and then replayed; 3 followed by 2 shows
    // that a skipped count may still arrive late, once. Later rows mostly take unused counts,
    // written in hexadecimal (0000000a is 10), so a replay cannot hide the reason under test. The
    // nonce of time 1000 is already expired at 1300, and only the right password earns Stale
    // there; a wrong one gets Refused.
    const Case aCases[] = {
        {"SHA-256", header("SHA-256", "op", "Circle of Life", strNonce, "00000001"), nNow, V::Ok},
        {"the same count again", header("SHA-256", "op", "Circle of Life", strNonce, "00000001"), nNow, V::Replayed},
        {"a higher count", header("SHA-256", "op", "Circle of Life", strNonce, "00000003"), nNow + 10, V::Ok},
        {"a lower count not seen (requests out of order)",
         header("SHA-256", "op", "Circle of Life", strNonce, "00000002"), nNow + 10, V::Ok},
        {"that lower count again", header("SHA-256", "op", "Circle of Life", strNonce, "00000002"), nNow + 10,
         V::Replayed},
        {"the highest count again", header("SHA-256", "op", "Circle of Life", strNonce, "00000003"), nNow + 10,
         V::Replayed},
        {"MD5", header("MD5", "op", "Circle of Life", strNonce, "00000004"), nNow, V::Ok},
        {"MD5-sess", header("MD5-sess", "op", "Circle of Life", strNonce, "00000005"), nNow, V::Ok},
        {"SHA-256-sess", header("SHA-256-sess", "op", "Circle of Life", strNonce, "00000006"), nNow, V::Ok},
        {"wrong password", header("SHA-256", "op", "circle of life", strNonce, "00000007"), nNow, V::Refused},
        {"unknown user", header("SHA-256", "mufasa", "Circle of Life", strNonce, "00000008"), nNow, V::Refused},
        {"forged nonce", header("SHA-256", "op", "Circle of Life", strForged, "00000001"), nNow, V::Refused},
        {"foreign nonce", header("SHA-256", "op", "Circle of Life", "7ypf/xlj9XXw", "00000001"), nNow, V::Refused},
        {"another realm", header("SHA-256", "op", "Circle of Life", strNonce, "00000009", "/api/values?keys=34", "x"),
         nNow, V::Refused},
        {"expired nonce", header("SHA-256", "op", "Circle of Life", strNonce, "0000000a"), nNow + 300, V::Stale},
        {"expired nonce, wrong password", header("SHA-256", "op", "wrong", strNonce, "0000000b"), nNow + 300,
         V::Refused},
        {"a nonce from the future", header("SHA-256", "op", "Circle of Life", nonceAt(nNow + 50), "00000001"), nNow,
         V::Refused},
        {"another path", header("SHA-256", "op", "Circle of Life", strNonce, "0000000c", "/api/reset"), nNow,
         V::Malformed},
        {"bad count", header("SHA-256", "op", "Circle of Life", strNonce, "1"), nNow, V::Malformed},
        {"unknown algorithm", header("SHA-512", "op", "Circle of Life", strNonce, "0000000d"), nNow, V::Malformed},
        {"hashed user name",
         header("SHA-256", "op", "Circle of Life", strNonce, "0000000e", "/api/values?keys=34", "sensorctl",
                ", userhash=true"),
         nNow, V::Malformed},
        {"a field twice", header("SHA-256", "op", "Circle of Life", strNonce, "0000000f") + ", nc=00000010", nNow,
         V::Malformed},
        {"no cnonce",
         "Digest username=\"op\", realm=\"sensorctl\", nonce=\"" + strNonce +
             "\", uri=\"/api/values?keys=34\", qop=auth, nc=00000001, response=\"00\"",
         nNow, V::Malformed},
        {"Basic", "Basic b3A6Q2lyY2xlIG9mIExpZmU=", nNow, V::NoCredentials},
        {"nothing", "", nNow, V::NoCredentials},
    };
    // The headers were built with the table, but the server judges them one by one here. The name
    // of the row is printed on a mismatch.
    for (const Case& stCase : aCases)
        EXPECT_EQ(stCase.eVerdict, verdict(stCase.strHeader, stCase.nNow)) << stCase.szWhat;

    // Calls verify directly because verdict drops the user and level. Count 00000020 is 32, far
    // above the last accepted 6, so gaps are allowed. The time is 1000 again after the rows at
    // 1300, and the nonce counts as fresh, since its age follows from the time passed in.
    AuthHttpDigest::Result stResult =
        m_objDigest.verify(m_objUsers, "GET", "/api/values?keys=34",
                           header("SHA-256", "op", "Circle of Life", strNonce, "00000020"), nNow);
    EXPECT_EQ(V::Ok, stResult.eVerdict);
    EXPECT_EQ("op", stResult.strUser);
    EXPECT_EQ(AuthLevel::Operator, stResult.eLevel);
    // The answer is bound to the method too.
    EXPECT_EQ(V::Refused, m_objDigest
                              .verify(m_objUsers, "POST", "/api/values?keys=34",
                                      header("SHA-256", "op", "Circle of Life", strNonce, "00000021"), nNow)
                              .eVerdict);
}

TEST_F(HttpDigestServer, AnotherServersNoncesRefusedAndAFullTableForgetsItsOldest) {
    using V = AuthHttpDigest::Verdict;
    AuthHttpDigest objOther("sensorctl");
    std::map<std::string, std::string> mapFields;
    ASSERT_TRUE(authParseDigestHeader(objOther.challenges(10)[0], mapFields));
    EXPECT_EQ(V::Refused, verdict(header("SHA-256", "op", "Circle of Life", mapFields["nonce"], "00000001"), 10));

    // The table holds 4 nonces: a fifth in use makes room by forgetting the
    // oldest's counts, and that nonce is answered stale from then on (never
    // taken as new, which would let its counts be replayed).
    std::vector<std::string> vecNonces;
    for (int i = 0; i < 4; ++i) {
        vecNonces.push_back(nonceAt(100 + i));
        EXPECT_EQ(V::Ok, verdict(header("SHA-256", "op", "Circle of Life", vecNonces.back(), "00000001"), 110));
    }
    const std::string strFifth = nonceAt(105);
    EXPECT_EQ(V::Ok, verdict(header("SHA-256", "op", "Circle of Life", strFifth, "00000001"), 110));
    EXPECT_EQ(V::Stale, verdict(header("SHA-256", "op", "Circle of Life", vecNonces[0], "00000002"), 110));
    EXPECT_EQ(V::Ok, verdict(header("SHA-256", "op", "Circle of Life", vecNonces[1], "00000002"), 110));
    EXPECT_EQ(V::Replayed, verdict(header("SHA-256", "op", "Circle of Life", strFifth, "00000001"), 110));
    EXPECT_EQ(V::Ok, verdict(header("SHA-256", "op", "Circle of Life", nonceAt(390), "00000001"), 400));
}

}  // namespace
