// SPDX-License-Identifier: Apache-2.0
// The tool's console: the doors over the session's controller, extended by
// the simulated camera's part.
#include "sim/console/Server.h"
#include "sim/console/Extension.h"

CtlServer::CtlServer(CtlSession& p_objSession) : m_objSession(p_objSession) {}

CtlServer::~CtlServer() { stop(); }

bool CtlServer::bind(const CtlServeOptions& p_stOptions, std::string& p_strError) {
    // Every channel the session opened: its own, and the others it was asked for.
    std::vector<SensorServerChannel> vecChannels = ctlSimServerChannels(m_objSession);
    m_pServer.reset();
    m_pExtension.reset(new CtlSimExtension(m_objSession, p_stOptions.strTool));
    m_pServer.reset(new SensorServer(vecChannels));
    ctlServerExtend(*m_pServer, *m_pExtension);
    SensorServerOptions stOptions = p_stOptions;
    const MachineInfo& objMachine = m_objSession.machine();
    if (stOptions.strModel.empty()) stOptions.strModel = objMachine.getHardwareCode();
    if (stOptions.strHardware.empty()) stOptions.strHardware = objMachine.getHardwareModel();
    if (stOptions.strEndpointFile.empty())
        stOptions.strEndpointFile = ctlOnvifEndpointPath(m_objSession.settings().strRoot);
    return m_pServer->bind(stOptions, p_strError);
}

int CtlServer::port() const { return m_pServer ? m_pServer->port() : 0; }

std::string CtlServer::url() const { return m_pServer ? m_pServer->url() : std::string(); }

bool CtlServer::run() { return m_pServer && m_pServer->run(); }

void CtlServer::stop() {
    if (m_pServer) m_pServer->stop();
}
