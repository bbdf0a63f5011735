// SPDX-License-Identifier: Apache-2.0
// The console's server: binding, the request guard (Host and Origin, body
// size, JSON errors), the journals and the state the page polls.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include "OpsJournal.h"
#include "IspCommands.h"
#include "OpsKeys.h"
#include "CtlMute.h"
#include "CtlServerInternal.h"
#include "QVTime.h"
#include "Simulator.h"

namespace {

// The server side of the web console: it moves the simulator's call journals into numbered,
// bounded queues, builds the state document the page polls, and guards requests before and around
// their handlers. A request first passes the Host and Origin checks, then its handler runs under
// one lock in ctlServeGuarded, which turns results and exceptions alike into JSON replies.
// CtlServer configures the HTTP server and registers the routes in bind(), which must succeed
// before run() serves. stop() works together with run() through two flags, so that a stop asked
// for early is not lost.
json ispEntry(uint64_t p_nSeq, const sim::IspCall& p_stCall) {
    // Indexed by the call's dir, 0 to 4. Another value is shown as its number, so dir 7 appears as
    // "7".
    static const char* const s_aszDir[] = {"SET", "GET", "RANGE", "CORRECT", "STATUS"};
    json objEntry = {
        {"seq", p_nSeq},
        {"channel", p_stCall.channel},
        {"dir", p_stCall.dir >= 0 && p_stCall.dir < 5 ? s_aszDir[p_stCall.dir] : std::to_string(p_stCall.dir)},
        {"cmd", p_stCall.cmd},
        {"name", ctlIspCmdName(p_stCall.cmd)},
        {"value", p_stCall.firstWord},
        {"result", p_stCall.result},
        {"text", ctlFormatIspCall(p_stCall)}};
    return objEntry;
}

}  // namespace

// ---- journal ----

void CtlServerJournal::pull() {
    // Drains the simulator's journal into the console's queue, so each call is taken over once and
    // keeps the number it gets here.
    std::vector<sim::IspCall> vecIsp = sim::ispJournal();
    sim::clearIspJournal();  // a call landing between the two is lost to the display only
    for (const sim::IspCall& stCall : vecIsp) {
        // Numbers go on rising when old entries are dropped at the KEEP limit, so a reader can
        // tell from them what it has already seen.
        m_dqIsp.push_back(ispEntry(m_nIspNext++, stCall));
        if (m_dqIsp.size() > KEEP) m_dqIsp.pop_front();
    }
    std::vector<sim::VideoCall> vecVideo = m_objSession.video().journal();
    m_objSession.video().clearJournal();
    for (const sim::VideoCall& stCall : vecVideo) {
        m_dqVideo.push_back({{"seq", m_nVideoNext++},
                             {"channel", stCall.channel},
                             {"cmd", stCall.cmd},
                             {"name", ctlVideoCmdName(stCall.cmd)},
                             {"value", stCall.value},
                             {"result", stCall.result},
                             {"text", ctlFormatVideoCall(stCall)}});
        if (m_dqVideo.size() > KEEP) m_dqVideo.pop_front();
    }
}

// Returns the newest entries numbered above p_nSince, at most p_nMax of them, oldest first. It
// walks back from the end: with entries 5 to 9, a since of 6 and a maximum of 2, it takes 9 and 8,
// stops at the maximum and returns 8 and 9. "next" is the number the next call will get, not that
// of the last entry.
json CtlServerJournal::since(bool p_bIsp, uint64_t p_nSince, size_t p_nMax) const {
    const std::deque<json>& dq = p_bIsp ? m_dqIsp : m_dqVideo;
    json objEntries = json::array();
    size_t nFirst = dq.size();
    while (nFirst > 0 && dq[nFirst - 1].at("seq").get<uint64_t>() > p_nSince && dq.size() - nFirst < p_nMax) --nFirst;
    for (size_t i = nFirst; i < dq.size(); ++i) objEntries.push_back(dq[i]);
    return {{"next", p_bIsp ? m_nIspNext : m_nVideoNext}, {"entries", objEntries}};
}

// ---- controller views ----

const SensorControlSet& CtlServerImpl::controls(bool p_bFresh) {
    // The description is kept between requests and made anew only when asked for or when the last
    // attempt failed. The returned reference is to the shared copy, which a later fresh call
    // overwrites.
    if (p_bFresh || !bHaveControls) {
        CtlMute objMute(objSession.muteLibrary());
        bHaveControls = describeSensorControls(objSession.controller(), stControls);
        if (!bHaveControls) throw CtlApiError(503, "the controller is not initialised");
    }
    return stControls;
}

