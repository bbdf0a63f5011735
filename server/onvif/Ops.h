// SPDX-License-Identifier: Apache-2.0
// Inside the ONVIF service: the operation tables of the Device, Media and
// Imaging parts, and what an operation gets to work with.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>
#include "onvif/Service.h"

namespace onvifsoap {

// An operation's refusal, answered as a SOAP fault.
struct FaultError : std::runtime_error {
    explicit FaultError(Fault p_stFault) : std::runtime_error(p_stFault.strReason), stFault(std::move(p_stFault)) {}
    Fault stFault;
};

[[noreturn]] void fail(const char* p_szCode, const char* p_szSub, const char* p_szDetail,
                       const std::string& p_strReason);
[[noreturn]] void failArg(const std::string& p_strReason);  // env:Sender ter:InvalidArgVal
[[noreturn]] void failRefusal(const onvifmap::Refusal& p_stWhy);

struct Service::Call {
    const HttpRequest& stRequest;
    const XNode& stOp;     // the Body's element
    const XNode* pHeader;  // the SOAP Header, or null
    Caller stUser;
    std::vector<Source>& vecSources;
    Users& objUsers;
    const ServiceConfig& stConfig;
    const Service& objService;
    Events& objEvents;
    bool bChanged = false;

    // http://host<base>/<name>
    std::string xaddr(const char* p_szService) const;
    // The channel of the VideoSourceToken part: absent or no channel's ->
    // ter:NoSource.
    size_t checkSource(const char* p_szPart = "VideoSourceToken") const;
    // That channel's Imaging operations.
    onvifmap::Imaging& imaging() const { return *vecSources[checkSource()].pImaging; }
};

using OpFn = std::string (*)(Service::Call&);

struct Operation {
    const char* szNs;
    const char* szName;
    Access eAccess;
    OpFn fnRun;  // null: not supported, the fault below answers it
    // Not under the camera's lock: the event operations, whose pulls wait.
    bool bUnlocked = false;
    // For a null fnRun: what the camera answers instead.
    const char* szSubcode = nullptr;
    const char* szDetail = nullptr;
};

const std::vector<Operation>& deviceOperations();    // Device.cpp
const std::vector<Operation>& mediaOperations();     // Media.cpp
const std::vector<Operation>& imagingOperations();   // ImagingOps.cpp
const std::vector<Operation>& eventOperations();     // Events.cpp
const std::vector<Operation>& networkOperations();   // Network.cpp
const std::vector<Operation>& snapshotOperations();  // Snapshot.cpp

// Where channel N's still picture is served, under the mount point
// (SNAPSHOT_PREFIX followed by N, from 1).
inline constexpr const char* SNAPSHOT_PREFIX = "snapshot_";
// Whether any channel serves still pictures (the capabilities' SnapshotUri).
bool servesPictures(const std::vector<Service::Source>& p_vecSources);

// Tokens of channel p_nChannel (0-based): "VideoSource_1", "Profile_1" ...
std::string channelToken(const char* p_szPrefix, size_t p_nChannel);
// The channel a token of that prefix names, or -1.
int tokenChannel(const char* p_szPrefix, const std::string& p_strToken, size_t p_nChannels);

// <tt:X>text</tt:X>
std::string el(const std::string& p_strName, const std::string& p_strText);
std::string boolText(bool p_b);

}  // namespace onvifsoap
