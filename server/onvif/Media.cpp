// SPDX-License-Identifier: Apache-2.0
// Media and Media2: one profile over the camera's one video source, which is
// what a client reads to find the video source token the Imaging service
// takes. The streams are the host application's, not this service's: the
// profile's encoder configuration describes the main stream for clients
// that look for one, and no stream URI is offered.
#include "onvif/Ops.h"

namespace onvifsoap {

namespace {

const char* const PROFILE_TOKEN = "Profile_1";
const char* const CONFIG_TOKEN = "VideoSourceConfig_1";
const char* const ENCODER_TOKEN = "VideoEncoderConfig_1";

std::string encoderConfiguration(const Service::Call& p_stCall) {
    const ServiceConfig& st = p_stCall.stConfig;
    return std::string("<tt:VideoEncoderConfiguration token=\"") + ENCODER_TOKEN + "\">" + el("tt:Name", "MainStream") +
           el("tt:UseCount", "1") + el("tt:Encoding", "H264") + "<tt:Resolution>" +
           el("tt:Width", std::to_string(st.nWidth)) + el("tt:Height", std::to_string(st.nHeight)) +
           "</tt:Resolution>" + el("tt:Quality", "5") +
           "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0</tt:IPv4Address></tt:Address>"
           "<tt:Port>0</tt:Port><tt:TTL>1</tt:TTL><tt:AutoStart>false</tt:AutoStart></tt:Multicast>"
           "<tt:SessionTimeout>PT60S</tt:SessionTimeout></tt:VideoEncoderConfiguration>";
}

std::string encoder2Configuration(const Service::Call& p_stCall) {
    const ServiceConfig& st = p_stCall.stConfig;
    return std::string("<tr2:VideoEncoder token=\"") + ENCODER_TOKEN + "\">" + el("tt:Name", "MainStream") +
           el("tt:UseCount", "1") + el("tt:Encoding", "H264") + "<tt:Resolution>" +
           el("tt:Width", std::to_string(st.nWidth)) + el("tt:Height", std::to_string(st.nHeight)) +
           "</tt:Resolution>" + el("tt:Quality", "5") + "</tr2:VideoEncoder>";
}

std::string sourceConfiguration(const Service::Call& p_stCall, const char* p_szElement) {
    const ServiceConfig& st = p_stCall.stConfig;
    return std::string("<") + p_szElement + " token=\"" + CONFIG_TOKEN + "\">" + el("tt:Name", "VideoSource") +
           el("tt:UseCount", "1") + el("tt:SourceToken", st.strSourceToken) + "<tt:Bounds x=\"0\" y=\"0\" width=\"" +
           std::to_string(st.nWidth) + "\" height=\"" + std::to_string(st.nHeight) + "\"/></" + p_szElement + ">";
}

std::string profile(const Service::Call& p_stCall, const char* p_szElement) {
    return std::string("<") + p_szElement + " token=\"" + PROFILE_TOKEN + "\" fixed=\"true\">" + el("tt:Name", "Main") +
           sourceConfiguration(p_stCall, "tt:VideoSourceConfiguration") + encoderConfiguration(p_stCall) + "</" +
           p_szElement + ">";
}

std::string getProfiles(Service::Call& p_stCall) {
    return "<trt:GetProfilesResponse>" + profile(p_stCall, "trt:Profiles") + "</trt:GetProfilesResponse>";
}

std::string getProfile(Service::Call& p_stCall) {
    const XNode* pToken = p_stCall.stOp.part("ProfileToken");
    if (pToken == nullptr || pToken->trimmed() != PROFILE_TOKEN)
        fail("env:Sender", "ter:InvalidArgVal", "ter:NoProfile", "no such profile");
    return "<trt:GetProfileResponse>" + profile(p_stCall, "trt:Profile") + "</trt:GetProfileResponse>";
}

std::string getVideoSources(Service::Call& p_stCall) {
    const ServiceConfig& st = p_stCall.stConfig;
    char szRate[32];
    std::snprintf(szRate, sizeof(szRate), "%g", st.fFramerate);
    return "<trt:GetVideoSourcesResponse><trt:VideoSources token=\"" + esc(st.strSourceToken) + "\">" +
           el("tt:Framerate", szRate) + "<tt:Resolution>" + el("tt:Width", std::to_string(st.nWidth)) +
           el("tt:Height", std::to_string(st.nHeight)) +
           "</tt:Resolution></trt:VideoSources></trt:GetVideoSourcesResponse>";
}

std::string getVideoSourceConfigurations(Service::Call& p_stCall) {
    return "<trt:GetVideoSourceConfigurationsResponse>" + sourceConfiguration(p_stCall, "trt:Configurations") +
           "</trt:GetVideoSourceConfigurationsResponse>";
}

std::string mediaCapabilities(Service::Call&) {
    return "<trt:GetServiceCapabilitiesResponse><trt:Capabilities SnapshotUri=\"false\" Rotation=\"false\">"
           "<trt:ProfileCapabilities MaximumNumberOfProfiles=\"1\"/><trt:StreamingCapabilities RTPMulticast=\"false\" "
           "RTP_TCP=\"false\" RTP_RTSP_TCP=\"false\"/></trt:Capabilities></trt:GetServiceCapabilitiesResponse>";
}

std::string media2Profiles(Service::Call& p_stCall) {
    if (const XNode* pToken = p_stCall.stOp.part("Token"))
        if (pToken->trimmed() != PROFILE_TOKEN)
            fail("env:Sender", "ter:InvalidArgVal", "ter:NoProfile", "no such profile");
    return std::string("<tr2:GetProfilesResponse><tr2:Profiles token=\"") + PROFILE_TOKEN + "\" fixed=\"true\">" +
           el("tr2:Name", "Main") + "<tr2:Configurations>" + sourceConfiguration(p_stCall, "tr2:VideoSource") +
           encoder2Configuration(p_stCall) + "</tr2:Configurations></tr2:Profiles></tr2:GetProfilesResponse>";
}

std::string media2Capabilities(Service::Call&) {
    return "<tr2:GetServiceCapabilitiesResponse><tr2:Capabilities SnapshotUri=\"false\" Rotation=\"false\">"
           "<tr2:ProfileCapabilities MaximumNumberOfProfiles=\"1\"/><tr2:StreamingCapabilities/></tr2:Capabilities>"
           "</tr2:GetServiceCapabilitiesResponse>";
}

}  // namespace

const std::vector<Operation>& mediaOperations() {
    static const std::vector<Operation> s_vec = {
        {NS_TRT, "GetProfiles", Access::ReadMedia, getProfiles},
        {NS_TRT, "GetProfile", Access::ReadMedia, getProfile},
        {NS_TRT, "GetVideoSources", Access::ReadMedia, getVideoSources},
        {NS_TRT, "GetVideoSourceConfigurations", Access::ReadMedia, getVideoSourceConfigurations},
        {NS_TRT, "GetServiceCapabilities", Access::PreAuth, mediaCapabilities},
        {NS_TR2, "GetProfiles", Access::ReadMedia, media2Profiles},
        {NS_TR2, "GetServiceCapabilities", Access::PreAuth, media2Capabilities},
    };
    return s_vec;
}

}  // namespace onvifsoap
