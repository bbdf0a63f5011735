// SPDX-License-Identifier: Apache-2.0
// The ONVIF logins' replay cache under one client's volume: a right
// password refused for a crowded second is not a guess, so the address is
// never held back for it.
#include <gtest/gtest.h>
#include <ctime>
#include <string>
#include "auth/Crypto.h"
#include "OnvifServer.h"
#include "onvif/Auth.h"

namespace {

using onviftest::isoTime;

TEST(OnvifLogins, ACrowdedSecondNeverHoldsTheAddressBack) {
    onvifsoap::MemoryUsers objUsers;
    std::string strWhy;
    ASSERT_TRUE(objUsers.change(
        [](AuthUsers& p_objUsers, std::string& p_strWhy) {
            return p_objUsers.add({"script", AuthLevel::Operator, "pw"}, p_strWhy);
        },
        strWhy))
        << strWhy;
    time_t nNow = 1798221600;
    onvifsoap::Authenticator objAuth(
        objUsers, [&] { return nNow; }, "ONVIF", 5);
    int nNonce = 0;
    auto fnLogin = [&](time_t p_nCreated) {
        onvifsoap::UsernameToken stToken;
        stToken.strUser = "script";
        const std::string strNonce = "nonce-" + std::to_string(++nNonce);
        stToken.strCreated = isoTime(p_nCreated);
        stToken.strNonce = authBase64Encode(strNonce);
        stToken.strPassword = authUsernameTokenDigest(strNonce, stToken.strCreated, "pw");
        onvifsoap::Caller stCaller;
        std::string strReason;
        return objAuth.checkToken(stToken, "192.0.2.7", stCaller, strReason);
    };
    // One second holding more tokens than the cache has room for.
    int nRefused = 0;
    for (int i = 0; i < 32768 + 8; ++i) nRefused += fnLogin(nNow) == onvifsoap::AuthResult::Ok ? 0 : 1;
    EXPECT_EQ(8, nRefused);
    EXPECT_EQ(0, objAuth.waitFor("192.0.2.7"));
    // The next second is the client's again.
    ++nNow;
    EXPECT_EQ(onvifsoap::AuthResult::Ok, fnLogin(nNow));
}

}  // namespace
