// SPDX-License-Identifier: Apache-2.0
// The fuzz dictionary of key numbers (fuzz/dict/keys.dict), made from the
// key definitions so that it follows every key added there.
//
//   sensor_keys_dict                 prints it
//   sensor_keys_dict --check FILE    exit 1 when FILE differs (the keys-dict test)
//   sensor_keys_dict --write FILE    writes it (cmake --build build --target keys-dict)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include "IspCommands.h"
#include "SensorKeys.h"
#include "ia_ioctrl.h"

namespace {

std::string entry(const char* p_szName, unsigned p_nNumber) {
    return std::string(p_szName) + std::to_string(p_nNumber) + "=\"" + std::to_string(p_nNumber) + "\"\n";
}

std::string dictionary() {
    std::string str =
        "# Key numbers of the key-command table, and the pair syntax. Made from\n"
        "# sensor/SensorKeys.def by fuzz/dict/KeysDict.cpp: do not edit.\n"
        "pair_open=\"(\"\n"
        "pair_sep=\",\"\n"
        "pair_close=\")\"\n"
        "minus=\"-\"\n";
#define SNS_KEY(name, number, ...) str += entry("key_", number);
#include "SensorKeys.def"
    str += "# ISP commands answered or read as whole records.\n";
    str += "cmd_version=\"" + std::to_string(IA_CMD_CAMERA_VERSION) + "\"\n";
    str += "cmd_sensor_check=\"" + std::to_string(IA_CMD_SENSOR_CHECK) + "\"\n";
    str += "cmd_dynamic_list=\"" + std::to_string(IA_CMD_DYNAMIC_PARAMS_CMDS_GET) + "\"\n";
    return str;
}

}  // namespace

int main(int p_nArgc, char** p_ppArgv) {
    const std::string strDict = dictionary();
    if (p_nArgc == 1) {
        std::fputs(strDict.c_str(), stdout);
        return 0;
    }
    if (p_nArgc != 3) {
        std::fprintf(stderr, "usage: sensor_keys_dict [--check FILE | --write FILE]\n");
        return 2;
    }
    if (std::strcmp(p_ppArgv[1], "--write") == 0) {
        std::ofstream objOut(p_ppArgv[2], std::ios::binary | std::ios::trunc);
        objOut << strDict;
        return objOut.good() ? 0 : 1;
    }
    if (std::strcmp(p_ppArgv[1], "--check") == 0) {
        std::ifstream objIn(p_ppArgv[2], std::ios::binary);
        std::ostringstream objText;
        objText << objIn.rdbuf();
        if (objIn && objText.str() == strDict) return 0;
        std::fprintf(stderr,
                     "%s is not what sensor/SensorKeys.def makes; write it afresh with\n"
                     "  cmake --build BUILD --target keys-dict\n",
                     p_ppArgv[2]);
        return 1;
    }
    std::fprintf(stderr, "usage: sensor_keys_dict [--check FILE | --write FILE]\n");
    return 2;
}
