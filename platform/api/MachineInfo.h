// SPDX-License-Identifier: Apache-2.0
/// \file
/// Machine identity from "/mnt/mtd/code/factory_setting/machineinfo.ini"
/// (format in docs/platform-files.md).
#pragma once
#include <string>
#include "qvtypes.h"

/// The machine's identity, read from "/mnt/mtd/code/factory_setting/machineinfo.ini".
class PLATFORM_EXPORT MachineInfo {
public:
    MachineInfo() = default;
    /// \return the device type number (0 when unknown).
    int getDeviceType() const { return m_nDeviceType; }
    /// \return the hardware model ("Hi3516AV100").
    const std::string& getHardwareModel() const { return m_strHardwareModel; }
    /// \return the hardware code.
    const std::string& getHardwareCode() const { return m_strHardwareCode; }
    /// Sets the device type.
    void setDeviceType(int p_nType) { m_nDeviceType = p_nType; }
    /// Sets the hardware model.
    void setHardwareModel(const std::string& p_str) { m_strHardwareModel = p_str; }
    /// Sets the hardware code.
    void setHardwareCode(const std::string& p_str) { m_strHardwareCode = p_str; }

private:
    int m_nDeviceType = 0;
    std::string m_strHardwareModel;
    std::string m_strHardwareCode;
};

/// Reader of the machine information file.
class PLATFORM_EXPORT SystemInfoParser {
public:
    /// true when the file was read and named a device type; a missing or
    /// malformed file leaves p_objInfo empty and gives false.
    static bool parseMachineInfo(const std::string& p_strPath, MachineInfo& p_objInfo);
};

/// A device type number (the numbering of the machine information).
class PLATFORM_EXPORT DeviceType {
public:
    enum {
        IPCAMERA = 1,
        IPDOME = 4,
        LPR = 8,
        IPP = 9,
        FISHEYE = 11,
        THERMAL_DOUBLE_SENSOR_DEVICE = 13,
        THERMAL_DEVICE = 14,
        FACE_DETECT = 15,
        VEHICLE_DETECT = 16,
        HUMAN_TEMPERATURE = 17,
        AIMULTI_OBJECT_DETECT = 18,
        THERMAL_DOUBLE_SENSOR_DOME_DEVICE = 19,
        DOMECORE_THERMAL_DEVICE = 20,
        DOMECORE = 104,
    };
    DeviceType() = default;
    /// Sets the number.
    void setDeviceTypeId(int p_nId) { m_nId = p_nId; }
    /// \return the number.
    int getDeviceTypeId() const { return m_nId; }

private:
    int m_nId = 0;
};
