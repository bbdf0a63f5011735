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
    const XNode& stOp;  // the Body's element
    Caller stUser;
    onvifmap::Camera& objCamera;
    onvifmap::Imaging& objImaging;
    Users& objUsers;
    const ServiceConfig& stConfig;
    bool bChanged = false;

    // http://host<base>/<name>
    std::string xaddr(const char* p_szService) const;
    // The VideoSourceToken part: absent or not this camera's -> ter:NoSource.
    void checkSource(const char* p_szPart = "VideoSourceToken") const;
};

using OpFn = std::string (*)(Service::Call&);

struct Operation {
    const char* szNs;
    const char* szName;
    Access eAccess;
    OpFn fnRun;
};

const std::vector<Operation>& deviceOperations();   // Device.cpp
const std::vector<Operation>& mediaOperations();    // Media.cpp
const std::vector<Operation>& imagingOperations();  // ImagingOps.cpp

// <tt:X>text</tt:X>
std::string el(const std::string& p_strName, const std::string& p_strText);
std::string boolText(bool p_b);

}  // namespace onvifsoap
