// SPDX-License-Identifier: Apache-2.0
// sensord on a camera: a controller per channel over the camera's own
// platform and flash (the system paths as they are), as examples/port
// starts one. The channels are the modules the module configuration lists
// for the machine's hardware: channels 1 and 2 at most (every other channel
// shares channel 1's scheme files), and on the double-sensor thermal device,
// whose controller is always channel 2, that one.
#include <list>
#include <memory>
#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "daemon/Camera.h"
#include "sensor.h"

namespace {

// Starts one controller per channel on the camera itself and lends them to the server. open reads
// the machine information, finds the modules for that hardware, checks the wanted channels against
// those the machine has, and only then starts controllers. channels hands out raw pointers to
// controllers that m_vecChannels owns, valid until close, and identify uses the machine
// information, so both need a successful open first. close stops the controllers and empties the
// list.
class PlatformCamera : public DaemonCamera {
public:
    std::string root(const DaemonConfig& p_stConfig) const override {
        return p_stConfig.strRoot.empty() ? "/" : p_stConfig.strRoot;
    }

    bool open(const DaemonConfig& p_stConfig, std::string& p_strError) override {
        // An empty setting also gives "/" from root(), so only an explicit other folder is
        // refused.
        if (root(p_stConfig) != "/") {
            p_strError = "a camera's platform works on its own flash: --root must be / (or left out)";
            return false;
        }
        if (!SystemInfoParser::parseMachineInfo(SNS_MACHINE_INFO, m_objMachine)) {
            p_strError = std::string("cannot read the machine information ") + SNS_MACHINE_INFO;
            return false;
        }
        std::list<ModuleConfigure> lstModules;
        ModuleConfigureParser::parse(SNS_MODULE_CONFIG, m_objMachine.getHardwareModel(), m_objMachine.getHardwareCode(),
                                     lstModules);
        if (lstModules.empty()) {
            p_strError = "no module for hardware '" + m_objMachine.getHardwareModel() + "' '" +
                         m_objMachine.getHardwareCode() + "' in " + SNS_MODULE_CONFIG;
            return false;
        }
        std::vector<ModuleConfigure> vecModules(lstModules.begin(), lstModules.end());
        std::vector<int> vecAll;
        if (m_objMachine.getDeviceType() == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE) {
            vecAll = {2};
        } else {
            // Three modules or more still give just channels 1 and 2; one module gives channel 1.
            vecAll = vecModules.size() >= 2 ? std::vector<int>{1, 2} : std::vector<int>{1};
        }
        std::vector<int> vecIds = p_stConfig.vecChannels.empty() ? vecAll : p_stConfig.vecChannels;
        // The ids are all checked before the first controller starts, so asking for 1 and 3 on a
        // two-channel camera fails with nothing running.
        for (int nId : vecIds) {
            bool bKnown = false;
            for (int n : vecAll) bKnown = bKnown || n == nId;
            if (!bKnown) {
                p_strError = "no channel " + std::to_string(nId) + " on this camera";
                return false;
            }
        }
        for (int nId : vecIds) {
            std::unique_ptr<ISensorController> pController(new ISensorController());
            pController->setChannelID(nId);
            // Channel ids count from 1 and the vector from 0: channel 2 of two modules takes index
            // 1. When the double-sensor device lists a single module, 2 is past the end and index
            // 0 is used, which exists because an empty list was refused above.
            const ModuleConfigure& objModule = vecModules[static_cast<size_t>(nId) <= vecModules.size() ? nId - 1 : 0];
            // A successful init is not enough: the sensor status must be 1 as well.
            if (!pController->init(objModule) || pController->getSensorStatus() != 1) {
                p_strError = "the controller of channel " + std::to_string(nId) + " did not start";
                return false;
            }
            m_vecChannels.push_back({nId, std::move(pController)});
        }
        return true;
    }

    std::vector<SensorServerChannel> channels() override {
        std::vector<SensorServerChannel> vecOut;
        for (const Channel& st : m_vecChannels) {
            SensorServerChannel stChannel;
            stChannel.pController = st.pController.get();
            stChannel.nCameraId = st.nCameraId;
            vecOut.push_back(stChannel);
        }
        return vecOut;
    }

    void identify(SensorServerOptions& p_stOptions) override {
        p_stOptions.strModel = m_objMachine.getHardwareCode();
        p_stOptions.strHardware = m_objMachine.getHardwareModel();
        p_stOptions.strEndpointFile = "/mnt/mtd/code/config_file/onvif-endpoint";
    }

    void close() override {
        // uinit has to run before clear(), which destroys the controllers.
        for (Channel& st : m_vecChannels) st.pController->uinit();
        m_vecChannels.clear();
    }

private:
    struct Channel {
        int nCameraId;
        std::unique_ptr<ISensorController> pController;
    };
    MachineInfo m_objMachine;
    std::vector<Channel> m_vecChannels;
};

}  // namespace

std::unique_ptr<DaemonCamera> daemonCamera() { return std::unique_ptr<DaemonCamera>(new PlatformCamera()); }
