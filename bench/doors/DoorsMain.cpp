// SPDX-License-Identifier: Apache-2.0
// doors_bench: what a request costs at each door of `serve --onvif`, over
// one kept-alive connection, beside a bare cpp-httplib server answering a
// fixed body (the floor), in one process over a temporary sandbox.
//   doors_bench time [ROUNDS [N]]  wall and server CPU per request, each
//                                  door and the floor N requests a round,
//                                  alternately, ROUNDS rounds; medians
//   doors_bench run DOOR N         N requests of DOOR after a warm-up, for
//                                  callgrind (--separate-threads=yes): the
//                                  server's threads are every file but the
//                                  main thread's, and a run of N less one
//                                  of 0 is what the N requests cost
//   doors_bench signed N           N correctly signed ONVIF requests in a
//                                  row: how many were answered, and the
//                                  resident memory before and after
//   doors_bench memory N           N mixed requests (console and ONVIF,
//                                  with and without logins, event streams
//                                  opened and closed) after a warm-up: the
//                                  resident memory as it goes
//   doors_bench list               the doors
#include <httplib.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "auth/Crypto.h"
#include "auth/Token.h"
#include "auth/Users.h"
#include "sim/console/Server.h"
#include "sim/Session.h"
#include "SensorKeys.h"

namespace fs = std::filesystem;

