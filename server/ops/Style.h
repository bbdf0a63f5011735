// SPDX-License-Identifier: Apache-2.0
// Reading the UI style text the way the web UI does: one setting per element
// with an "id", its items, and the tab that holds it.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct CtlStyleSetting {
    int nId = 0;
    std::string strTab;   // "key" of the enclosing tab, empty when none
    std::string strName;  // "name" attribute
    std::string strType;  // "type" attribute (combo, slider, hidden, ...)
    std::string strValue;
    std::string strMin;
    std::string strMax;
    std::vector<std::pair<std::string, std::string>> vecItems;  // index, name
};

// Settings in document order; false when the text does not parse.
bool ctlParseStyle(const std::string& p_strStyle, std::vector<CtlStyleSetting>& p_vecOut);
// The allowed values as one line: "0=Auto 1=Manual", "0..100", or the type.
std::string ctlAllowedText(const CtlStyleSetting& p_stSetting);
// The tab element with key p_strTab, printed; false when there is none.
bool ctlStyleTab(const std::string& p_strStyle, const std::string& p_strTab, std::string& p_strOut);
// Keys of the style's tabs, in order.
std::vector<std::string> ctlStyleTabs(const std::string& p_strStyle);
