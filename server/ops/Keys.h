// SPDX-License-Identifier: Apache-2.0
// Key vocabulary of the front ends: the key table by number, labels, and
// readable names of ISP and video commands for the journals.
#pragma once
#include <string>
#include "ISensorController.h"

// Entry of the key table for a key number, or null.
const keycmd* ctlKeyByNumber(u32 p_nKey);
// First key whose ISP command is p_nCmd, or null.
const keycmd* ctlKeyByIspCmd(u32 p_nCmd);
// (A key by any name: opsResolveKey in Names.h, the one resolver.)
// "KEY_BRIGHTNESS(34)", or "key 12345" for a number outside the table.
std::string ctlKeyLabel(u32 p_nKey);
// Handler's short name ("doIaCmd"), "-" for keys without handler.
std::string ctlHandlerName(const keycmd& p_stKeyCmd);
// Name of an ISP command: the key that sends it or a direct command;
// empty when unknown.
std::string ctlIspCmdName(u32 p_nCmd);
// Name of a command the library sends to the video module; empty when unknown.
std::string ctlVideoCmdName(int p_nCmd);

// Whole decimal int (sign allowed); false for anything else.
bool ctlParseInt(const std::string& p_strText, int& p_nOut);
// "HH:MM" or "HH:MM:SS" of one day; false for anything else.
bool ctlParseClock(const std::string& p_strText, int& p_nHour, int& p_nMinute, int& p_nSecond);
// "daynight" "normal" "schedule" or 0 1 2.
bool ctlParseSchemeMode(const std::string& p_strText, int& p_nMode);
const char* ctlSchemeModeName(int p_nMode);
