// SPDX-License-Identifier: Apache-2.0
/// \file
/// A module's configuration as the host hands it to init, and the parser of
/// "/hd1/moduleConfig/moduleConfig.xml" (format in docs/platform-files.md).
#pragma once
#include <list>
#include <string>
#include "qvtypes.h"

/// One module configuration: module id, parameter text and detail text.
class PLATFORM_EXPORT ModuleConfigure {
public:
    ModuleConfigure() = default;
    /// A configuration of module p_nId with its parameter and detail texts.
    ModuleConfigure(int p_nId, const std::string& p_strParameters, const std::string& p_strDetail)
        : m_nModuleId(p_nId), m_strParameters(p_strParameters), m_strDetail(p_strDetail) {}
    /// \return the module id.
    int getModuleId() const { return m_nModuleId; }
    /// \return the parameter text.
    const std::string& getParameters() const { return m_strParameters; }
    /// \return the detail text "(name=value)...".
    const std::string& getDetail() const { return m_strDetail; }
    /// Sets the module id.
    void setModuleId(int p_nId) { m_nModuleId = p_nId; }
    /// Sets the parameter text.
    void setParameters(const std::string& p_str) { m_strParameters = p_str; }
    /// Sets the detail text.
    void setDetail(const std::string& p_str) { m_strDetail = p_str; }

private:
    int m_nModuleId = 0;
    std::string m_strParameters;
    std::string m_strDetail;
};

/// Reader of "/hd1/moduleConfig/moduleConfig.xml".
class PLATFORM_EXPORT ModuleConfigureParser {
public:
    /// Appends the modules listed for the hardware model and code; false (and
    /// nothing appended) when the file is missing or malformed.
    static bool parse(const std::string& p_strPath, const std::string& p_strHardwareModel,
                      const std::string& p_strHardwareCode, std::list<ModuleConfigure>& p_lstOut);
};
