// SPDX-License-Identifier: Apache-2.0
// Control descriptors: the dynamic style (as getUIStyleFile gives it) says
// what the UI shows and which items the ISP left; the merged style says what
// the ISP trimmed; the scheme rows give the values; the key table the rest.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tinyxml.h>
#include "SensorControlsInternal.h"
#include "SensorFile.h"
#include "SensorKeyTable.h"
#include "SensorKeyTraits.h"
#include "sensor.h"

// Reads what the descriptors need of the controller's private record.
struct SensorControlsAccess {
    struct Snapshot {
        std::string strMergedStyle;
        std::vector<std::vector<KeyVal>> vecRows;  // user rows, then the factory row
        int nCurScheme = -1;
        bool bDayNight = false;
        bool bLensLocked = false;
        bool bShowWdr = false;
        bool bThermal = false;   // the thermal channel (2)
        bool bPanorama = false;  // the module configuration names the panorama module
    };

    // Under the controller's mutex (held by the caller): uinit frees the
    // rows under it.
    static bool initialised(const ISensorController& c) {
        return (c.m_nFlags.load() & SNS_FLAG_INITED) != 0 && c.m_ppUserKeyVal != nullptr;
    }

    static bool initialisedNow(ISensorController& c) {
        QVMutexManager guard(c.m_objMutex, __FILE__, __LINE__);
        return initialised(c);
    }

    static bool snapshot(ISensorController& c, Snapshot& p_st) {
        QVMutexManager guard(c.m_objMutex, __FILE__, __LINE__);
        if (!initialised(c)) return false;
        const SysConfig& stConf = c.m_stSysConf;
        if (stConf.szUIStyle) p_st.strMergedStyle = stConf.szUIStyle;
        for (u32 nRow = 0; nRow <= stConf.nSchemeSum; ++nRow) {
            const KeyVal* pRow = c.m_ppUserKeyVal[nRow];
            p_st.vecRows.emplace_back(pRow ? std::vector<KeyVal>(pRow, pRow + c.m_nKeyValSum) : std::vector<KeyVal>());
        }
        p_st.nCurScheme = c.m_nCurScheme.load();
        p_st.bDayNight = c.m_bDNSchemeMode.load();
        p_st.bLensLocked = c.m_objZoomFocusParam.getLockZoomFocusEnable();
        p_st.bShowWdr = c.m_bShowWDRFalg.load();
        p_st.bThermal = c.isThermalChannel();
        u32 nPanorama = 0;
        p_st.bPanorama =
            getDetailFieldTou32(stConf.moduleConfig.szDetail, "isPanorama", &nPanorama) == 0 && nPanorama == 1;
        return true;
    }
};

namespace {

struct StyleEntry {
    std::set<int> setItems;
    std::string strValue;
};

// Ids of the merged style with their item indexes and value: what the
// dynamic style had before the ISP's ranges were applied.
void collectMerged(const TiXmlElement* p_pElem, std::map<u32, StyleEntry>& p_mapOut) {
    for (; p_pElem; p_pElem = p_pElem->NextSiblingElement()) {
        const char* szId = p_pElem->Attribute("id");
        if (szId) {
            StyleEntry& st = p_mapOut[static_cast<u32>(std::atoi(szId))];
            if (p_pElem->Attribute("value")) st.strValue = p_pElem->Attribute("value");
            for (const TiXmlElement* pItem = p_pElem->FirstChildElement(); pItem; pItem = pItem->NextSiblingElement())
                if (pItem->Attribute("index")) st.setItems.insert(std::atoi(pItem->Attribute("index")));
        }
        collectMerged(p_pElem->FirstChildElement(), p_mapOut);
    }
}

bool intAttr(const TiXmlElement* p_pElem, const char* p_szName, int& p_nOut) {
    const char* sz = p_pElem->Attribute(p_szName);
    if (!sz || !*sz) return false;
    char* pEnd = nullptr;
    long n = std::strtol(sz, &pEnd, 10);
    if (*pEnd != '\0' || n < INT32_MIN || n > INT32_MAX) return false;
    p_nOut = static_cast<int>(n);
    return true;
}

std::string textAttr(const TiXmlElement* p_pElem, const char* p_szName) {
    const char* sz = p_pElem ? p_pElem->Attribute(p_szName) : nullptr;
    return sz ? sz : "";
}

// A menu of the items 0 and 1 is a switch when the key is one, or when its
// items read Off and On.
bool isOffOn(const std::vector<SensorMenuItem>& p_vecItems, bool p_bSwitchKey) {
    if (p_vecItems.size() != 2 || p_vecItems[0].nIndex != 0 || p_vecItems[1].nIndex != 1) return false;
    if (p_bSwitchKey) return true;
    return p_vecItems[0].strName == "Off" && p_vecItems[1].strName == "On";
}

// Type and limits of a key the style lists.
void typeFromStyle(const TiXmlElement* p_pElem, const ControlKeyTraits& p_stTraits, SensorControl& p_st) {
    const std::string& strType = p_st.strStyleType;
    bool bHasValue = p_pElem->Attribute("value") != nullptr;
    if (strType == "hidden" || strType == "readonly" || strType == "label") {
        p_st.eType = SensorControlType::ReadOnly;
    } else if (strType == "button" || p_stTraits.bUserAction || !bHasValue) {
        p_st.eType = SensorControlType::Action;
    } else if (!p_st.vecItems.empty() || strType == "combo") {
        p_st.eType = isOffOn(p_st.vecItems, p_stTraits.bSwitch) ? SensorControlType::Switch : SensorControlType::Menu;
    } else if (p_stTraits.bStoredOnly) {
        p_st.eType = SensorControlType::StoredOnly;
    } else {
        p_st.eType = SensorControlType::Range;
    }

    if (p_st.eType == SensorControlType::Menu || p_st.eType == SensorControlType::Switch) {
        for (size_t i = 0; i < p_st.vecItems.size(); ++i) {
            int n = p_st.vecItems[i].nIndex;
            p_st.nMin = i == 0 || n < p_st.nMin ? n : p_st.nMin;
            p_st.nMax = i == 0 || n > p_st.nMax ? n : p_st.nMax;
        }
        return;
    }
    int nStep = 1;
    if (intAttr(p_pElem, "step", nStep) && nStep > 0) p_st.nStep = nStep;
    bool bLimits = intAttr(p_pElem, "min", p_st.nMin) && intAttr(p_pElem, "max", p_st.nMax) && p_st.nMin <= p_st.nMax;
    if (!bLimits) {
        p_st.nMin = p_st.nMax = 0;
        p_st.nFlags |= SNS_CTL_NO_LIMITS;
    }
}

// Type of a key of the table the style does not list.
void typeFromTable(const ControlKeyTraits& p_stTraits, SensorControl& p_st) {
    if (p_stTraits.bUserAction) {
        p_st.eType = SensorControlType::Action;
    } else if (p_stTraits.bStoredOnly || !p_stTraits.bHandler) {
        p_st.eType = SensorControlType::StoredOnly;
    } else {
        p_st.eType = SensorControlType::Range;
    }
    p_st.nFlags |= SNS_CTL_NO_LIMITS;
}

class Builder {
public:
    Builder(const SensorControlsAccess::Snapshot& p_stSnap, const std::map<u32, StyleEntry>& p_mapMerged,
            SensorControlSet& p_stSet)
        : m_stSnap(p_stSnap), m_mapMerged(p_mapMerged), m_stSet(p_stSet) {}

