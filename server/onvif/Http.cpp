// SPDX-License-Identifier: Apache-2.0
// The service on an HTTP server: every POST under the mount point.
#include <httplib.h>
#include "onvif/Service.h"

namespace onvifsoap {

// Adapts httplib to handle(), which sees only the copied HttpRequest. The closure holds a bare
// this, so the Service must outlive the server it is mounted on.
std::function<void(const httplib::Request&, httplib::Response&)> Service::httpHandler() {
    return [this](const httplib::Request& p_objReq, httplib::Response& p_objRes) {
        HttpRequest stReq;
        stReq.strMethod = p_objReq.method;
        stReq.strPath = p_objReq.path;
        stReq.strTarget = p_objReq.target;
        stReq.strPeer = p_objReq.remote_addr;
        stReq.strHost = p_objReq.get_header_value("Host");
        stReq.strContentType = p_objReq.get_header_value("Content-Type");
        stReq.strAuthorization = p_objReq.get_header_value("Authorization");
        stReq.strBody = p_objReq.body;
        HttpResponse stRes = handle(stReq);
        p_objRes.status = stRes.nStatus;
        for (const auto& stHeader : stRes.vecHeaders) p_objRes.set_header(stHeader.first, stHeader.second);
        // The body goes in together with its content type, which travels in its own field and not
        // in vecHeaders.
        p_objRes.set_content(stRes.strBody, stRes.strContentType);
    };
}

void Service::mount(httplib::Server& p_objServer) {
    // Both verbs share one pattern and one handler, so handle() can tell them apart only by
    // strMethod.
    p_objServer.Post(httpPattern(), httpHandler());
    p_objServer.Get(httpPattern(), httpHandler());
}

}  // namespace onvifsoap
