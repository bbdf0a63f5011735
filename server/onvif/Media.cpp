// SPDX-License-Identifier: Apache-2.0
// Media and Media2: one profile over each channel's video source, which is
// what a client reads to find the video source token the Imaging service
// takes. The streams are the host application's, not this service's: the
// profile's encoder configuration describes the channel's main stream (the
// video module's first) for clients that read it, and no stream URI is
// offered.
#include <cstdio>
#include <cstring>
#include "onvif/Ops.h"

namespace onvifsoap {

namespace {

// What a channel's main stream is, from its video module.
struct Picture {
    // When the video module reports a height, the width is derived from it; otherwise both numbers
    // are the configured ones.
    int nWidth, nHeight;
    float fFramerate;
    const char* szEncoding;  // Media2's name; null: an encoding ONVIF has no name for
};

// The video module's encoder types and ONVIF's encodings.
const char* encodingOf(int p_nType) {
    // A type outside the three known ones gives null, not a guess. The encoder builders test for
    // null before they make a std::string of it, which would be undefined behaviour.
    switch (p_nType) {
    case 0: return "H264";
    case 1: return "JPEG";
    case 2: return "H265";
    default: return nullptr;
    }
}

// Starts from the configured size and rate with H264, then lets the channel's first stream replace
// them. The index is used unchecked, so callers must pass a channel below vecSources.size(): they
// loop over the sources or take the index from profileChannel or configChannel. The module is
// asked again on each call, so the source and encoder parts of one profile come from two separate
// reads.
Picture pictureOf(const Service::Call& p_stCall, size_t p_nChannel) {
    const ServiceConfig& st = p_stCall.stConfig;
    Picture stPic{st.nWidth, st.nHeight, st.fFramerate, "H264"};
    if (const VideoStreamModule* pVideo = p_stCall.vecSources[p_nChannel].stChannel.pVideo) {
        std::vector<AVStreamParam> vecStreams;
        pVideo->getAVStreamParams(vecStreams);
        // Without a first stream of positive height the configured values stay as a whole, the
        // encoding included, even if that stream states a frame rate.
        if (!vecStreams.empty() && vecStreams[0].getVideoHeight() > 0) {
            const AVStreamParam& stMain = vecStreams[0];
            // The height has to be stored first, because the width is computed from it in
            // integers. 1080 gives 17280 / 9 = 1920, which stays 1920; 480 gives 7680 / 9 = 853,
            // and adding 1 before halving and doubling rounds that up to the even 854.
            stPic.nHeight = stMain.getVideoHeight();
            // The module gives the height; the width of a 16:9 picture, even.
            stPic.nWidth = (stPic.nHeight * 16 / 9 + 1) / 2 * 2;
            // A rate of zero or less counts as unknown and leaves the configured one in place.
            if (stMain.getFrameRate() > 0) stPic.fFramerate = static_cast<float>(stMain.getFrameRate());
            // Replaces the H264 default without a condition, so an unnamed encoder type turns it
            // into null.
            stPic.szEncoding = encodingOf(stMain.getVideoEncoderType());
        }
    }
    return stPic;
}

// The %g format drops trailing zeros: 25 prints as "25" and 12.5 as "12.5", where std::to_string
// would add six decimals.
std::string number(float p_f) {
    char szRate[32];
    std::snprintf(szRate, sizeof(szRate), "%g", p_f);
    return szRate;
}

std::string resolution(const Picture& p_stPic) {
    return "<tt:Resolution>" + el("tt:Width", std::to_string(p_stPic.nWidth)) +
           el("tt:Height", std::to_string(p_stPic.nHeight)) + "</tt:Resolution>";
}

// Media's configuration; empty for an encoding its schema has no name for
// (H.265 is Media2's).
std::string encoderConfiguration(const Service::Call& p_stCall, size_t p_nChannel, const char* p_szElement) {
    // The caller names the outer element, so one body serves both as a profile's
    // tt:VideoEncoderConfiguration and as the trt: items of the configuration answers. Empty
    // output is a normal result that callers have to expect: the list and the profile simply
    // append nothing, while the single query turns it into a fault.
    Picture stPic = pictureOf(p_stCall, p_nChannel);
    // The null test must come first, since the comparison after it builds a std::string from the
    // pointer.
    if (stPic.szEncoding == nullptr || std::string(stPic.szEncoding) == "H265") return "";
    // The schema defines these children as a sequence, so their order matters: Quality stands
    // before RateControl here, and after it in Media2's form.
    std::string strOut = std::string("<") + p_szElement + " token=\"" +
                         channelToken("VideoEncoderConfig_", p_nChannel) + "\">" + el("tt:Name", "MainStream") +
                         el("tt:UseCount", "1") + el("tt:Encoding", stPic.szEncoding) + resolution(stPic) +
                         el("tt:Quality", "5") + "<tt:RateControl>" +
                         el("tt:FrameRateLimit", number(stPic.fFramerate)) + el("tt:EncodingInterval", "1") +
                         el("tt:BitrateLimit", std::to_string(p_stCall.stConfig.nBitrateKbps)) + "</tt:RateControl>";
    // JPEG has no such block. GovLength is the frame rate cut to a whole number, so one group
    // lasts about a second: 25 gives 25, and 12.5 gives 12.
    if (std::string(stPic.szEncoding) == "H264")
        strOut += "<tt:H264>" + el("tt:GovLength", std::to_string(static_cast<int>(stPic.fFramerate))) +
                  el("tt:H264Profile", "Main") + "</tt:H264>";
    // Fixed values that fill elements the schema requires. They are not read from the channel.
    return strOut +
           "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0</tt:IPv4Address></tt:Address>"
           "<tt:Port>0</tt:Port><tt:TTL>1</tt:TTL><tt:AutoStart>false</tt:AutoStart></tt:Multicast>"
           "<tt:SessionTimeout>PT60S</tt:SessionTimeout></" +
           p_szElement + ">";
}

// Media2's form of the same encoder, under the same token as Media's. H.265 passes here, so a
// channel can have this configuration while encoderConfiguration returns nothing for it. GovLength
// is an attribute here instead of part of an H264 block.
std::string encoder2Configuration(const Service::Call& p_stCall, size_t p_nChannel) {
    Picture stPic = pictureOf(p_stCall, p_nChannel);
    if (stPic.szEncoding == nullptr) return "";
    // media2EncoderConfigurations cuts the outer tags off by their length, so the text must begin
    // with exactly this element name and end with its closing tag, with nothing before or after.
    return std::string("<tr2:VideoEncoder token=\"") + channelToken("VideoEncoderConfig_", p_nChannel) +
           "\" GovLength=\"" + std::to_string(static_cast<int>(stPic.fFramerate)) + "\">" +
           el("tt:Name", "MainStream") + el("tt:UseCount", "1") + el("tt:Encoding", stPic.szEncoding) +
           resolution(stPic) + "<tt:RateControl ConstantBitRate=\"false\">" +
           el("tt:FrameRateLimit", number(stPic.fFramerate)) +
           el("tt:BitrateLimit", std::to_string(p_stCall.stConfig.nBitrateKbps)) + "</tt:RateControl>" +
           el("tt:Quality", "5") + "</tr2:VideoEncoder>";
}

// The bounds cover the whole picture from 0,0. Just the size is used from pictureOf, so a channel
// whose encoding has no name still gets its source configuration.
std::string sourceConfiguration(const Service::Call& p_stCall, size_t p_nChannel, const char* p_szElement) {
    Picture stPic = pictureOf(p_stCall, p_nChannel);
    return std::string("<") + p_szElement + " token=\"" + channelToken("VideoSourceConfig_", p_nChannel) + "\">" +
           el("tt:Name", "VideoSource") + el("tt:UseCount", "1") +
           el("tt:SourceToken", channelToken("VideoSource_", p_nChannel)) + "<tt:Bounds x=\"0\" y=\"0\" width=\"" +
           std::to_string(stPic.nWidth) + "\" height=\"" + std::to_string(stPic.nHeight) + "\"/></" + p_szElement + ">";
}

// Tokens and names count from 1 while channels count from 0: channel 0 becomes Profile_1, named
// Main1. For an H.265 channel the encoder part is empty, and the Media profile then holds the
// source configuration alone.
std::string profile(const Service::Call& p_stCall, size_t p_nChannel, const char* p_szElement) {
    return std::string("<") + p_szElement + " token=\"" + channelToken("Profile_", p_nChannel) + "\" fixed=\"true\">" +
           el("tt:Name", "Main" + std::to_string(p_nChannel + 1)) +
           sourceConfiguration(p_stCall, p_nChannel, "tt:VideoSourceConfiguration") +
           encoderConfiguration(p_stCall, p_nChannel, "tt:VideoEncoderConfiguration") + "</" + p_szElement + ">";
}

// The channel of a profile token part; ter:NoProfile when none has it.
size_t profileChannel(const Service::Call& p_stCall, const char* p_szPart, bool p_bRequired) {
    const XNode* pToken = p_stCall.stOp.part(p_szPart);
    // An absent optional token returns the number of sources, which is no valid index; the caller
    // must read it as "no filter" before indexing with it.
    if (pToken == nullptr && !p_bRequired) return p_stCall.vecSources.size();
    // A missing required token and an unknown one both end as -1 and get the same fault. A token
    // that is present but unknown is refused even where it is optional.
    int nChannel = pToken ? tokenChannel("Profile_", pToken->trimmed(), p_stCall.vecSources.size()) : -1;
    // fail does not return, so the cast below sees no negative number; a -1 would become a huge
    // index.
    if (nChannel < 0) fail("env:Sender", "ter:InvalidArgVal", "ter:NoProfile", "no such profile");
    return static_cast<size_t>(nChannel);
}

std::string getProfiles(Service::Call& p_stCall) {
    std::string strOut = "<trt:GetProfilesResponse>";
    for (size_t n = 0; n < p_stCall.vecSources.size(); ++n) strOut += profile(p_stCall, n, "trt:Profiles");
    return strOut + "</trt:GetProfilesResponse>";
}

std::string getProfile(Service::Call& p_stCall) {
    size_t nChannel = profileChannel(p_stCall, "ProfileToken", true);
    return "<trt:GetProfileResponse>" + profile(p_stCall, nChannel, "trt:Profile") + "</trt:GetProfileResponse>";
}

// These tokens use the same prefix and index as the SourceToken in sourceConfiguration. Both must
// change together, or clients can no longer match a configuration to its source.
std::string getVideoSources(Service::Call& p_stCall) {
    std::string strOut = "<trt:GetVideoSourcesResponse>";
    for (size_t n = 0; n < p_stCall.vecSources.size(); ++n) {
        Picture stPic = pictureOf(p_stCall, n);
        strOut += "<trt:VideoSources token=\"" + channelToken("VideoSource_", n) + "\">" +
                  el("tt:Framerate", number(stPic.fFramerate)) + resolution(stPic) + "</trt:VideoSources>";
    }
    return strOut + "</trt:GetVideoSourcesResponse>";
}

// The channel of a configuration token part, or ter:NoConfig.
size_t configChannel(const Service::Call& p_stCall, const char* p_szPrefix) {
    // The prefix selects the kind of configuration, since source and encoder configurations share
    // the ConfigurationToken part. Unlike in profileChannel, the token is required in every case.
    const XNode* pToken = p_stCall.stOp.part("ConfigurationToken");
    int nChannel = pToken ? tokenChannel(p_szPrefix, pToken->trimmed(), p_stCall.vecSources.size()) : -1;
    if (nChannel < 0) fail("env:Sender", "ter:InvalidArgVal", "ter:NoConfig", "no such configuration");
    return static_cast<size_t>(nChannel);
}

std::string getVideoSourceConfigurations(Service::Call& p_stCall) {
    std::string strOut = "<trt:GetVideoSourceConfigurationsResponse>";
    for (size_t n = 0; n < p_stCall.vecSources.size(); ++n)
        strOut += sourceConfiguration(p_stCall, n, "trt:Configurations");
    return strOut + "</trt:GetVideoSourceConfigurationsResponse>";
}

std::string getVideoSourceConfiguration(Service::Call& p_stCall) {
    size_t nChannel = configChannel(p_stCall, "VideoSourceConfig_");
    return "<trt:GetVideoSourceConfigurationResponse>" + sourceConfiguration(p_stCall, nChannel, "trt:Configuration") +
           "</trt:GetVideoSourceConfigurationResponse>";
}

// A channel that encoderConfiguration can't describe adds nothing, so the list can be shorter than
// the number of channels.
std::string getVideoEncoderConfigurations(Service::Call& p_stCall) {
    std::string strOut = "<trt:GetVideoEncoderConfigurationsResponse>";
    for (size_t n = 0; n < p_stCall.vecSources.size(); ++n)
        strOut += encoderConfiguration(p_stCall, n, "trt:Configurations");
    return strOut + "</trt:GetVideoEncoderConfigurationsResponse>";
}

std::string getVideoEncoderConfiguration(Service::Call& p_stCall) {
    size_t nChannel = configChannel(p_stCall, "VideoEncoderConfig_");
    std::string strConfig = encoderConfiguration(p_stCall, nChannel, "trt:Configuration");
    // The token can name an existing channel whose encoding Media has no name for. The answer is
    // then the same as for an unknown token, which agrees with the list leaving that channel out.
    if (strConfig.empty()) fail("env:Sender", "ter:InvalidArgVal", "ter:NoConfig", "no such configuration");
    return "<trt:GetVideoEncoderConfigurationResponse>" + strConfig + "</trt:GetVideoEncoderConfigurationResponse>";
}

// The profile maximum is the number of sources, because each channel has exactly one profile and
// none can be created.
std::string mediaCapabilities(Service::Call& p_stCall) {
    return "<trt:GetServiceCapabilitiesResponse><trt:Capabilities SnapshotUri=\"" +
           boolText(servesPictures(p_stCall.vecSources)) +
           "\" Rotation=\"false\">"
           "<trt:ProfileCapabilities MaximumNumberOfProfiles=\"" +
           std::to_string(p_stCall.vecSources.size()) +
           "\"/><trt:StreamingCapabilities RTPMulticast=\"false\" "
           "RTP_TCP=\"false\" RTP_RTSP_TCP=\"false\"/></trt:Capabilities></trt:GetServiceCapabilitiesResponse>";
}

std::string media2Profiles(Service::Call& p_stCall) {
    // The token is optional here, so nOnly is either a channel index or the number of sources.
    size_t nOnly = profileChannel(p_stCall, "Token", false);
    std::string strOut = "<tr2:GetProfilesResponse>";
    for (size_t n = 0; n < p_stCall.vecSources.size(); ++n) {
        // With two channels and no token nOnly is 2, the first test fails and both are listed.
        // With Profile_2 it is 1, so channel 0 is skipped.
        if (nOnly < p_stCall.vecSources.size() && n != nOnly) continue;
        strOut += "<tr2:Profiles token=\"" + channelToken("Profile_", n) + "\" fixed=\"true\">" +
                  el("tr2:Name", "Main" + std::to_string(n + 1)) + "<tr2:Configurations>" +
                  sourceConfiguration(p_stCall, n, "tr2:VideoSource") + encoder2Configuration(p_stCall, n) +
                  "</tr2:Configurations></tr2:Profiles>";
    }
    return strOut + "</tr2:GetProfilesResponse>";
}

std::string media2EncoderConfigurations(Service::Call& p_stCall) {
    std::string strOut = "<tr2:GetVideoEncoderConfigurationsResponse>";
    for (size_t n = 0; n < p_stCall.vecSources.size(); ++n) {
        // Renames the outer element by cutting 17 characters from the front and 19 from the end,
        // keeping the attributes and children between them. An empty string has to be skipped
        // first: substr from position 17 would throw std::out_of_range.
        std::string strOne = encoder2Configuration(p_stCall, n);
        // The element's name in this answer is Configurations.
        if (!strOne.empty())
            strOut += "<tr2:Configurations" +
                      strOne.substr(std::strlen("<tr2:VideoEncoder"), strOne.size() - std::strlen("<tr2:VideoEncoder") -
                                                                          std::strlen("</tr2:VideoEncoder>")) +
                      "</tr2:Configurations>";
    }
    return strOut + "</tr2:GetVideoEncoderConfigurationsResponse>";
}

std::string media2Capabilities(Service::Call& p_stCall) {
    return "<tr2:GetServiceCapabilitiesResponse><tr2:Capabilities SnapshotUri=\"" +
           boolText(servesPictures(p_stCall.vecSources)) +
           "\" Rotation=\"false\">"
           "<tr2:ProfileCapabilities MaximumNumberOfProfiles=\"" +
           std::to_string(p_stCall.vecSources.size()) +
           "\"/><tr2:StreamingCapabilities/></tr2:Capabilities></tr2:GetServiceCapabilitiesResponse>";
}

}  // namespace

// The table is built once, on the first call, and lives until the program ends, so the reference
// stays valid. The same operation name appears under both namespaces with different handlers, so a
// lookup needs namespace and name together. Entries with a null handler are answered with a fault
// but still carry an access level.
const std::vector<Operation>& mediaOperations() {
    static const std::vector<Operation> s_vec = {
        {NS_TRT, "GetProfiles", Access::ReadMedia, getProfiles},
        {NS_TRT, "GetProfile", Access::ReadMedia, getProfile},
        {NS_TRT, "GetVideoSources", Access::ReadMedia, getVideoSources},
        {NS_TRT, "GetVideoSourceConfigurations", Access::ReadMedia, getVideoSourceConfigurations},
        {NS_TRT, "GetVideoSourceConfiguration", Access::ReadMedia, getVideoSourceConfiguration},
        {NS_TRT, "GetVideoEncoderConfigurations", Access::ReadMedia, getVideoEncoderConfigurations},
        {NS_TRT, "GetVideoEncoderConfiguration", Access::ReadMedia, getVideoEncoderConfiguration},
        {NS_TRT, "GetServiceCapabilities", Access::PreAuth, mediaCapabilities},
        // The profiles and the encoders are the camera application's: fixed here.
        {NS_TRT, "CreateProfile", Access::Actuate, nullptr},
        {NS_TRT, "DeleteProfile", Access::Actuate, nullptr},
        {NS_TRT, "SetVideoEncoderConfiguration", Access::Actuate, nullptr},
        {NS_TRT, "SetVideoSourceConfiguration", Access::Actuate, nullptr},
        {NS_TR2, "GetProfiles", Access::ReadMedia, media2Profiles},
        {NS_TR2, "GetVideoEncoderConfigurations", Access::ReadMedia, media2EncoderConfigurations},
        {NS_TR2, "GetServiceCapabilities", Access::PreAuth, media2Capabilities},
        {NS_TR2, "CreateProfile", Access::Actuate, nullptr},
        {NS_TR2, "DeleteProfile", Access::Actuate, nullptr},
        {NS_TR2, "SetVideoEncoderConfiguration", Access::Actuate, nullptr},
    };
    return s_vec;
}

}  // namespace onvifsoap
