// SPDX-License-Identifier: Apache-2.0
// Failed logins per address, the encodings and the log text of a client's
// words.
#include <gtest/gtest.h>
#include <string>
#include "auth/Crypto.h"
#include "auth/Guard.h"

namespace {

// Feeds failures, successes and log-ins with made-up clock values to a guard that holds an address
// for 30 seconds after 3 failures within 60 seconds, tracking 2 addresses. The caller passes the
// time, so no test sleeps: the third failure at 120 holds until 150, which leaves 5 seconds at
// 145. The other tests check stateless helpers, which escape client text for the log and convert
// bytes to base64 or hex.
TEST(LoginGuard, AnAddressWaitsAfterTooManyFailuresInTheWindow) {
    AuthLoginGuard objGuard(3, 60, 30, 2);
    EXPECT_EQ(0, objGuard.waitFor("10.0.0.1", 100));
    EXPECT_EQ(1u, objGuard.failed("10.0.0.1", 100));
    EXPECT_EQ(2u, objGuard.failed("10.0.0.1", 110));
    EXPECT_EQ(0, objGuard.waitFor("10.0.0.1", 110));
    EXPECT_EQ(3u, objGuard.failed("10.0.0.1", 120));
    EXPECT_EQ(30, objGuard.waitFor("10.0.0.1", 120));
    EXPECT_EQ(5, objGuard.waitFor("10.0.0.1", 145));
    EXPECT_EQ(0, objGuard.waitFor("10.0.0.2", 145));  // another address is not held
    EXPECT_EQ(0, objGuard.waitFor("10.0.0.1", 150));
    // Failures spread wider than the window start over.
    EXPECT_EQ(1u, objGuard.failed("10.0.0.1", 200));
    objGuard.succeeded("10.0.0.1");
    EXPECT_EQ(1u, objGuard.failed("10.0.0.1", 201));
    // Two addresses are tracked: a third forgets the one failed longest ago.
    objGuard.failed("10.0.0.2", 202);
    objGuard.failed("10.0.0.2", 202);
    objGuard.failed("10.0.0.3", 203);
    EXPECT_EQ(3u, objGuard.failed("10.0.0.2", 204));
    EXPECT_EQ(1u, objGuard.failed("10.0.0.1", 205));
}

TEST(LoginGuard, LogTextKeepsAClientsBytesPrintable) {
    EXPECT_EQ("admin", authLogText("admin"));
    // The backslash itself is escaped, so a client that sends the four characters \x0a cannot be
    // mistaken for one that sent a line feed.
    EXPECT_EQ("a\\\"b\\\\c\\x0a\\x1b[31m\\xc3\\xa4", authLogText("a\"b\\c\n\x1b[31m\xc3\xa4"));
    EXPECT_EQ(std::string(64, 'x') + "...", authLogText(std::string(100, 'x')));
    // The length 4 keeps the zero byte in the string; without it the text would end after "nul".
    EXPECT_EQ("nul\\x00", authLogText(std::string("nul\0", 4)));
}

TEST(AuthEncodings, Base64IsStrictAndRoundTrips) {
    std::string strBytes;
    ASSERT_TRUE(authBase64Decode("AAEC/w==", strBytes));
    EXPECT_EQ(std::string("\x00\x01\x02\xff", 4), strBytes);
    EXPECT_EQ("AAEC/w==", authBase64Encode(strBytes));
    ASSERT_TRUE(authBase64Decode(" TWFu\n", strBytes));
    EXPECT_EQ("Man", strBytes);
    ASSERT_TRUE(authBase64Decode("", strBytes));
    EXPECT_EQ("", strBytes);
    // The last literal is split because a hex escape takes in all hex digits after it, and
    // "\x80AAA" would read as one escape.
    for (const char* szBad : {"TWF", "TW=u", "TWFu=", "TW u", "TWF-", "====", "T===",
                              "TWFu\x80"
                              "AAA"})
        EXPECT_FALSE(authBase64Decode(szBad, strBytes)) << szBad;
    std::string strRandom;
    ASSERT_TRUE(authRandomBytes(33, strRandom));
    EXPECT_EQ(33u, strRandom.size());
    ASSERT_TRUE(authBase64Decode(authBase64Encode(strRandom), strBytes));
    EXPECT_EQ(strRandom, strBytes);
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", authHashHex(AuthHash::Sha1, "abc"));
}

}  // namespace
