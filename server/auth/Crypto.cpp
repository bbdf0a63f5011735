// SPDX-License-Identifier: Apache-2.0
#include "auth/Crypto.h"
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <climits>
#include <vector>

namespace {

// Wraps libcrypto's digests, HMAC, base64 block coder and random source for byte strings held in
// std::string, and adds a UTF-8 check of its own. The functions share no state and can be called
// in any order. Failure comes back as an empty string or as false, so a caller that needs to tell
// it from a real result has to test for it. Sizes are held to what libcrypto's int lengths can
// carry before they are cast.
const EVP_MD* mdOf(AuthHash p_eHash) {
    switch (p_eHash) {
    case AuthHash::Md5: return EVP_md5();
    case AuthHash::Sha1: return EVP_sha1();
    case AuthHash::Sha256: return EVP_sha256();
    }
    // Reached only by a value outside the enumerators, which the switch leaves uncaught.
    return EVP_sha256();
}

std::string trimmed(const std::string& p_strText) {
    const char* szBlanks = " \t\r\n";
    std::string::size_type nBegin = p_strText.find_first_not_of(szBlanks);
    if (nBegin == std::string::npos) return "";
    std::string::size_type nEnd = p_strText.find_last_not_of(szBlanks);
    return p_strText.substr(nBegin, nEnd - nBegin + 1);
}

bool isBase64Char(unsigned char p_c) {
    return (p_c >= 'A' && p_c <= 'Z') || (p_c >= 'a' && p_c <= 'z') || (p_c >= '0' && p_c <= '9') || p_c == '+' ||
           p_c == '/';
}

}  // namespace

std::string authHash(AuthHash p_eHash, const std::string& p_strData) {
    unsigned char aDigest[EVP_MAX_MD_SIZE];
    unsigned int nLen = 0;
    // The buffer has room for libcrypto's largest digest and nLen receives the length really
    // written. A failure gives "", which authHashHex() passes on as an empty text.
    if (EVP_Digest(p_strData.data(), p_strData.size(), aDigest, &nLen, mdOf(p_eHash), nullptr) != 1) return "";
    return std::string(reinterpret_cast<const char*>(aDigest), nLen);
}

std::string authHex(const std::string& p_strBytes) {
    static const char s_aDigits[] = "0123456789abcdef";
    std::string strHex;
    strHex.reserve(p_strBytes.size() * 2);
    for (unsigned char c : p_strBytes) {
        strHex += s_aDigits[c >> 4];
        strHex += s_aDigits[c & 15];
    }
    return strHex;
}

std::string authHashHex(AuthHash p_eHash, const std::string& p_strData) {
    return authHex(authHash(p_eHash, p_strData));
}

std::string authHmacSha256(const std::string& p_strKey, const std::string& p_strData) {
    unsigned char aMac[EVP_MAX_MD_SIZE];
    unsigned int nLen = 0;
    // HMAC() takes the key length as an int, so a longer key would reach it with a wrong length
    // after the cast.
    if (p_strKey.size() > INT_MAX) return "";
    if (!HMAC(EVP_sha256(), p_strKey.data(), static_cast<int>(p_strKey.size()),
              reinterpret_cast<const unsigned char*>(p_strData.data()), p_strData.size(), aMac, &nLen))
        return "";
    return std::string(reinterpret_cast<const char*>(aMac), nLen);
}

std::string authBase64Encode(const std::string& p_strBytes) {
    // The output length must fit an int too: the largest input let through, 1610612730 bytes,
    // becomes 2147483640 characters, just below INT_MAX.
    if (p_strBytes.size() > static_cast<size_t>(INT_MAX / 4 * 3 - 3)) return "";
    // Four characters for each group of three bytes begun, plus the NUL that EVP_EncodeBlock
    // writes: 5 bytes need 4 * 2 + 1 = 9.
    std::vector<unsigned char> vecOut(4 * ((p_strBytes.size() + 2) / 3) + 1);
    int nLen = EVP_EncodeBlock(vecOut.data(), reinterpret_cast<const unsigned char*>(p_strBytes.data()),
                               static_cast<int>(p_strBytes.size()));
    return std::string(reinterpret_cast<const char*>(vecOut.data()), nLen > 0 ? nLen : 0);
}

