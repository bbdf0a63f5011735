// SPDX-License-Identifier: Apache-2.0
// The Device service: what a client asks first (the clock, the services,
// the camera) and the users.
#include <ctime>
#include <functional>
#include "onvif/Events.h"
#include "onvif/Ops.h"

namespace onvifsoap {

namespace {

// Answers the Device service's operations. Each handler returns the response body as text it puts
// together itself, and a request it cannot accept ends in an ONVIF fault through fail or failArg.
// The handlers are reached through the table at the end, which pairs each operation name with its
// access class. Operations that change users work in two stages: the request's parts are parsed
// and checked first, then changeUsers runs the change as one step, so a refused request leaves the
// users as they were.
std::string systemDateAndTime(Service::Call& p_stCall) {
    time_t nNow = p_stCall.stConfig.fnNow();
    struct tm stTm;
    // gmtime_r fills a struct of the caller's own, so requests on several threads share no buffer,
    // and it gives UTC, as the answer's UTC0 and UTCDateTime say. tm_year counts from 1900 and
    // tm_mon from 0: for nNow 0 they are 70 and 0, sent as 1970 and 1.
    gmtime_r(&nNow, &stTm);
    std::string strTime = "<tt:Time><tt:Hour>" + std::to_string(stTm.tm_hour) + "</tt:Hour><tt:Minute>" +
                          std::to_string(stTm.tm_min) + "</tt:Minute><tt:Second>" + std::to_string(stTm.tm_sec) +
                          "</tt:Second></tt:Time><tt:Date><tt:Year>" + std::to_string(stTm.tm_year + 1900) +
                          "</tt:Year><tt:Month>" + std::to_string(stTm.tm_mon + 1) + "</tt:Month><tt:Day>" +
                          std::to_string(stTm.tm_mday) + "</tt:Day></tt:Date>";
    return "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>Manual</tt:DateTimeType>"
           "<tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone>"
           "<tt:UTCDateTime>" +
           strTime + "</tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>";
}

// Works in two passes: the first checks each Category and refuses the whole request at the first
// bad one, the second writes the sections. They come in the fixed order below, whatever order was
// asked: Media then Events is answered with Events, then Media.
std::string capabilities(Service::Call& p_stCall) {
    // ONVIF's categories: the ones this camera serves, NoSuchService for
    // the others, and a word not among them a bad argument.
    static const char* const s_aServed[] = {"All", "Device", "Events", "Imaging", "Media"};
    static const char* const s_aOthers[] = {"Analytics", "PTZ"};
    std::vector<std::string> vecWanted;
    for (const XNode& stPart : p_stCall.stOp.vecChildren) {
        if (stPart.strLocal != "Category") failArg("unexpected <" + stPart.strLocal + ">");
        const std::string strWanted = stPart.trimmed();
        bool bServed = false;
        for (const char* sz : s_aServed) bServed = bServed || strWanted == sz;
        // Kept apart from the served names so that a service ONVIF knows but this camera lacks
        // gets NoSuchService; PTZ would otherwise fall to the bad argument below.
        for (const char* sz : s_aOthers)
            if (strWanted == sz)
                fail("env:Receiver", "ter:ActionNotSupported", "ter:NoSuchService",
                     "this camera offers no " + strWanted + " service");
        if (!bServed) failArg("'" + strWanted + "' is no capability category");
        vecWanted.push_back(strWanted);
    }
    if (vecWanted.empty()) vecWanted.push_back("All");
    // A name given twice does no harm: want only asks whether it is in the list, so a section is
    // written at most once.
    auto want = [&](const char* p_sz) {
        for (const std::string& str : vecWanted)
            if (str == "All" || str == p_sz) return true;
        return false;
    };
    // The media2 service has no section here; a client finds it through services().
    std::string strOut = "<tds:GetCapabilitiesResponse><tds:Capabilities>";
    if (want("Device"))
        strOut += "<tt:Device>" + el("tt:XAddr", p_stCall.xaddr("device_service")) +
                  "<tt:System><tt:DiscoveryResolve>true</tt:DiscoveryResolve><tt:DiscoveryBye>true</tt:DiscoveryBye>"
                  "<tt:RemoteDiscovery>false</tt:RemoteDiscovery><tt:SystemBackup>false</tt:SystemBackup>"
                  "<tt:SystemLogging>false</tt:SystemLogging><tt:FirmwareUpgrade>false</tt:FirmwareUpgrade>"
                  "<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>0</tt:Minor></tt:SupportedVersions>"
                  "</tt:System></tt:Device>";
    if (want("Events"))
        strOut += "<tt:Events>" + el("tt:XAddr", p_stCall.xaddr("events_service")) +
                  "<tt:WSSubscriptionPolicySupport>false</tt:WSSubscriptionPolicySupport>"
                  "<tt:WSPullPointSupport>true</tt:WSPullPointSupport>"
                  "<tt:WSPausableSubscriptionManagerInterfaceSupport>false"
                  "</tt:WSPausableSubscriptionManagerInterfaceSupport></tt:Events>";
    if (want("Imaging")) strOut += "<tt:Imaging>" + el("tt:XAddr", p_stCall.xaddr("imaging_service")) + "</tt:Imaging>";
    if (want("Media"))
        strOut += "<tt:Media>" + el("tt:XAddr", p_stCall.xaddr("media_service")) +
                  "<tt:StreamingCapabilities><tt:RTPMulticast>false</tt:RTPMulticast><tt:RTP_TCP>false</tt:RTP_TCP>"
                  "<tt:RTP_RTSP_TCP>false</tt:RTP_RTSP_TCP></tt:StreamingCapabilities></tt:Media>";
    return strOut + "</tds:Capabilities></tds:GetCapabilitiesResponse>";
}

// One text for both GetServices and GetServiceCapabilities, so the two answers cannot differ. It
// is fixed: nothing in it follows the configuration.
const char* const DEVICE_CAPS =
    "<tds:Capabilities><tds:Network IPFilter=\"false\" ZeroConfiguration=\"false\" IPVersion6=\"false\" "
    "DynDNS=\"false\"/><tds:Security TLS1.2=\"false\" DefaultAccessPolicy=\"true\" HttpDigest=\"true\" "
    "UsernameToken=\"true\" MaxUsers=\"32\"/><tds:System DiscoveryBye=\"true\" DiscoveryResolve=\"true\"/>"
    "</tds:Capabilities>";
// A function, unlike the constants beside it, because SnapshotUri depends on the sources of the
// call. media2Caps asks servesPictures the same question, so both media services report the same.
std::string mediaCaps(const Service::Call& p_stCall) {
    return "<trt:Capabilities SnapshotUri=\"" + boolText(servesPictures(p_stCall.vecSources)) +
           "\" Rotation=\"false\"><trt:ProfileCapabilities MaximumNumberOfProfiles=\"1\"/>"
           "<trt:StreamingCapabilities RTPMulticast=\"false\" RTP_TCP=\"false\" RTP_RTSP_TCP=\"false\"/>"
           "</trt:Capabilities>";
}
std::string media2Caps(const Service::Call& p_stCall) {
    return "<tr2:Capabilities SnapshotUri=\"" + boolText(servesPictures(p_stCall.vecSources)) +
           "\" Rotation=\"false\"><tr2:ProfileCapabilities MaximumNumberOfProfiles=\"1\"/>"
           "<tr2:StreamingCapabilities/></tr2:Capabilities>";
}
const char* const IMAGING_CAPS = "<timg:Capabilities ImageStabilization=\"true\" Presets=\"true\"/>";
const char* const EVENT_CAPS =
    "<tev:Capabilities WSSubscriptionPolicySupport=\"false\" WSPausableSubscriptionManagerInterfaceSupport=\"false\" "
    "MaxNotificationProducers=\"0\" PersistentNotificationStorage=\"false\"/>";

std::string services(Service::Call& p_stCall) {
    bool bCaps = false;
    if (const XNode* pInclude = p_stCall.stOp.part("IncludeCapability")) {
        std::string strValue = pInclude->trimmed();
        // An xs:boolean has two spellings of each value, so 1 and 0 are taken as well; anything
        // else, an empty element included, is a bad argument.
        if (strValue != "true" && strValue != "false" && strValue != "1" && strValue != "0")
            failArg("IncludeCapability is true or false");
        bCaps = strValue == "true" || strValue == "1";
    }
    struct Entry {
        const char* szNs;
        const char* szPath;
        // Owns its text: mediaCaps and media2Caps return temporaries, which would leave a const
        // char* dangling.
        std::string strCaps;
        int nMajor, nMinor;
    } aEntries[] = {
        {NS_TDS, "device_service", DEVICE_CAPS, 2, 0},          {NS_TRT, "media_service", mediaCaps(p_stCall), 2, 0},
        {NS_TR2, "media2_service", media2Caps(p_stCall), 2, 0}, {NS_TIMG, "imaging_service", IMAGING_CAPS, 2, 0},
        {NS_TEV, "events_service", EVENT_CAPS, 2, 0},
    };
    std::string strOut = "<tds:GetServicesResponse>";
    for (const Entry& st : aEntries) {
        strOut += "<tds:Service>" + el("tds:Namespace", st.szNs) + el("tds:XAddr", p_stCall.xaddr(st.szPath));
        if (bCaps) strOut += "<tds:Capabilities>" + st.strCaps + "</tds:Capabilities>";
        strOut += "<tds:Version><tt:Major>" + std::to_string(st.nMajor) + "</tt:Major><tt:Minor>" +
                  std::to_string(st.nMinor) + "</tt:Minor></tds:Version></tds:Service>";
    }
    return strOut + "</tds:GetServicesResponse>";
}

std::string serviceCapabilities(Service::Call&) {
    // The std::string around the first literal is needed, since two const char* cannot be added.
    return std::string("<tds:GetServiceCapabilitiesResponse>") + DEVICE_CAPS + "</tds:GetServiceCapabilitiesResponse>";
}

std::string deviceInformation(Service::Call& p_stCall) {
    const ServiceConfig& st = p_stCall.stConfig;
    return "<tds:GetDeviceInformationResponse>" + el("tds:Manufacturer", st.strManufacturer) +
           el("tds:Model", st.strModel) + el("tds:FirmwareVersion", st.strFirmware) +
           el("tds:SerialNumber", st.strSerial) + el("tds:HardwareId", st.strHardware) +
           "</tds:GetDeviceInformationResponse>";
}

std::string scopes(Service::Call& p_stCall) {
    std::string strOut = "<tds:GetScopesResponse>";
    // Fixed tells clients that they cannot change the scope; the table below has no operation to
    // add, set or remove one.
    for (const std::string& strScope : p_stCall.objService.scopes())
        strOut += "<tds:Scopes><tt:ScopeDef>Fixed</tt:ScopeDef>" + el("tt:ScopeItem", strScope) + "</tds:Scopes>";
    return strOut + "</tds:GetScopesResponse>";
}

std::string wsdlUrl(Service::Call&) {
    return "<tds:GetWsdlUrlResponse><tds:WsdlUrl>http://www.onvif.org/ver10/device/wsdl/devicemgmt.wsdl</tds:WsdlUrl>"
           "</tds:GetWsdlUrlResponse>";
}

std::string discoveryMode(Service::Call&) {
    return "<tds:GetDiscoveryModeResponse><tds:DiscoveryMode>Discoverable</tds:DiscoveryMode>"
           "</tds:GetDiscoveryModeResponse>";
}

// Registered as ReadSystemSecret, a class accessAllowed grants to Administrators alone.
std::string users(Service::Call& p_stCall) {
    std::string strOut = "<tds:GetUsersResponse>";
    // Never the passwords.
    for (const AuthUser& st : p_stCall.objUsers.users()->users())
        strOut += "<tds:User>" + el("tt:Username", st.strName) + el("tt:UserLevel", authLevelOnvifName(st.eLevel)) +
                  "</tds:User>";
    return strOut + "</tds:GetUsersResponse>";
}

// The User parts of CreateUsers and SetUser, checked before anything is
// changed.
std::vector<AuthUser> userParts(const Service::Call& p_stCall) {
    std::vector<AuthUser> vecOut;
    std::string strWhy;
    for (const XNode& stPart : p_stCall.stOp.vecChildren) {
        if (stPart.strLocal != "User") failArg("unexpected <" + stPart.strLocal + ">");
        const XNode* pName = stPart.part("Username");
        const XNode* pPassword = stPart.part("Password");
        const XNode* pLevel = stPart.part("UserLevel");
        if (pName == nullptr || pLevel == nullptr) failArg("a User needs Username and UserLevel");
        AuthUser st;
        // The name loses the space around it, while the password below is taken untrimmed, since a
        // space may belong to it.
        st.strName = pName->trimmed();
        if (!authValidName(st.strName, strWhy))
            fail("env:Sender", "ter:OperationProhibited", "ter:UsernameTooLong", strWhy);
        if (pPassword == nullptr)
            fail("env:Sender", "ter:OperationProhibited", "ter:PasswordTooWeak", "a user needs a password");
        st.strPassword = pPassword->strText;
        if (!authValidPassword(st.strPassword, strWhy))
            fail("env:Sender", "ter:OperationProhibited", "ter:PasswordTooLong", strWhy);
        std::string strLevel = pLevel->trimmed();
        if (strLevel == "Anonymous")
            fail("env:Sender", "ter:OperationProhibited", "ter:AnonymousNotAllowed",
                 "the level is Administrator, Operator or User");
        // Extended users would need the access policy's configuration,
        // which this camera does not offer.
        if (strLevel == "Extended") failArg("the Extended level is not offered: Administrator, Operator or User");
        // Past this check the level is one of the three names, which is why the result of
        // authParseLevel is not looked at.
        if (strLevel != "Administrator" && strLevel != "Operator" && strLevel != "User")
            failArg("'" + strLevel + "' is no user level");
        authParseLevel(strLevel, st.eLevel);
        // createUsers looks for clashes before it adds anyone, so it would not see a name repeated
        // within one request. This catches it: of the names a, b, a the third is refused.
        for (const AuthUser& stOther : vecOut)
            if (stOther.strName == st.strName) failArg("user '" + st.strName + "' is given twice");
        vecOut.push_back(st);
    }
    if (vecOut.empty()) failArg("no User given");
    return vecOut;
}

// Runs a change of the users; an ONVIF fault when it is refused.
void changeUsers(Service::Call& p_stCall, const std::function<bool(AuthUsers&, std::string&)>& p_fnChange) {
    // p_fnChange may end in a fault, but Users::change knows only true and false. So the fault is
    // kept aside, the callback returns false and nothing is stored, and the fault is thrown again
    // once change has returned and, with MemoryUsers, released its lock. CreateUsers for an
    // existing name thus still answers UsernameClash.
    std::string strWhy;
    Fault stFault;
    bool bFault = false;
    bool bOk = p_stCall.objUsers.change(
        [&](AuthUsers& p_objUsers, std::string& p_strWhy) {
            try {
                return p_fnChange(p_objUsers, p_strWhy);
            } catch (const FaultError& e) {
                stFault = e.stFault;
                bFault = true;
                return false;
            }
        },
        strWhy);
    // Must come before the test of bOk: a fault makes bOk false as well, and the general answer
    // would hide it.
    if (bFault) throw FaultError(stFault);
    if (!bOk) fail("env:Receiver", "ter:Action", nullptr, "the users could not be changed: " + strWhy);
}

std::string createUsers(Service::Call& p_stCall) {
    std::vector<AuthUser> vecUsers = userParts(p_stCall);
    // The checks run on the users handed to the callback, not on a snapshot taken earlier, so a
    // user added by another request in the meantime is seen.
    changeUsers(p_stCall, [&](AuthUsers& p_objUsers, std::string& p_strWhy) {
        for (const AuthUser& st : vecUsers)
            if (p_objUsers.find(st.strName))
                fail("env:Sender", "ter:OperationProhibited", "ter:UsernameClash", "user '" + st.strName + "' exists");
        // When add refuses the second of two users, returning false drops the first as well, as
        // change then keeps the old users.
        for (const AuthUser& st : vecUsers)
            if (!p_objUsers.add(st, p_strWhy)) return false;
        return true;
    });
    return "<tds:CreateUsersResponse/>";
}

std::string deleteUsers(Service::Call& p_stCall) {
    std::vector<std::string> vecNames;
    for (const XNode& stPart : p_stCall.stOp.vecChildren) {
        if (stPart.strLocal != "Username") failArg("unexpected <" + stPart.strLocal + ">");
        // Refused while the names are still being gathered, so one's own name among others stops
        // the whole deletion. As DeleteUsers is of a class that needs an Administrator, the
        // caller's account that stays is one.
        if (stPart.trimmed() == p_stCall.stUser.strName)
            fail("env:Sender", "ter:InvalidArgVal", "ter:FixedUser", "a user cannot delete the account in use");
        vecNames.push_back(stPart.trimmed());
    }
    if (vecNames.empty()) failArg("no Username given");
    changeUsers(p_stCall, [&](AuthUsers& p_objUsers, std::string& p_strWhy) {
        for (const std::string& strName : vecNames)
            if (!p_objUsers.find(strName))
                fail("env:Sender", "ter:InvalidArgVal", "ter:UsernameMissing", "no user '" + strName + "'");
        for (const std::string& strName : vecNames)
            if (!p_objUsers.remove(strName, p_strWhy)) return false;
        return true;
    });
    return "<tds:DeleteUsersResponse/>";
}

std::string setUser(Service::Call& p_stCall) {
    std::vector<AuthUser> vecUsers = userParts(p_stCall);
    changeUsers(p_stCall, [&](AuthUsers& p_objUsers, std::string& p_strWhy) {
        for (const AuthUser& st : vecUsers)
            if (!p_objUsers.find(st.strName))
                fail("env:Sender", "ter:InvalidArgVal", "ter:UsernameMissing", "no user '" + st.strName + "'");
        // Password and level go together, and userParts demands both: if setLevel refuses, the
        // password just set is dropped too.
        for (const AuthUser& st : vecUsers)
            if (!p_objUsers.setPassword(st.strName, st.strPassword, p_strWhy) ||
                !p_objUsers.setLevel(st.strName, st.eLevel, p_strWhy))
                return false;
        return true;
    });
    return "<tds:SetUserResponse/>";
}

}  // namespace

// Ties each handler to its name and access class, so a new operation needs a row here to be found.
// By accessAllowed's rules GetUsers needs an Administrator, GetScopes at least a User, and
// GetServices no login.
const std::vector<Operation>& deviceOperations() {
    // Built on the first call, which C++ guarantees to happen once even with several threads; the
    // reference handed out stays valid until the program ends.
    static const std::vector<Operation> s_vec = {
        {NS_TDS, "GetSystemDateAndTime", Access::PreAuth, systemDateAndTime},
        {NS_TDS, "GetCapabilities", Access::PreAuth, capabilities},
        {NS_TDS, "GetServices", Access::PreAuth, services},
        {NS_TDS, "GetServiceCapabilities", Access::PreAuth, serviceCapabilities},
        {NS_TDS, "GetDeviceInformation", Access::ReadSystem, deviceInformation},
        {NS_TDS, "GetScopes", Access::ReadSystem, scopes},
        {NS_TDS, "GetUsers", Access::ReadSystemSecret, users},
        {NS_TDS, "CreateUsers", Access::WriteSystem, createUsers},
        {NS_TDS, "DeleteUsers", Access::WriteSystem, deleteUsers},
        {NS_TDS, "SetUser", Access::WriteSystem, setUser},
        {NS_TDS, "GetWsdlUrl", Access::PreAuth, wsdlUrl},
        {NS_TDS, "GetDiscoveryMode", Access::ReadSystem, discoveryMode},
    };
    return s_vec;
}

}  // namespace onvifsoap