std::vector<KeyVal> CtlServerImpl::currentValues() {
    std::vector<KeyVal> vecOut;
    // The cached description only says which keys are stored; the values are read from the
    // controller each time, so they are current even when the cache is old.
    for (const SensorControl& stCtl : controls().vecControls) {
        if (!stCtl.has(SNS_CTL_STORED)) continue;
        int nValue = 0;
        if (objSession.controller().getParameter(static_cast<int>(stCtl.nKey), nValue))
            vecOut.push_back({stCtl.nKey, nValue});
    }
    return vecOut;
}

// Compares the current values with the scheme's file and returns the keys that differ or are
// absent from it.
std::vector<u32> CtlServerImpl::unsavedKeys() {
    int nScheme = -1;
    objSession.controller().getParamScheme(nScheme);
    std::vector<u32> vecOut;
    if (nScheme < 0 || static_cast<u32>(nScheme) >= objSession.schemeSum())
        return vecOut;  // the factory row is never saved
    // A file that cannot be opened reads as empty, which makes every current value count as
    // unsaved.
    std::ifstream objFile(sim::hostPath(objSession.schemeFile(nScheme)), std::ios::binary);
    std::string strBytes((std::istreambuf_iterator<char>(objFile)), std::istreambuf_iterator<char>());
    std::map<u32, s32> mapSaved;
    // The file is read as raw KeyVal records one after another. An incomplete record at the end is
    // ignored: with 8-byte records, a file of 20 bytes gives two pairs and leaves 4 bytes.
    for (size_t i = 0; i + sizeof(KeyVal) <= strBytes.size(); i += sizeof(KeyVal)) {
        KeyVal stKv;
        // Copied with memcpy because the bytes in the string need not be aligned for a KeyVal.
        std::memcpy(&stKv, strBytes.data() + i, sizeof(stKv));
        // emplace does not overwrite, so the first record wins if a key occurs twice.
        mapSaved.emplace(stKv.key, stKv.value);
    }
    for (const KeyVal& stKv : currentValues()) {
        auto it = mapSaved.find(stKv.key);
        if (it == mapSaved.end() || it->second != stKv.value) vecOut.push_back(stKv.key);
    }
    return vecOut;
}

json CtlServerImpl::stateJson() {
    ISensorController& objCtl = objSession.controller();
    int nScheme = -1;
    int nAuto = 0;
    int nSchemeMode = 0;
    objCtl.getParamScheme(nScheme);
    objCtl.getParamMode(nAuto);
    // Every user row carries scheme 0's mode (the factory row may not).
    if (nScheme >= 0 && static_cast<u32>(nScheme) < objSession.schemeSum()) objCtl.getParameter(8000, nSchemeMode);
    QVSystemTime stNow = QVDeviceTime::getCurrentTime();
    char szClock[24];
    std::snprintf(szClock, sizeof(szClock), "%02u:%02u:%02u", stNow.wHour, stNow.wMinute, stNow.wSecond);
    // Pulled before the reply is built, so that isp_next and video_next count the calls made up to
    // now.
    objJournal.pull();
    json objUnsaved = unsavedKeys();
    return {{"scheme", nScheme},
            {"scheme_sum", objSession.schemeSum()},
            {"factory", nScheme >= 0 && static_cast<u32>(nScheme) == objSession.schemeSum()},
            {"scheme_mode", nSchemeMode},
            {"auto_switching", nAuto != 0},
            {"daynight", sim::ispValue(objSession.ispChannel(), IA_CMD_DN_STATE)},
            {"clock", szClock},
            {"clock_fixed", bClockFixed},
            {"unsaved", objUnsaved},
            {"isp_next", objJournal.nextIsp()},
            {"video_next", objJournal.nextVideo()}};
}

// ---- guard ----

bool CtlServerImpl::hostAllowed(const std::string& p_strHost) const {
    // nPort is the port really bound, not the one in the options, which may be 0 for a free port.
    return ctlServeHostAllowed(stOptions.strListen, nPort, p_strHost);
}

bool CtlServerImpl::originAllowed(const std::string& p_strOrigin) const {
    return ctlServeOriginAllowed(stOptions.strListen, nPort, p_strOrigin);
}