namespace {

const char* const USER = "bench";
// Used twice with USER: World::open stores the pair in the sandbox's users file, and
// signedEnvelope computes digests from it. The two uses have to agree, or signed requests would be
// refused.
const char* const PASSWORD = "bench-password";
// Both prefixes are declared on the operation element, so inner content such as tt:Brightness in a
// SetImagingSettings body resolves without declaring its own.
const char* const IMG_NS =
    "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\"";

// Seconds read from the given POSIX clock as a double. The result has meaning only as a difference
// between two readings of the same clock; the callers use the monotonic, process CPU and thread
// CPU clocks.
double cpuSeconds(clockid_t p_nClock) {
    timespec st;
    clock_gettime(p_nClock, &st);
    return st.tv_sec + st.tv_nsec * 1e-9;
}

double wallSeconds() { return cpuSeconds(CLOCK_MONOTONIC); }

// Resident set size of this process in kB, or -1 when no VmRSS line is found. Client and servers
// share the process, so the figure covers them all. The offset 6 skips the label "VmRSS:", and
// atol skips the blanks after it and stops at the unit.
long rssKb() {
    std::ifstream objIn("/proc/self/status");
    std::string strLine;
    while (std::getline(objIn, strLine))
        if (strLine.compare(0, 6, "VmRSS:") == 0) return std::atol(strLine.c_str() + 6);
    return -1;
}

// Current UTC time to the second, as in 2024-01-31T08:05:09Z: 20 characters and the terminator,
// within the 32 bytes. Requests signed in the same second get the same text, so the nonce has to
// tell them apart.
std::string isoNow() {
    char szBuf[32];
    time_t nNow = time(nullptr);
    struct tm stTm;
    gmtime_r(&nNow, &stTm);
    std::strftime(szBuf, sizeof(szBuf), "%Y-%m-%dT%H:%M:%SZ", &stTm);
    return szBuf;
}

// An ONVIF request around p_strBody's operation, signed with a fresh nonce
// as a client sends it.
std::string signedEnvelope(const std::string& p_strBody, bool p_bSigned = true) {
    // Counts across all calls, so no two envelopes of one process carry the same nonce. The doors
    // run on the main thread, which is why a plain integer is enough.
    static uint64_t s_nNonce = 0;
    std::string strHeader;
    if (p_bSigned) {
        const std::string strNonce = "doors-bench-" + std::to_string(++s_nNonce) + "-0123456789abcdef";
        // Taken once and used both in the digest and in the Created element. Two calls to isoNow
        // could straddle a second, and the digest would then no longer match the header.
        const std::string strCreated = isoNow();
        // The digest is computed over the raw nonce, while the Nonce element carries it in Base64.
        // When p_bSigned is false this header stays empty and the envelope has just a body.
        strHeader =
            "<s:Header><wsse:Security s:mustUnderstand=\"1\" "
            "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
            "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
            "<wsse:UsernameToken><wsse:Username>" +
            std::string(USER) +
            "</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
            "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
            authUsernameTokenDigest(strNonce, strCreated, PASSWORD) +
            "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
            "oasis-200401-soap-message-security-1.0#Base64Binary\">" +
            authBase64Encode(strNonce) + "</wsse:Nonce><wsu:Created>" + strCreated +
            "</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
           "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">" +
           strHeader + "<s:Body>" + p_strBody + "</s:Body></s:Envelope>";
}

// An ONVIF Imaging request.
std::string signedImaging(const std::string& p_strOp, const std::string& p_strInner, bool p_bSigned = true) {
    return signedEnvelope("<timg:" + p_strOp + " " + IMG_NS +
                              "><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>" + p_strInner +
                              "</timg:" + p_strOp + ">",
                          p_bSigned);
}

// The daemon over a fresh work folder, and the floor beside it.
class World {
public:
    // Brings everything up in dependency order: folder, session, users file, daemon, floor,
    // clients, then the floor's body. A false return can leave any prefix of these steps done, so
    // the caller still has to call close, which copes with each partial state.
    bool open(std::string& p_strError) {
        char szTemplate[] = "/tmp/doors-bench-XXXXXX";
        if (!mkdtemp(szTemplate)) return false;
        // Recorded before any later step can fail, so that close can remove the folder.
        m_strDir = szTemplate;
        const std::string strRoot = m_strDir + "/root";
        CtlSettings stSettings;
        stSettings.strRoot = strRoot;
        stSettings.strSeed = SENSOR_SAMPLE_DIR;
        stSettings.bQuiet = true;
        if (!m_objSession.open(stSettings, p_strError)) return false;
        AuthUsers objUsers;
        // The users file is written before the server is bound with its path in strUsersFile, so
        // the login the signed requests use is there from the start.
        if (!objUsers.add({USER, AuthLevel::Administrator, PASSWORD}, p_strError) ||
            !objUsers.save(authUsersPath(strRoot), p_strError))
            return false;
        m_pServer.reset(new CtlServer(m_objSession));
        CtlServeOptions stOptions;
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The real
        // number is read back from port() once bind has succeeded.
        stOptions.nPort = 0;
        stOptions.bOnvif = true;
        stOptions.strUsersFile = authUsersPath(strRoot);
        if (!m_pServer->bind(stOptions, p_strError)) return false;
        // run gets a thread of its own, apart from the main thread that acts as client. timeDoors
        // relies on this split to tell server CPU from client CPU.
        m_objServer = std::thread([this]() { m_pServer->run(); });
        m_nPort = m_pServer->port();
        m_strHost = "127.0.0.1:" + std::to_string(m_nPort);

        m_objFloor.set_tcp_nodelay(true);
        // The handler reads m_strFloorBody when a request arrives, not when it is registered. The
        // body can therefore be filled in further down, as long as that happens before the first
        // GET /floor.
        m_objFloor.Get("/floor", [this](const httplib::Request&, httplib::Response& p_objRes) {
            p_objRes.set_content(m_strFloorBody, "application/json");
        });
        m_nFloorPort = m_objFloor.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop is called, hence the separate thread. The loop after
        // it holds open back until the floor accepts requests.
        m_objFloorThread = std::thread([this]() { m_objFloor.listen_after_bind(); });
        while (!m_objFloor.is_running()) std::this_thread::yield();
        m_pClient = client(m_nPort);
        m_pFloorClient = client(m_nFloorPort);
        // The floor answers what GET /api/values answers.
        httplib::Result objRes = m_pClient->Get("/api/values", headers());
        if (!objRes || objRes->status != 200) {
            p_strError = "the console does not answer GET /api/values";
            return false;
        }
        // With the same bytes sent by both servers, the gap between the floor and GET /api/values
        // comes from producing the answer rather than from its size.
        m_strFloorBody = objRes->body;
        return true;
    }

    // Also works after an open that failed halfway, through the joinable and null checks. It has
    // to run before a World with started threads is destroyed, since destroying a joinable
    // std::thread ends the program.
    void close() {
        // Clients go first, which closes their kept-alive connections before the servers are told
        // to stop.
        m_pClient.reset();
        m_pFloorClient.reset();
        m_objFloor.stop();
        if (m_objFloorThread.joinable()) m_objFloorThread.join();
        // Stop, join, reset, then close the session: the thread is inside m_pServer->run(), so the
        // server must outlive it, and the server was built on m_objSession, so the session must
        // outlive the server.
        if (m_pServer) m_pServer->stop();
        if (m_objServer.joinable()) m_objServer.join();
        m_pServer.reset();
        m_objSession.close();
        std::error_code ec;
        if (!m_strDir.empty()) fs::remove_all(m_strDir, ec);
    }

    std::unique_ptr<httplib::Client> client(int p_nPort) {
        std::unique_ptr<httplib::Client> p(new httplib::Client("127.0.0.1", p_nPort));
        p->set_keep_alive(true);
        p->set_tcp_nodelay(true);
        // Ten seconds is longer than the five a PullMessages request asks the server to wait, so a
        // pull with nothing to deliver can still be answered before the client gives up.
        p->set_read_timeout(10, 0);
        return p;
    }
    httplib::Headers headers() const { return {{"Host", m_strHost}}; }
    int port() const { return m_nPort; }
    httplib::Client& console() { return *m_pClient; }
    httplib::Client& floor() { return *m_pFloorClient; }
    ISensorController& controller() { return m_objSession.controller(); }

private:
    std::string m_strDir;
    CtlSession m_objSession;
    std::unique_ptr<CtlServer> m_pServer;
    std::thread m_objServer;
    int m_nPort = 0;
    std::string m_strHost;
    httplib::Server m_objFloor;
    std::thread m_objFloorThread;
    int m_nFloorPort = 0;
    std::string m_strFloorBody;
    std::unique_ptr<httplib::Client> m_pClient;
    std::unique_ptr<httplib::Client> m_pFloorClient;
};

// Points at main's local World and owns nothing. main sets it before any door is called; the door
// table can be built and listed while it is still null, because the lambdas read it when they run.
World* g_pWorld = nullptr;
int g_nFlip = 0;  // alternates the values a set sends, so each is a change

// True when a response came, its status is 200 and, if p_szMust is given, its body contains that
// text. The text check catches a 200 whose content is not the expected answer.
bool ok(const httplib::Result& p_objRes, const char* p_szMust = nullptr) {
    return p_objRes && p_objRes->status == 200 &&
           (p_szMust == nullptr || p_objRes->body.find(p_szMust) != std::string::npos);
}

bool soap(const std::string& p_strBody, const char* p_szMust) {
    return ok(
        g_pWorld->console().Post("/onvif/imaging_service", g_pWorld->headers(), p_strBody, "application/soap+xml"),
        p_szMust);
}

const char* const TEV_NS = "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\"";

// One ONVIF event delivery: a value the controller is given, then the
// PullMessages of a pull point made at the first call, which answers with
// its message.
bool pullPoint() {
    // Kept for the life of the process, so the subscription is created once and later calls cost
    // one change and one pull.
    static std::string s_strPath;
    const std::string strPull = std::string("<tev:PullMessages ") + TEV_NS +
                                "><tev:Timeout>PT5S</tev:Timeout><tev:MessageLimit>10</tev:MessageLimit>"
                                "</tev:PullMessages>";
    if (s_strPath.empty()) {
        httplib::Result objRes =
            g_pWorld->console().Post("/onvif/events_service", g_pWorld->headers(),
                                     signedEnvelope(std::string("<tev:CreatePullPointSubscription ") + TEV_NS +
                                                    "><tev:InitialTerminationTime>PT1H</tev:InitialTerminationTime>"
                                                    "</tev:CreatePullPointSubscription>"),
                                     "application/soap+xml");
        if (!ok(objRes, "/onvif/Subscription_")) return false;
        size_t nAt = objRes->body.find("/onvif/Subscription_");
        s_strPath = objRes->body.substr(nAt, objRes->body.find('<', nAt) - nAt);
        // The properties' first values.
        g_pWorld->console().Post(s_strPath, g_pWorld->headers(), signedEnvelope(strPull), "application/soap+xml");
    }
    // Toggling the low bit makes successive calls send 40, 41, 40 and so on. A repeated value
    // might not count as a change, and the pull would then have nothing to wait for. The first
    // pull above has already taken the initial values.
    g_nFlip ^= 1;
    g_pWorld->controller().setParameter(KEY_BRIGHTNESS, 40 + g_nFlip, true);
    return ok(g_pWorld->console().Post(s_strPath, g_pWorld->headers(), signedEnvelope(strPull), "application/soap+xml"),
              "VideoSource/ImagingSettings");
}

// One stream of /api/events, each event the answer to a value the
// controller was given: n deliveries.
bool events(int p_nCount) {
    // A stream holds its connection until it ends, so it gets a client of its own and the shared
    // console connection stays usable for the other doors.
    std::unique_ptr<httplib::Client> pClient = g_pWorld->client(g_pWorld->port());
    int nSeen = 0;
    std::string strPending;
    auto fnChange = [&]() {
        g_nFlip ^= 1;
        g_pWorld->controller().setParameter(KEY_BRIGHTNESS, 40 + g_nFlip, true);
    };
    bool bStarted = false;
    httplib::Result objRes = pClient->Get("/api/events", g_pWorld->headers(), [&](const char* p_pData, size_t p_nLen) {
        // Data arrives in pieces that need not match event boundaries: one piece may hold half an
        // event or several. The text is gathered here and consumed up to each blank line; an
        // incomplete tail waits for the next piece.
        strPending.append(p_pData, p_nLen);
        for (size_t nEnd; (nEnd = strPending.find("\n\n")) != std::string::npos;) {
            const std::string strEvent = strPending.substr(0, nEnd);
            strPending.erase(0, nEnd + 2);
            if (!bStarted && strEvent.compare(0, 12, "event: state") == 0) {
                bStarted = true;
                fnChange();
            } else if (strEvent.compare(0, 12, "event: value") == 0) {
                // Returning false makes the client drop the stream, which is how it ends. The
                // library reports that as a cancelled request, so success is judged by nSeen and
                // not by objRes.
                if (++nSeen >= p_nCount) return false;
                fnChange();
            }
        }
        return true;
    });
    return nSeen >= p_nCount;
}

// One row of the benchmark. The part of szName before a colon is the short name accepted on the
// command line, and a name starting with "events" makes timeDoors and runDoor send the whole count
// down one stream.
struct Door {
    const char* szName;
    std::function<bool()> fnOnce;  // one request; false when it failed
    bool bFloor;
};

const std::vector<Door>& doors() {
    // The order matters: timeDoors takes the first entry as the floor it divides by. The names
    // matter too, since its ratio table looks doors up by their full text.
    static const std::vector<Door> s_vecDoors = {
        {"floor: bare cpp-httplib, fixed body", [] { return ok(g_pWorld->floor().Get("/floor")); }, true},
        {"GET /api/values", [] { return ok(g_pWorld->console().Get("/api/values", g_pWorld->headers())); }, false},
        {"POST /api/values",
         [] {
             g_nFlip ^= 1;
             const std::string strBody = "{\"key\":\"KEY_BRIGHTNESS\",\"value\":" + std::to_string(50 + g_nFlip) + "}";
             return ok(g_pWorld->console().Post("/api/values", g_pWorld->headers(), strBody, "application/json"));
         },
         false},
        {"GET /api/state", [] { return ok(g_pWorld->console().Get("/api/state", g_pWorld->headers())); }, false},
        {"events: one delivery", [] { return events(1); }, false},
        {"pull point: one delivery", [] { return pullPoint(); }, false},
        {"GetImagingSettings", [] { return soap(signedImaging("GetImagingSettings", ""), "Brightness"); }, false},
        {"SetImagingSettings",
         [] {
             g_nFlip ^= 1;
             // Not persisted (ONVIF's default is to save): a set as POST /api/values makes it.
             return soap(signedImaging("SetImagingSettings",
                                       "<timg:ImagingSettings><tt:Brightness>" + std::to_string(60 + g_nFlip) +
                                           "</tt:Brightness></timg:ImagingSettings>"
                                           "<timg:ForcePersistence>false</timg:ForcePersistence>"),
                         "SetImagingSettingsResponse");
         },
         false},
        {"GetOptions", [] { return soap(signedImaging("GetOptions", ""), "Brightness"); }, false},
    };
    return s_vecDoors;
}

// Accepts the full name or the part before the colon, so "events" and "events: one delivery" find
// the same door. A name without a colon is compared whole, because substr with npos keeps
// everything. The pointer stays valid, as the table is static and constant.
const Door* doorNamed(const std::string& p_strName) {
    for (const Door& stDoor : doors()) {
        std::string strShort = stDoor.szName;
        strShort = strShort.substr(0, strShort.find(':'));
        if (p_strName == stDoor.szName || p_strName == strShort) return &stDoor;
    }
    return nullptr;
}

// Takes a copy because sorting reorders it. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 yields 3. An empty list yields 0.
double median(std::vector<double> p_vec) {
    std::sort(p_vec.begin(), p_vec.end());
    return p_vec.empty() ? 0 : p_vec[p_vec.size() / 2];
}

// Server CPU is what the process used less what this thread used, since the client side runs here.
// The setParameter calls made by the event doors also run on this thread, so their own time falls
// on the client's side. Returns 1 at the first failed door, without printing a table.
int timeDoors(int p_nRounds, int p_nCount) {
    const std::vector<Door>& vecDoors = doors();
    std::vector<std::vector<double>> vecWall(vecDoors.size()), vecCpu(vecDoors.size());
    // A round of each first, unmeasured: connections open, descriptors built.
    for (const Door& stDoor : vecDoors)
        for (int i = 0; i < 20; ++i) stDoor.fnOnce();
    for (int nRound = 0; nRound < p_nRounds; ++nRound) {
        for (size_t d = 0; d < vecDoors.size(); ++d) {
            // An event delivery is counted one stream at a time: the stream's
            // opening is shared by the round's deliveries.
            const bool bEvents = std::strncmp(vecDoors[d].szName, "events", 6) == 0;
            const double tWall = wallSeconds();
            const double tProcess = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            const double tClient = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            bool bOk = true;
            if (bEvents)
                bOk = events(p_nCount);
            else
                for (int i = 0; i < p_nCount && bOk; ++i) bOk = vecDoors[d].fnOnce();
            // The thread clock is read after the process clock at the start and before it at the
            // end. The client's interval thus lies inside the process's, and the subtraction does
            // not remove client time that the process figure lacks.
            const double dClient = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - tClient;
            const double dProcess = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - tProcess;
            if (!bOk) {
                std::fprintf(stderr, "doors_bench: %s failed\n", vecDoors[d].szName);
                return 1;
            }
            // Seconds for the batch become microseconds per request: 0.05 s over 200 requests is
            // 250 us.
            vecWall[d].push_back((wallSeconds() - tWall) / p_nCount * 1e6);
            vecCpu[d].push_back((dProcess - dClient) / p_nCount * 1e6);
        }
    }
    std::printf("%d rounds of %d requests each, kept alive, medians per request\n", p_nRounds, p_nCount);
    std::printf("| door | wall us | server CPU us | server CPU x floor |\n|---|---:|---:|---:|\n");
    const double dFloor = median(vecCpu[0]);
    std::vector<double> vecCpuMedian;
    for (size_t d = 0; d < vecDoors.size(); ++d) {
        vecCpuMedian.push_back(median(vecCpu[d]));
        std::printf("| %s | %.1f | %.1f | %.1f |\n", vecDoors[d].szName, median(vecWall[d]), vecCpuMedian[d],
                    dFloor > 0 ? vecCpuMedian[d] / dFloor : 0);
    }
    // Looks up a median by exact door name. An unknown name gives 0, which the ratio line prints
    // as 0 instead of dividing by it.
    auto fnCpu = [&](const char* p_szName) {
        for (size_t d = 0; d < vecDoors.size(); ++d)
            if (std::strcmp(vecDoors[d].szName, p_szName) == 0) return vecCpuMedian[d];
        return 0.0;
    };
    struct Ratio {
        const char* szA;
        const char* szB;
    };
    const Ratio aRatios[] = {{"GetImagingSettings", "GET /api/values"},
                             {"SetImagingSettings", "POST /api/values"},
                             {"GET /api/state", "GET /api/values"}};
    std::printf("server CPU ratios:");
    for (const Ratio& st : aRatios)
        std::printf(" %s / %s %.2f;", st.szA, st.szB, fnCpu(st.szB) > 0 ? fnCpu(st.szA) / fnCpu(st.szB) : 0);
    std::printf("\n");
    return 0;
}

// Returns 2 for an unknown door, 1 when a request failed and 0 otherwise. The 20 warm-up calls are
// made for every count, so they cancel out when a run of 0 is subtracted from a run of N.
int runDoor(const std::string& p_strName, int p_nCount) {
    const Door* pDoor = doorNamed(p_strName);
    if (!pDoor) {
        std::fprintf(stderr, "doors_bench: no door '%s' (doors_bench list)\n", p_strName.c_str());
        return 2;
    }
    const bool bEvents = p_strName.compare(0, 6, "events") == 0;
    for (int i = 0; i < 20; ++i) pDoor->fnOnce();
    bool bOk = true;
    // A count of 0 must send nothing more, yet events(0) would still open a stream and make a
    // change, so it is skipped here.
    if (bEvents && p_nCount > 0)
        bOk = events(p_nCount);
    else if (!bEvents)
        for (int i = 0; i < p_nCount && bOk; ++i) bOk = pDoor->fnOnce();
    return bOk ? 0 : 1;
}

int signedRun(int p_nCount) {
    for (int i = 0; i < 200; ++i) doors()[5].fnOnce();
    // Read after the warm-up, so memory that the first requests allocate and keep is not counted
    // as growth.
    const long nBefore = rssKb();
    int nAnswered = 0;
    for (int i = 0; i < p_nCount; ++i) nAnswered += doors()[5].fnOnce() ? 1 : 0;
    const long nAfter = rssKb();
    std::printf(
        "%d correctly signed GetImagingSettings in a row: %d answered, %d refused; resident memory %ld kB "
        "before, %ld kB after (%+ld kB)\n",
        p_nCount, nAnswered, p_nCount - nAnswered, nBefore, nAfter, nAfter - nBefore);
    return nAnswered == p_nCount ? 0 : 1;
}

int memoryRun(int p_nCount) {
    // The mix: every door but the floor, ONVIF without a login (refused),
    // a wrong login, and an event stream opened and closed.
    std::vector<std::function<bool()>> vecMix;
    for (const Door& stDoor : doors())
        if (!stDoor.bFloor) vecMix.push_back(stDoor.fnOnce);
    vecMix.push_back([] {
        httplib::Result objRes =
            g_pWorld->console().Post("/onvif/imaging_service", g_pWorld->headers(),
                                     signedImaging("GetImagingSettings", "", false), "application/soap+xml");
        // Here the refusal is the expected result: 401 counts as success, and an unsigned request
        // that is answered counts as a failure.
        return objRes && objRes->status == 401;
    });
    // A tenth of the run, but at least 1000 requests: 100000 gives 10000, and 5000 gives 1000
    // instead of 500.
    const int nWarm = std::max(1000, p_nCount / 10);
    int nFailed = 0;
    for (int i = 0; i < nWarm; ++i) nFailed += vecMix[i % vecMix.size()]() ? 0 : 1;
    const long nStart = rssKb();
    long nPeak = nStart;
    std::printf("after %d requests of warm-up: %ld kB resident\n", nWarm, nStart);
    for (int i = 1; i <= p_nCount; ++i) {
        nFailed += vecMix[i % vecMix.size()]() ? 0 : 1;
        // Reports about ten times: every 10000 requests for 100000. Below ten requests the step
        // would be 0 and the modulo undefined, so it becomes 1. The peak is taken from these
        // samples, so a shorter spike between two of them goes unseen.
        if (i % (p_nCount / 10 > 0 ? p_nCount / 10 : 1) == 0) {
            long nNow = rssKb();
            nPeak = std::max(nPeak, nNow);
            std::printf("after %d mixed requests: %ld kB resident (%+ld kB)\n", i, nNow, nNow - nStart);
        }
    }
    std::printf("%d mixed requests: resident memory %+ld kB at the end, at most %+ld kB; %d failed\n", p_nCount,
                rssKb() - nStart, nPeak - nStart, nFailed);
    // nFailed includes failures during the warm-up, so those also make the run return 1.
    return nFailed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string strMode = argc > 1 ? argv[1] : "time";
    // Handled before the World is opened, so listing the doors starts no server and creates no
    // folder.
    if (strMode == "list") {
        for (const Door& stDoor : doors()) {
            std::string strShort = stDoor.szName;
            std::printf("%s\n", strShort.substr(0, strShort.find(':')).c_str());
        }
        return 0;
    }
    World objWorld;
    g_pWorld = &objWorld;
    std::string strError;
    if (!objWorld.open(strError)) {
        std::fprintf(stderr, "doors_bench: %s\n", strError.c_str());
        // Needed after a failed open as well, to join the threads that had started and remove the
        // temporary folder.
        objWorld.close();
        return 1;
    }
    // Stays 2 when the mode is unknown or run lacks its door or count, the same code runDoor gives
    // for an unknown door. Every mode falls through to close below, so the sandbox is removed
    // whatever the result.
    int nRet = 2;
    if (strMode == "time") {
        nRet = timeDoors(argc > 2 ? std::atoi(argv[2]) : 11, argc > 3 ? std::atoi(argv[3]) : 200);
    } else if (strMode == "run" && argc > 3) {
        nRet = runDoor(argv[2], std::atoi(argv[3]));
    } else if (strMode == "signed") {
        nRet = signedRun(argc > 2 ? std::atoi(argv[2]) : 18000);
    } else if (strMode == "memory") {
        nRet = memoryRun(argc > 2 ? std::atoi(argv[2]) : 100000);
    } else {
        std::fprintf(stderr, "usage: doors_bench time [ROUNDS [N]] | run DOOR N | signed N | memory N | list\n");
    }
    objWorld.close();
    return nRet;
}
