// SPDX-License-Identifier: Apache-2.0
// The server's TLS: a current server profile, and a word for clients that
// speak plain HTTP to the TLS port.
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include "http/Conn.h"
#include "http/Head.h"

namespace {

// The TLS 1.2 suites offered: ECDHE key exchange (forward secrecy) and
// AEAD ciphers only; TLS 1.3's own suites are all of that kind.
const char* const TLS12_SUITES =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
const char* const TLS_GROUPS = "X25519:P-256:P-384";

}  // namespace

bool CtlHttpServer::useTls(const std::string& p_strCert, const std::string& p_strKey, std::string& p_strError,
                           std::string* p_pWarning) {
    std::unique_ptr<Tls> pTls(new Tls);
    pTls->pCtx = SSL_CTX_new(TLS_server_method());
    auto fail = [&](const std::string& p_strWhat) {
        unsigned long nErr = ERR_get_error();
        char szErr[256] = "";
        if (nErr) ERR_error_string_n(nErr, szErr, sizeof szErr);
        ERR_clear_error();
        p_strError = p_strWhat + (szErr[0] ? std::string(" (") + szErr + ")" : std::string());
        return false;
    };
    if (!pTls->pCtx) return fail("no TLS context");
    SSL_CTX_set_min_proto_version(pTls->pCtx, TLS1_2_VERSION);
    SSL_CTX_set_options(pTls->pCtx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_set_cipher_list(pTls->pCtx, TLS12_SUITES) != 1 || SSL_CTX_set1_groups_list(pTls->pCtx, TLS_GROUPS) != 1)
        return fail("the TLS library lacks the suites this server offers");
    if (SSL_CTX_use_certificate_chain_file(pTls->pCtx, p_strCert.c_str()) != 1)
        return fail("cannot read the certificate " + p_strCert);
    if (SSL_CTX_use_PrivateKey_file(pTls->pCtx, p_strKey.c_str(), SSL_FILETYPE_PEM) != 1)
        return fail("cannot use the key " + p_strKey + " with the certificate " + p_strCert);
    if (SSL_CTX_check_private_key(pTls->pCtx) != 1) return fail("the key " + p_strKey + " is not the certificate's");
    struct stat stKey = {};
    if (p_pWarning && ::stat(p_strKey.c_str(), &stKey) == 0 && (stKey.st_mode & (S_IRWXG | S_IRWXO))) {
        char szMode[8];
        std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(stKey.st_mode & 07777));
        *p_pWarning = "the key " + p_strKey + " can be read by others than its owner (mode " + szMode +
                      "): chmod 600 " + p_strKey;
    }
    m_pTls = std::move(pTls);
    return true;
}

// A client speaking plain HTTP to the TLS port is told, briefly, where the
// console is, rather than reset. True when the connection is done with.
bool CtlHttpServer::plainOnTlsPort(Conn& p_stConn, int64_t p_nUntil) {
    unsigned char nFirst = 0;
    if (!p_stConn.wait(POLLIN, p_nUntil) || ::recv(p_stConn.nFd, &nFirst, 1, MSG_PEEK) != 1) return true;
    if (nFirst == 0x16) return false;        // a TLS handshake record
    if (!std::isupper(nFirst)) return true;  // neither TLS nor HTTP
    int nPort = 0;
    std::string strHost = ctlHttpLocalOf(p_stConn.nFd, &nPort);
    if (strHost.find(':') != std::string::npos) strHost = "[" + strHost + "]";
    const std::string strUrl = "https://" + strHost + ":" + std::to_string(nPort) + "/";
    const std::string strAnswer = ctlHttpClosingAnswer(
        400, "text/html; charset=utf-8",
        "<!DOCTYPE html>\n<title>HTTPS only</title>\n<p>This port speaks HTTPS only: open <a href=\"" + strUrl + "\">" +
            strUrl + "</a></p>\n");
    p_stConn.sendAll(strAnswer.data(), strAnswer.size());
    ::shutdown(p_stConn.nFd, SHUT_WR);
    linger(p_stConn, CTL_HTTP_LINGER_MS);
    return true;
}