    void walkStyle(const TiXmlElement* p_pRoot) {
        if (!p_pRoot) return;
        for (const TiXmlElement* pTab = p_pRoot->FirstChildElement(); pTab; pTab = pTab->NextSiblingElement())
            walk(pTab, pTab);
        // A root element that is a setting itself belongs to no tab.
        if (p_pRoot->Attribute("id")) addStyleKey(p_pRoot, nullptr);
    }

    void addTableKeys() {
        u32 nCount = 0;
        const keycmd* pTable = sensorKeyCmdTable(&nCount);
        for (u32 i = 0; i < nCount; ++i) {
            if (m_setSeen.count(pTable[i].key)) continue;
            m_setSeen.insert(pTable[i].key);
            ControlKeyTraits stTraits = controlKeyTraits(pTable[i].key);
            SensorControl st;
            st.nKey = pTable[i].key;
            st.strKeyName = stTraits.szName;
            typeFromTable(stTraits, st);
            finish(stTraits, st);
            m_stSet.vecControls.push_back(st);
        }
    }

    void walk(const TiXmlElement* p_pElem, const TiXmlElement* p_pTab) {
        if (p_pElem->Attribute("id")) addStyleKey(p_pElem, p_pTab);
        for (const TiXmlElement* pChild = p_pElem->FirstChildElement(); pChild; pChild = pChild->NextSiblingElement())
            walk(pChild, p_pTab);
    }

    void addStyleKey(const TiXmlElement* p_pElem, const TiXmlElement* p_pTab) {
        u32 nKey = static_cast<u32>(std::atoi(p_pElem->Attribute("id")));
        // A key the style lists twice is described once, as the rows hold it once.
        if (!m_setSeen.insert(nKey).second) return;
        ControlKeyTraits stTraits = controlKeyTraits(nKey);
        SensorControl st;
        st.nKey = nKey;
        st.strKeyName = stTraits.szName;
        st.strUiName = textAttr(p_pElem, "name");
        st.strTab = textAttr(p_pTab, "key");
        st.strTabName = textAttr(p_pTab, "name");
        st.strStyleType = textAttr(p_pElem, "type");
        st.nFlags |= SNS_CTL_IN_STYLE;
        for (const TiXmlElement* pItem = p_pElem->FirstChildElement(); pItem; pItem = pItem->NextSiblingElement()) {
            int nIndex = 0;
            if (!intAttr(pItem, "index", nIndex)) continue;
            st.vecItems.push_back({nIndex, textAttr(pItem, "name")});
        }
        intAttr(p_pElem, "value", st.nDefault);
        typeFromStyle(p_pElem, stTraits, st);

        auto it = m_mapMerged.find(nKey);
        if (it != m_mapMerged.end()) {
            bool bValueMoved = textAttr(p_pElem, "value") != it->second.strValue;
            if (bValueMoved || st.vecItems.size() != it->second.setItems.size()) st.nFlags |= SNS_CTL_TRIMMED;
        }
        finish(stTraits, st);
        m_stSet.vecControls.push_back(st);
    }