void ctlReplyError(httplib::Response& p_objRes, int p_nStatus, const std::string& p_strWhy, const json& p_objMore) {
    // Extra fields are kept only if they form an object; "error" is set after them and replaces a
    // field of that name.
    json objBody = p_objMore.is_object() ? p_objMore : json::object();
    objBody["error"] = p_strWhy;
    p_objRes.status = p_nStatus;
    // With the replace handler, invalid UTF-8 in a message becomes a replacement character; by
    // default dump() would throw while the error is being reported.
    p_objRes.set_content(objBody.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

json ctlRequestJson(const httplib::Request& p_objReq) {
    std::string strType = p_objReq.get_header_value("Content-Type");
    // Only the first 16 characters, the length of "application/json", are compared, so a suffix
    // such as "; charset=utf-8" is accepted.
    if (strType.compare(0, 16, "application/json") != 0)
        throw CtlApiError(415, "the body must be JSON (Content-Type: application/json)");
    // The false turns parse errors into a discarded value instead of an exception, which lets the
    // next line answer with its own reason.
    json objBody = json::parse(p_objReq.body, nullptr, false);
    if (objBody.is_discarded()) throw CtlApiError(400, "the body is not valid JSON");
    if (!objBody.is_object()) throw CtlApiError(400, "the body must be a JSON object");
    return objBody;
}

namespace {

// A field the body lacks or gives as another type, said without the JSON
// library's exception prefix.
std::string jsonReason(const json::exception& p_objError) {
    // The library's texts look like "[json.exception.out_of_range.403] key 'scheme' not found".
    // Everything up to "] " is cut, and the quoted name is picked out to give: missing field
    // "scheme".
    std::string strWhat = p_objError.what();
    size_t nEnd = strWhat.find("] ");
    if (strWhat.compare(0, 1, "[") == 0 && nEnd != std::string::npos) strWhat.erase(0, nEnd + 2);
    size_t nOpen = strWhat.find('\'');
    size_t nClose = nOpen == std::string::npos ? nOpen : strWhat.find('\'', nOpen + 1);
    // 403 is the library's id for a key that at() did not find; other out_of_range errors fall
    // through to the general text.
    if (dynamic_cast<const json::out_of_range*>(&p_objError) && p_objError.id == 403 && nClose != std::string::npos)
        return "missing field \"" + strWhat.substr(nOpen + 1, nClose - nOpen - 1) + "\"";
    if (dynamic_cast<const json::type_error*>(&p_objError)) return "a field has the wrong type: " + strWhat;
    return "bad request: " + strWhat;
}

}  // namespace

void ctlServeGuarded(CtlServerImpl& p_objImpl, httplib::Response& p_objRes, const std::function<json()>& p_fnHandler) {
    // The catch clauses go from the specific to the general: json::exception derives from
    // std::exception, so behind it a faulty request would be answered with 500 instead of 400.
    try {
        // One lock for all guarded handlers, so they use the session and the cached state one at a
        // time. It is released before a catch clause runs, and handlers must not take it again.
        std::lock_guard<std::mutex> objGuard(p_objImpl.objLock);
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

CtlServer::CtlServer(CtlSession& p_objSession) : m_pImpl(new CtlServerImpl(p_objSession)) {
    // A negative hour in the settings stands for no fixed clock.
    m_pImpl->bClockFixed = p_objSession.settings().nClockHour >= 0;
}

CtlServer::~CtlServer() { stop(); }

// Handlers and routes are all in place before the port is bound, and nPort is stored only after
// that succeeded. Requests are served only once run() is called.
bool CtlServer::bind(const CtlServeOptions& p_stOptions, std::string& p_strError) {
    CtlServerImpl& objImpl = *m_pImpl;
    objImpl.stOptions = p_stOptions;
    // A browser that goes away mid-answer, or a simulated day that ends
    // before reading its input, must cost an error, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    httplib::Server& objHttp = objImpl.objHttp;
    objHttp.set_payload_max_length(p_stOptions.nBodyMax);
    // The library's default adds SO_REUSEPORT, under which a second console
    // on a port in use binds too and the kernel splits the requests between
    // the two controllers; SO_REUSEADDR alone still allows a quick restart.
    objHttp.set_socket_options([](socket_t p_nSock) {
        int nYes = 1;
        setsockopt(p_nSock, SOL_SOCKET, SO_REUSEADDR, &nYes, sizeof(nYes));
    });
    // In this library a kept-alive connection occupies a worker thread, so idle ones are let go
    // after 2 seconds.
    objHttp.set_keep_alive_timeout(2);
    objHttp.set_default_headers({{"Cache-Control", "no-store"},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"X-Frame-Options", "DENY"},
                                 {"Content-Security-Policy",
                                  "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                                  "connect-src 'self'; frame-ancestors 'none'"}});
    // Runs before any route is looked up; returning Handled ends the request with the reply
    // already set.
    objHttp.set_pre_routing_handler([&objImpl](const httplib::Request& p_objReq, httplib::Response& p_objRes) {
        if (!objImpl.hostAllowed(p_objReq.get_header_value("Host"))) {
            ctlReplyError(p_objRes, 403, "the Host header does not name this server");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Origin is checked only when present, since programs other than browsers and ordinary
        // page loads usually do not send it. Host is checked on every request, and a missing one
        // arrives as an empty string.
        if (p_objReq.has_header("Origin") && !objImpl.originAllowed(p_objReq.get_header_value("Origin"))) {
            ctlReplyError(p_objRes, 403, "requests from another origin are refused");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Refusals made by the HTTP layer itself (unknown path, body too large)
    // get a JSON reason like every other.
    objHttp.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& p_objRes) {
            // A reply that already has a body, such as one from ctlReplyError, keeps its own
            // reason; only bare status codes are filled in here.
            if (!p_objRes.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            const char* szWhy = p_objRes.status == 413   ? "the request body is too large"
                                : p_objRes.status == 404 ? "no such resource"
                                                         : "bad request";
            ctlReplyError(p_objRes, p_objRes.status, szWhy);
            return httplib::Server::HandlerResponse::Handled;
        }));
    // Catches what is thrown outside ctlServeGuarded, and gives no detail of the exception.
    objHttp.set_exception_handler([](const httplib::Request&, httplib::Response& p_objRes, std::exception_ptr) {
        ctlReplyError(p_objRes, 500, "internal error");
    });
    objImpl.routes();
    int nPort = p_stOptions.nPort;
    if (nPort == 0) {
        nPort = objHttp.bind_to_any_port(p_stOptions.strListen);
    } else if (!objHttp.bind_to_port(p_stOptions.strListen, nPort)) {
        nPort = -1;
    }
    // Covers both ways of binding: bind_to_any_port returns a negative number on failure, and the
    // branch for a fixed port sets -1 itself.
    if (nPort <= 0) {
        p_strError = "cannot listen on " + p_stOptions.strListen + " port " + std::to_string(p_stOptions.nPort) +
                     " (in use, or not an address of this machine)";
        return false;
    }
    objImpl.nPort = nPort;
    return true;
}

int CtlServer::port() const { return m_pImpl->nPort; }

std::string CtlServer::url() const {
    const std::string& strListen = m_pImpl->stOptions.strListen;
    // A wildcard address is one to listen on, not one to open in a browser, so the link names the
    // loopback address instead.
    std::string strHost = ctlServeIsWildcard(strListen) ? "127.0.0.1" : strListen;
    if (strHost.find(':') != std::string::npos) strHost = "[" + strHost + "]";
    return "http://" + strHost + ":" + std::to_string(m_pImpl->nPort) + "/";
}

bool CtlServer::run() {
    {
        std::lock_guard<std::mutex> objGuard(m_pImpl->objStopLock);
        // A stop() that came first makes run() return true without serving. The flag is not
        // cleared here, so a stopped server does not start again.
        if (m_pImpl->bStopAsked) return true;
        // Set under the same lock as bStopAsked, so either run() sees the request to stop or
        // stop() sees that run() is under way.
        m_pImpl->bInRun = true;
    }
    bool bOk = m_pImpl->objHttp.listen_after_bind();
    m_pImpl->bInRun = false;
    return bOk;
}

// May be called more than once, as the destructor calls it again after an explicit stop.
void CtlServer::stop() {
    {
        std::lock_guard<std::mutex> objGuard(m_pImpl->objStopLock);
        m_pImpl->bStopAsked = true;
    }
    // A stop between run()'s start and the server's would be lost.
    while (m_pImpl->bInRun && !m_pImpl->objHttp.is_running()) std::this_thread::yield();
    m_pImpl->objHttp.stop();
}

bool ctlServeAvailable() { return true; }
