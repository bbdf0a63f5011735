// SPDX-License-Identifier: Apache-2.0
// The hashes, encodings and random bytes the logins need, all from
// libcrypto (OpenSSL): nothing here hashes or encodes by hand.
#pragma once
#include <cstddef>
#include <string>

enum class AuthHash { Md5, Sha1, Sha256 };

// The raw digest of p_strData (16, 20 or 32 bytes).
std::string authHash(AuthHash p_eHash, const std::string& p_strData);
// The same in lower-case hex, as HTTP Digest writes it.
std::string authHashHex(AuthHash p_eHash, const std::string& p_strData);
// HMAC-SHA-256 of p_strData under p_strKey, raw.
std::string authHmacSha256(const std::string& p_strKey, const std::string& p_strData);
std::string authHex(const std::string& p_strBytes);

// Standard base64 with padding, no line breaks.
std::string authBase64Encode(const std::string& p_strBytes);
// Strict: standard alphabet, padded to a multiple of 4, nothing else
// (blanks around it are trimmed first). False for anything else.
bool authBase64Decode(const std::string& p_strText, std::string& p_strBytes);

// p_nCount bytes from the system's random source; false when it fails.
bool authRandomBytes(size_t p_nCount, std::string& p_strBytes);
// Compares in a time that does not depend on where the texts differ
// (only on their lengths).
bool authSameSecret(const std::string& p_strA, const std::string& p_strB);
// True when p_strText is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool authValidUtf8(const std::string& p_strText);