    // After every key is described: a key that depends on another's value
    // has no effect unless that key holds one of its values and has an
    // effect itself (a chain such as infrared switch, mode, strength).
    void markInactive() {
        for (SensorControl& st : m_stSet.vecControls)
            if (!active(st, 0)) st.nFlags |= SNS_CTL_INACTIVE;
    }

private:
    bool active(const SensorControl& p_st, int p_nDepth) const {
        const SensorKeyTraits* pTraits = keyTraits(p_st.nKey);
        if (!pTraits || pTraits->nActiveKey == 0 || p_nDepth > 8) return true;
        const SensorControl* pOn = m_stSet.find(pTraits->nActiveKey);
        // A key the rows do not hold says nothing of what it controls.
        if (!pOn || !pOn->has(SNS_CTL_STORED)) return true;
        if (pOn->has(SNS_CTL_NOT_ON_CAMERA)) return false;
        bool bValue = pOn->nValue >= 0 && pOn->nValue < 32 && (pTraits->nActiveMask & (1u << pOn->nValue)) != 0;
        return bValue && active(*pOn, p_nDepth + 1);
    }

    // Flags of the key table and the display flags, and the row values.
    void finish(const ControlKeyTraits& p_stTraits, SensorControl& p_st) {
        p_st.nFlags |= p_stTraits.nFlags;
        const SensorKeyTraits* pKeyTraits = keyTraits(p_st.nKey);
        if (pKeyTraits &&
            ((pKeyTraits->bChannel2 && !m_stSnap.bThermal) || (pKeyTraits->bPanorama && !m_stSnap.bPanorama)))
            p_st.nFlags |= SNS_CTL_NOT_ON_CAMERA;
        if (!m_stSet.bShowWdr && (p_st.nKey == KEY_WDR_MODE || p_st.nKey == KEY_WDR_STRG))
            p_st.nFlags |= SNS_CTL_WDR_HIDDEN;
        if (!m_stSet.bShowBeaway && p_st.nKey == KEY_BEAWAY) p_st.nFlags |= SNS_CTL_BEAWAY_HIDDEN;

        const std::vector<KeyVal>& vecFactory = m_stSnap.vecRows.back();
        int nPos = -1;
        for (size_t i = 0; i < vecFactory.size() && nPos < 0; ++i)
            if (vecFactory[i].key == p_st.nKey) nPos = static_cast<int>(i);
        if (nPos < 0) return;
        p_st.nFlags |= SNS_CTL_STORED;
        p_st.nDefault = vecFactory[nPos].value;
        p_st.nValue = p_st.nDefault;
        for (u32 nRow = 0; nRow < m_stSet.nSchemeSum; ++nRow) {
            const std::vector<KeyVal>& vecRow = m_stSnap.vecRows[nRow];
            int nVal = static_cast<size_t>(nPos) < vecRow.size() ? vecRow[nPos].value : p_st.nDefault;
            p_st.vecSchemeValues.push_back(nVal);
            if (static_cast<int>(nRow) == m_stSet.nCurScheme) p_st.nValue = nVal;
        }
    }

    const SensorControlsAccess::Snapshot& m_stSnap;
    const std::map<u32, StyleEntry>& m_mapMerged;
    SensorControlSet& m_stSet;
    std::set<u32> m_setSeen;
};

}  // namespace

bool describeSensorControls(ISensorController& p_objCtl, SensorControlSet& p_stSet) {
    p_stSet = SensorControlSet();
    if (!SensorControlsAccess::initialisedNow(p_objCtl)) return false;
    std::string strStyle = p_objCtl.getUIStyleFile();
    SensorControlsAccess::Snapshot stSnap;
    if (!SensorControlsAccess::snapshot(p_objCtl, stSnap)) return false;

    p_stSet.nSchemeSum = static_cast<u32>(stSnap.vecRows.size() - 1);
    p_stSet.nCurScheme = stSnap.nCurScheme;
    p_stSet.bDayNightSchemes = stSnap.bDayNight;
    p_stSet.bLensLocked = stSnap.bLensLocked;
    p_stSet.bShowWdr = stSnap.bShowWdr;
    p_stSet.bShowBeaway = getshowBeawayFalg();

    std::map<u32, StyleEntry> mapMerged;
    TiXmlDocument objMerged;
    parseXmlText(objMerged, stSnap.strMergedStyle.c_str());
    collectMerged(objMerged.RootElement(), mapMerged);

    TiXmlDocument objDoc;
    parseXmlText(objDoc, strStyle.c_str());
    Builder objBuilder(stSnap, mapMerged, p_stSet);
    objBuilder.walkStyle(objDoc.RootElement());
    objBuilder.addTableKeys();
    objBuilder.markInactive();
    return true;
}