bool authBase64Decode(const std::string& p_strText, std::string& p_strBytes) {
    const std::string strText = trimmed(p_strText);
    p_strBytes.clear();
    if (strText.size() % 4 != 0 || strText.size() > static_cast<size_t>(INT_MAX)) return false;
    // EVP_DecodeBlock skips blanks inside and does not say how much padding
    // there was: check the form here, let it decode.
    size_t nPad = 0;
    for (size_t i = 0; i < strText.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(strText[i]);
        if (c == '=') {
            // Padding may stand only in the last two places. In a text of 8 characters an equals
            // sign at index 5 is refused, as 5 + 2 < 8, while one at 6 or 7 passes.
            if (i + 2 < strText.size()) return false;
            ++nPad;
        } else if (nPad > 0 || !isBase64Char(c)) {
            // The nPad test refuses a character after padding, such as the last one of "QQ=A".
            return false;
        }
    }
    if (strText.empty()) return true;
    std::vector<unsigned char> vecOut(strText.size() / 4 * 3 + 1);
    int nLen = EVP_DecodeBlock(vecOut.data(), reinterpret_cast<const unsigned char*>(strText.data()),
                               static_cast<int>(strText.size()));
    // EVP_DecodeBlock counts three bytes for each group of four, with padding decoded as zero
    // bytes. "QQ==" gives nLen 3 and nPad 2, so one byte is kept.
    if (nLen < 0 || static_cast<size_t>(nLen) < nPad) return false;
    p_strBytes.assign(reinterpret_cast<const char*>(vecOut.data()), static_cast<size_t>(nLen) - nPad);
    return true;
}

// The text gets its full length before the random source is asked. On false it can therefore hold
// p_nCount bytes that are not random, and the result has to be tested before they are used.
bool authRandomBytes(size_t p_nCount, std::string& p_strBytes) {
    p_strBytes.assign(p_nCount, '\0');
    if (p_nCount == 0) return true;
    if (p_nCount > static_cast<size_t>(INT_MAX)) return false;
    return RAND_bytes(reinterpret_cast<unsigned char*>(&p_strBytes[0]), static_cast<int>(p_nCount)) == 1;
}

bool authSameSecret(const std::string& p_strA, const std::string& p_strB) {
    if (p_strA.size() != p_strB.size()) return false;
    if (p_strA.empty()) return true;
    return CRYPTO_memcmp(p_strA.data(), p_strB.data(), p_strA.size()) == 0;
}

bool authValidUtf8(const std::string& p_strText) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(p_strText.data());
    const unsigned char* pEnd = p + p_strText.size();
    while (p < pEnd) {
        unsigned char c = *p;
        int nMore = 0;
        unsigned int nCode = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            nMore = 1;
            nCode = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nMore = 2;
            nCode = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            nMore = 3;
            nCode = c & 0x07;
        } else {
            // Lands here for a continuation byte without a lead, for 0xC0 and 0xC1, which could
            // only begin overlong forms, and for 0xF5 and up, which would pass U+10FFFF.
            return false;
        }
        // The lead and its nMore followers must all lie before pEnd: with E2 82 at the end, 2
        // bytes are left and 2 must follow, so the text is refused before p[2] is read.
        if (pEnd - p <= nMore) return false;
        for (int i = 1; i <= nMore; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            // Each follower adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            nCode = (nCode << 6) | (p[i] & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2F, an overlong form,
        // and ED A0 80 to the surrogate 0xD800. Two-byte forms need no such test, since a lead of
        // 0xC2 already gives at least 0x80.
        if ((nMore == 2 && nCode < 0x800) || (nMore == 3 && nCode < 0x10000) || nCode > 0x10FFFF ||
            (nCode >= 0xD800 && nCode <= 0xDFFF))
            return false;
        p += nMore + 1;
    }
    return true;
}
