// SPDX-License-Identifier: Apache-2.0
// The doors' server: binding, the request guard (Host and Origin, body
// size, JSON errors), running and stopping. The routes are in
// Routes.cpp, the views they answer from in State.cpp.
#include <cctype>
#include <csignal>
#include <cstdio>
#include "console/Internal.h"

// ---- guard ----

bool SensorServerImpl::hostAllowed(const std::string& p_strHost) const {
    return ctlServeHostAllowed(stOptions.strListen, nPort, p_strHost, objHttp.tls());
}

bool SensorServerImpl::originAllowed(const std::string& p_strOrigin) const {
    return ctlServeOriginAllowed(stOptions.strListen, nPort, p_strOrigin, objHttp.tls());
}

bool ctlIsJsonType(const std::string& p_strType) {
    // The media type without its parameters, compared without case.
    std::string strType = p_strType.substr(0, p_strType.find(';'));
    size_t nBegin = strType.find_first_not_of(" \t");
    size_t nEnd = strType.find_last_not_of(" \t");
    if (nBegin == std::string::npos) return false;
    strType = strType.substr(nBegin, nEnd - nBegin + 1);
    for (char& c : strType) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return strType == "application/json";
}

void ctlReplyError(httplib::Response& p_objRes, int p_nStatus, const std::string& p_strWhy, const json& p_objMore) {
    json objBody = p_objMore.is_object() ? p_objMore : json::object();
    objBody["error"] = p_strWhy;
    p_objRes.status = p_nStatus;
    p_objRes.set_content(objBody.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

json ctlRequestJson(const httplib::Request& p_objReq) {
    if (p_objReq.get_header_value_count("Content-Type") != 1 ||
        !ctlIsJsonType(p_objReq.get_header_value("Content-Type")))
        throw CtlApiError(415, "the body must be JSON (Content-Type: application/json)");
    json objBody = json::parse(p_objReq.body, nullptr, false);
    if (objBody.is_discarded()) throw CtlApiError(400, "the body is not valid JSON");
    if (!objBody.is_object()) throw CtlApiError(400, "the body must be a JSON object");
    return objBody;
}

namespace {

// A field the body lacks or gives as another type, said without the JSON
// library's exception prefix.
std::string jsonReason(const json::exception& p_objError) {
    std::string strWhat = p_objError.what();
    size_t nEnd = strWhat.find("] ");
    if (strWhat.compare(0, 1, "[") == 0 && nEnd != std::string::npos) strWhat.erase(0, nEnd + 2);
    size_t nOpen = strWhat.find('\'');
    size_t nClose = nOpen == std::string::npos ? nOpen : strWhat.find('\'', nOpen + 1);
    if (dynamic_cast<const json::out_of_range*>(&p_objError) && p_objError.id == 403 && nClose != std::string::npos)
        return "missing field \"" + strWhat.substr(nOpen + 1, nClose - nOpen - 1) + "\"";
    if (dynamic_cast<const json::type_error*>(&p_objError)) return "a field has the wrong type: " + strWhat;
    return "bad request: " + strWhat;
}

}  // namespace

void ctlServeGuarded(SensorServerImpl& p_objImpl, const httplib::Request& p_objReq, httplib::Response& p_objRes,
                     const std::function<json()>& p_fnHandler) {
    try {
        std::lock_guard<std::mutex> objGuard(p_objImpl.objLock);
        p_objImpl.selectChannel(p_objReq);
        json objOut = p_fnHandler();
        p_objRes.status = 200;
        p_objRes.set_content(objOut.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
    } catch (const CtlApiError& e) {
        ctlReplyError(p_objRes, e.nStatus, e.what(), e.objMore);
    } catch (const json::exception& e) {
        ctlReplyError(p_objRes, 400, jsonReason(e));
    } catch (const std::exception& e) {
        ctlReplyError(p_objRes, 500, std::string("internal error: ") + e.what());
    }
}

// ---- server ----

SensorServer::SensorServer(const std::vector<SensorServerChannel>& p_vecChannels)
    : m_pImpl(new SensorServerImpl(p_vecChannels)) {}

SensorServer::~SensorServer() { stop(); }

void ctlServerExtend(SensorServer& p_objServer, CtlServerExtension& p_objExtension) {
    SensorServerAccess::impl(p_objServer).pExtension = &p_objExtension;
}

bool SensorServer::bind(const SensorServerOptions& p_stOptions, std::string& p_strError) {
    SensorServerImpl& objImpl = *m_pImpl;
    objImpl.stOptions = p_stOptions;
    // A browser that goes away mid-answer, or a simulated day that ends
    // before reading its input, must cost an error, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    CtlHttpServer& objHttp = objImpl.objHttp;
    objHttp.setLimits(p_stOptions.stLimits);
    if (p_stOptions.strCert.empty() != p_stOptions.strKey.empty()) {
        p_strError = "TLS needs both --cert and --key";
        return false;
    }
    if (!p_stOptions.strCert.empty()) {
        std::string strWarning;
        if (!objHttp.useTls(p_stOptions.strCert, p_stOptions.strKey, p_strError, &strWarning)) return false;
        if (!strWarning.empty()) std::fprintf(stderr, "sensorctl: warning: %s\n", strWarning.c_str());
    }
    if (!objImpl.setUpLogin(p_strError)) return false;
    // The library's default adds SO_REUSEPORT, under which a second console
    // on a port in use binds too and the kernel splits the requests between
    // the two controllers; SO_REUSEADDR alone still allows a quick restart.
    objHttp.set_socket_options([](socket_t p_nSock) {
        int nYes = 1;
        setsockopt(p_nSock, SOL_SOCKET, SO_REUSEADDR, &nYes, sizeof(nYes));
    });
    objHttp.set_default_headers({{"Cache-Control", "no-store"},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"X-Frame-Options", "DENY"},
                                 {"Content-Security-Policy",
                                  "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                                  "connect-src 'self'; frame-ancestors 'none'"}});
    // Run after the server's own checks (framing, path, method).
    objHttp.setGuard([&objImpl](const httplib::Request& p_objReq, httplib::Response& p_objRes) {
        const bool bOnvif = objImpl.pOnvif && p_objReq.path.compare(0, 7, "/onvif/") == 0;
        // ONVIF asks a login for all but what anyone may know, so it
        // answers whatever name the camera is reached by (a DNS name, a
        // port mapping); the Host check guards the console's own API.
        if (bOnvif) {
            const std::string strHost = p_objReq.get_header_value("Host");
            if (strHost.empty() || strHost.size() > 255 ||
                strHost.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_~:[]") !=
                    std::string::npos) {
                ctlReplyError(p_objRes, 400, "the Host header is not a host name");
                return httplib::Server::HandlerResponse::Handled;
            }
        } else if (!objImpl.hostAllowed(p_objReq.get_header_value("Host"))) {
            ctlReplyError(p_objRes, 403, "the Host header does not name this server");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (p_objReq.get_header_value_count("Origin") > 1 ||
            (p_objReq.has_header("Origin") && !objImpl.originAllowed(p_objReq.get_header_value("Origin")))) {
            ctlReplyError(p_objRes, 403, "requests from another origin are refused");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The ONVIF service asks its own logins (WS-UsernameToken or HTTP
        // Digest, none for what ONVIF lets anyone ask) of the same users.
        if (bOnvif) return httplib::Server::HandlerResponse::Unhandled;
        return objImpl.checkLogin(p_objReq, p_objRes) ? httplib::Server::HandlerResponse::Unhandled
                                                      : httplib::Server::HandlerResponse::Handled;
    });
    // Refusals made by the HTTP layer itself (a request line too long, a
    // header that cannot be read) get a JSON reason like every other.
    objHttp.set_error_handler(
        httplib::Server::HandlerWithResponse([&objImpl](const httplib::Request& p_objReq, httplib::Response& p_objRes) {
            // Under /onvif/ every answer is SOAP: the refusals made before
            // the service (body cap, Host, Origin, path, method) become its
            // faults.
            if (objImpl.pOnvif && p_objReq.path.compare(0, 7, "/onvif/") == 0) {
                if (p_objRes.body.empty() && (p_objRes.status == 400 || p_objRes.status == 414))
                    CtlHttpServer::closeAfterResponse();
                if (p_objRes.get_header_value("Content-Type").compare(0, 20, "application/soap+xml") != 0)
                    ctlOnvifRefusal(p_objRes);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (!p_objRes.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            if (CtlHttpServer::requestTimedOut()) {
                ctlReplyError(p_objRes, 408, "the request did not arrive in time");
                return httplib::Server::HandlerResponse::Handled;
            }
            // A request the layer could not read leaves the connection
            // where nothing after it can be trusted: closed, and said so.
            if (p_objRes.status == 400 || p_objRes.status == 414) CtlHttpServer::closeAfterResponse();
            const char* szWhy = p_objRes.status == 413   ? "the request body is too large"
                                : p_objRes.status == 414 ? "the request target is too long"
                                : p_objRes.status == 404 ? "no such resource"
                                : p_objRes.status == 416 ? "the range cannot be served"
                                                         : "bad request: the request line or a header cannot be read";
            ctlReplyError(p_objRes, p_objRes.status, szWhy);
            return httplib::Server::HandlerResponse::Handled;
        }));
    objHttp.set_exception_handler([](const httplib::Request&, httplib::Response& p_objRes, std::exception_ptr) {
        ctlReplyError(p_objRes, 500, "internal error");
    });
    objImpl.routes();
    if (objImpl.pExtension) objImpl.pExtension->addRoutes(objImpl);
    if (p_stOptions.bOnvif && !ctlMountOnvif(objImpl, p_strError)) return false;
    int nPort = p_stOptions.nPort;
    if (nPort == 0) {
        nPort = objHttp.bind_to_any_port(p_stOptions.strListen);
    } else if (!objHttp.bind_to_port(p_stOptions.strListen, nPort)) {
        nPort = -1;
    }
    if (nPort <= 0) {
        p_strError = "cannot listen on " + p_stOptions.strListen + " port " + std::to_string(p_stOptions.nPort) +
                     " (in use, or not an address of this machine)";
        return false;
    }
    objHttp.widenBacklog();
    objImpl.nPort = nPort;
    if (p_stOptions.bOnvif && p_stOptions.nDiscoveryPort >= 0 && !ctlStartOnvifDiscovery(objImpl, p_strError))
        return false;
    return true;
}

int SensorServer::port() const { return m_pImpl->nPort; }

std::string SensorServer::url() const {
    const std::string& strListen = m_pImpl->stOptions.strListen;
    std::string strHost = ctlServeIsWildcard(strListen) ? "127.0.0.1" : strListen;
    if (strHost.find(':') != std::string::npos) strHost = "[" + strHost + "]";
    return std::string(m_pImpl->objHttp.tls() ? "https://" : "http://") + strHost + ":" +
           std::to_string(m_pImpl->nPort) + "/";
}

bool SensorServer::run() {
    {
        std::lock_guard<std::mutex> objGuard(m_pImpl->objStopLock);
        if (m_pImpl->bStopAsked) return true;
        m_pImpl->bInRun = true;
    }
    bool bOk = m_pImpl->objHttp.listen_after_bind();
    m_pImpl->bInRun = false;
    return bOk;
}

void SensorServer::stop() {
    {
        std::lock_guard<std::mutex> objGuard(m_pImpl->objStopLock);
        m_pImpl->bStopAsked = true;
    }
    // Event streams and ONVIF's waiting pulls end first: each holds a
    // worker the server's stop waits for.
    for (auto& pChannel : m_pImpl->vecChannels) pChannel->objEvents.stop();
    ctlStopOnvif(*m_pImpl);
    // A stop between run()'s start and the server's would be lost.
    while (m_pImpl->bInRun && !m_pImpl->objHttp.is_running()) std::this_thread::yield();
    m_pImpl->objHttp.stopAll();
}

bool ctlServeAvailable() { return true; }
