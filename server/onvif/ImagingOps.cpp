// SPDX-License-Identifier: Apache-2.0
// The Imaging service: ImagingSettings20 and ImagingOptions20 as XML over
// the mapping's fields, presets, and the focus moves.
#include <cstdio>
#include <cstdlib>
#include <map>
#include "onvif/Ops.h"

namespace onvifsoap {

using onvifmap::Field;
using onvifmap::FieldOption;
using onvifmap::floatText;
using onvifmap::Refusal;

namespace {

// How deep under Extension a group sits in ImagingSettings20 (and, with
// the same nesting, in ImagingOptions20).
int extensionLevel(const std::string& p_strGroup) {
    if (p_strGroup == "ImageStabilization") return 1;
    if (p_strGroup == "IrCutFilterAutoAdjustment") return 2;
    if (p_strGroup == "Defogging" || p_strGroup == "NoiseReduction") return 3;
    // Any other group, also one not known here, goes straight into the outer element. The results
    // 0 to 3 index aLevel in assemble(), so a deeper level needs a larger array and a longer loop
    // there.
    return 0;
}

// A path without a slash is its own group and its own leaf: find gives npos, so the whole text is
// kept here, and in leafOf npos + 1 wraps to 0. "WhiteBalance/CrGain" gives "WhiteBalance" and
// "CrGain".
std::string groupOf(const std::string& p_strPath) { return p_strPath.substr(0, p_strPath.find('/')); }
std::string leafOf(const std::string& p_strPath) { return p_strPath.substr(p_strPath.rfind('/') + 1); }

// Groups in order with their inner XML, wrapped in the Extension levels.
std::string assemble(const std::vector<std::pair<std::string, std::string>>& p_vecGroups) {
    std::string aLevel[4];
    for (const auto& stGroup : p_vecGroups) aLevel[extensionLevel(stGroup.first)] += stGroup.second;
    std::string strInner;
    // Builds from the innermost level outwards, each level's own groups ahead of the next
    // Extension. An empty level still gets its wrapper when something lies deeper: Defogging alone
    // ends up inside three nested Extensions, while with nothing at levels 1 to 3 no Extension is
    // written.
    for (int n = 3; n >= 1; --n) {
        strInner = aLevel[n] + strInner;
        if (!strInner.empty()) strInner = "<tt:Extension>" + strInner + "</tt:Extension>";
    }
    return aLevel[0] + strInner;
}

void addTo(std::vector<std::pair<std::string, std::string>>& p_vecGroups, const std::string& p_strGroup,
           const std::string& p_strXml) {
    // Only the last group is compared, so the fields of one group must come one after another.
    // Focus, Exposure, Focus would give two Focus elements.
    if (p_vecGroups.empty() || p_vecGroups.back().first != p_strGroup) p_vecGroups.emplace_back(p_strGroup, "");
    p_vecGroups.back().second += p_strXml;
}

// Closes each group's collected XML in its element, in place. The key in first stays unchanged
// even where the element's name gains "Options", because assemble() looks up the level by that
// key.
std::string wrapGroups(std::vector<std::pair<std::string, std::string>>& p_vecGroups, bool p_bOptions) {
    for (auto& stGroup : p_vecGroups) {
        const std::string& strName = stGroup.first;
        std::string strElement = strName;
        if (p_bOptions && (strName == "Defogging" || strName == "NoiseReduction")) strElement += "Options";
        if (strName == "IrCutFilterAutoAdjustment" && !p_bOptions) continue;  // written per boundary
        // For these the path has no slash, so the caller has already written the complete element.
        // Another wrapper would put Brightness inside Brightness.
        if (strName == "Brightness" || strName == "ColorSaturation" || strName == "Contrast" ||
            strName == "Sharpness" || strName == "IrCutFilter")
            continue;  // a leaf itself
        stGroup.second = "<tt:" + strElement + ">" + stGroup.second + "</tt:" + strElement + ">";
    }
    return assemble(p_vecGroups);
}

// Turns the flat fields into nested XML. The fields of IrCutFilterAutoAdjustment are held back
// until the loop ends, since one output element combines an offset of its own with the response
// time that both boundaries share.
std::string settingsXml(const std::vector<Field>& p_vecFields) {
    std::vector<std::pair<std::string, std::string>> vecGroups;
    std::map<std::string, std::string> mapBoundary;  // ToOn/ToOff -> offset
    std::string strResponse;
    for (const Field& stField : p_vecFields) {
        std::string strGroup = groupOf(stField.strPath);
        if (strGroup == "IrCutFilterAutoAdjustment") {
            // 26 is the length of "IrCutFilterAutoAdjustment/", so the substr takes the part up to
            // the next slash: ".../ToOn/BoundaryOffset" has it at 30, and 30 - 26 = 4 characters
            // give "ToOn". Renaming the group means changing this number.
            if (leafOf(stField.strPath) == "ResponseTime")
                strResponse = stField.strText;
            else
                mapBoundary[stField.strPath.substr(26, stField.strPath.find('/', 26) - 26)] = stField.strText;
            continue;
        }
        addTo(vecGroups, strGroup, el("tt:" + leafOf(stField.strPath), stField.strText));
    }
    std::string strAdjust;
    // A boundary is written if it has an offset or if there is a response time. With an offset for
    // ToOn only and no response time there is one element; with a response time and no offsets
    // there are two, each without BoundaryOffset.
    for (const char* szType : {"ToOn", "ToOff"}) {
        if (!mapBoundary.count(szType) && strResponse.empty()) continue;
        strAdjust += "<tt:IrCutFilterAutoAdjustment>" + el("tt:BoundaryType", szType);
        if (mapBoundary.count(szType)) strAdjust += el("tt:BoundaryOffset", mapBoundary[szType]);
        if (!strResponse.empty()) strAdjust += el("tt:ResponseTime", strResponse);
        strAdjust += "</tt:IrCutFilterAutoAdjustment>";
    }
    if (!strAdjust.empty()) vecGroups.emplace_back("IrCutFilterAutoAdjustment", strAdjust);
    return wrapGroups(vecGroups, false);
}

// The shortest text that reads back as the same float: the options are
// floats, and a float's exact value in decimal (8333.3330078125 for
// 1/120 s) is noise to a reader.
std::string shortFloat(float p_f) {
    char szBuf[32];
    // Nine significant digits are enough to tell any two floats apart, so the loop ends with a
    // faithful text at the latest there. For 1/120 s, "8333.33" reads back as another float and
    // "8333.333" as the same one, so it stops at seven digits.
    for (int nDigits = 1; nDigits <= 9; ++nDigits) {
        std::snprintf(szBuf, sizeof(szBuf), "%.*g", nDigits, static_cast<double>(p_f));
        if (std::strtof(szBuf, nullptr) == p_f) break;
    }
    // Read back as a double, not a float, so that floatText gets 8333.333 and not the float's
    // longer exact value.
    return floatText(std::strtod(szBuf, nullptr));
}

std::string rangeXml(const std::string& p_strName, float p_fMin, float p_fMax) {
    return "<tt:" + p_strName + ">" + el("tt:Min", shortFloat(p_fMin)) + el("tt:Max", shortFloat(p_fMax)) +
           "</tt:" + p_strName + ">";
}

std::string optionsXml(const std::vector<FieldOption>& p_vecOptions) {
    // Names that differ between the settings and the options. The key is the full path, so the
    // same leaf in another group keeps its name.
    static const std::map<std::string, std::string> s_mapRename = {{"Focus/AutoFocusMode", "AutoFocusModes"},
                                                                   {"IrCutFilter", "IrCutFilterModes"},
                                                                   {"WhiteBalance/CrGain", "YrGain"},
                                                                   {"WhiteBalance/CbGain", "YbGain"}};
    std::vector<std::pair<std::string, std::string>> vecGroups;
    bool bToOn = false, bToOff = false;
    // Points into p_vecOptions, which stays untouched until the pointer is used after the loop.
    const FieldOption* pResponse = nullptr;
    for (const FieldOption& stOpt : p_vecOptions) {
        std::string strGroup = groupOf(stOpt.strPath);
        if (strGroup == "IrCutFilterAutoAdjustment") {
            // A path that is neither the response time nor has "/ToOn/" in it counts as ToOff.
            if (leafOf(stOpt.strPath) == "ResponseTime")
                pResponse = &stOpt;
            else
                (stOpt.strPath.find("/ToOn/") != std::string::npos ? bToOn : bToOff) = true;
            continue;
        }
        auto itName = s_mapRename.find(stOpt.strPath);
        std::string strName = itName != s_mapRename.end() ? itName->second : leafOf(stOpt.strPath);
        std::string strXml;
        if (stOpt.bModes) {
            // One element per mode, all of the same name; an empty vecModes gives no element,
            // though addTo() still opens the group.
            for (const std::string& strMode : stOpt.vecModes) strXml += el("tt:" + strName, strMode);
        } else if ((strGroup == "Defogging" || strGroup == "NoiseReduction") && strName == "Level") {
            strXml = el("tt:Level", "true");  // the level can be set, 0..1
        } else {
            strXml = rangeXml(strName, stOpt.fMin, stOpt.fMax);
        }
        addTo(vecGroups, strGroup, strXml);
    }
    if (bToOn || bToOff || pResponse) {
        std::string strXml;
        if (bToOn) strXml += el("tt:BoundaryType", "ToOn");
        if (bToOff) strXml += el("tt:BoundaryType", "ToOff");
        // Common stands for both boundaries at once, as fieldsOf() expands it, so it is offered
        // only when both exist. With a response time alone it is the one type listed, and
        // BoundaryOffset is then false.
        if (bToOn && bToOff) strXml += el("tt:BoundaryType", "Common");
        if (!bToOn && !bToOff) strXml += el("tt:BoundaryType", "Common");
        strXml += el("tt:BoundaryOffset", boolText(bToOn || bToOff));
        // The casts drop any fraction: 1.5 would be given as one second.
        if (pResponse)
            strXml +=
                "<tt:ResponseTimeRange>" + el("tt:Min", onvifmap::secondsDuration(static_cast<int>(pResponse->fMin))) +
                el("tt:Max", onvifmap::secondsDuration(static_cast<int>(pResponse->fMax))) + "</tt:ResponseTimeRange>";
        vecGroups.emplace_back("IrCutFilterAutoAdjustment", strXml);
    }
    return wrapGroups(vecGroups, true);
}

// ImagingSettings of a request as fields; elements the mapping does not
// know become fields of their own path, which the mapping refuses by name.
void fieldsOf(const XNode& p_stNode, const std::string& p_strPrefix, std::vector<Field>& p_vecOut) {
    for (const XNode& stChild : p_stNode.vecChildren) {
        if (stChild.strNs != NS_TT) failArg("<" + stChild.strLocal + "> is not in the ONVIF schema's namespace");
        const std::string& strName = stChild.strLocal;
        if (strName == "Extension") {
            // The prefix is passed on unchanged, so an Extension leaves no trace in the paths and
            // a group gets the same path at any depth. This undoes the nesting that assemble()
            // writes.
            fieldsOf(stChild, p_strPrefix, p_vecOut);
        } else if (strName == "IrCutFilterAutoAdjustment") {
            const XNode* pType = stChild.child(NS_TT, "BoundaryType");
            std::string strType = pType ? pType->trimmed() : "";
            if (strType != "ToOn" && strType != "ToOff" && strType != "Common")
                failArg("IrCutFilterAutoAdjustment/BoundaryType is ToOn, ToOff or Common");
            for (const XNode& stPart : stChild.vecChildren) {
                if (stPart.strLocal == "BoundaryType") continue;
                if (stPart.strLocal == "ResponseTime") {
                    p_vecOut.push_back({"IrCutFilterAutoAdjustment/ResponseTime", stPart.trimmed()});
                } else if (stPart.strLocal == "BoundaryOffset") {
                    // Common becomes two fields: an offset of 0.5 is stored under both
                    // ToOn/BoundaryOffset and ToOff/BoundaryOffset. The response time has no
                    // boundary in its path, so two elements that each carry one yield two fields
                    // of the same path.
                    for (const char* szType : {"ToOn", "ToOff"})
                        if (strType == "Common" || strType == szType)
                            p_vecOut.push_back({std::string("IrCutFilterAutoAdjustment/") + szType + "/BoundaryOffset",
                                                stPart.trimmed()});
                } else {
                    p_vecOut.push_back({"IrCutFilterAutoAdjustment/" + stPart.strLocal, stPart.trimmed()});
                }
            }
        } else if (!stChild.vecChildren.empty()) {
            fieldsOf(stChild, p_strPrefix + strName + "/", p_vecOut);
        } else {
            p_vecOut.push_back({p_strPrefix + strName, stChild.trimmed()});
        }
    }
}

// The default applies only when the element is absent. One that is present but empty, or spelled
// "TRUE", is refused.
bool boolPart(const XNode& p_stOp, const char* p_szName, bool p_bDefault) {
    const XNode* pPart = p_stOp.part(p_szName);
    if (pPart == nullptr) return p_bDefault;
    std::string str = pPart->trimmed();
    if (str == "true" || str == "1") return true;
    if (str == "false" || str == "0") return false;
    failArg(std::string(p_szName) + " is true or false");
}

std::string getSettings(Service::Call& p_stCall) {
    std::vector<Field> vecFields;
    Refusal stWhy;
    // No return follows here or in the other handlers, which count on failRefusal() not coming
    // back; otherwise a half-filled result would go into the answer.
    if (!p_stCall.imaging().settings(vecFields, stWhy)) failRefusal(stWhy);
    return "<timg:GetImagingSettingsResponse><timg:ImagingSettings>" + settingsXml(vecFields) +
           "</timg:ImagingSettings></timg:GetImagingSettingsResponse>";
}

std::string setSettings(Service::Call& p_stCall) {
    p_stCall.checkSource();
    const XNode* pSettings = p_stCall.stOp.part("ImagingSettings");
    if (pSettings == nullptr) fail("env:Sender", "ter:InvalidArgs", nullptr, "no ImagingSettings");
    std::vector<Field> vecFields;
    // The whole request is turned into fields before set() is called, so a malformed element ends
    // the call with nothing applied.
    fieldsOf(*pSettings, "", vecFields);
    bool bPersist = boolPart(p_stCall.stOp, "ForcePersistence", true);
    Refusal stWhy;
    if (!p_stCall.imaging().set(vecFields, bPersist, stWhy)) failRefusal(stWhy);
    // Reached only after set() has succeeded. An ImagingSettings without any element is accepted
    // but does not count as a change.
    p_stCall.bChanged = !vecFields.empty();
    return "<timg:SetImagingSettingsResponse/>";
}

std::string getOptions(Service::Call& p_stCall) {
    std::vector<FieldOption> vecOptions;
    Refusal stWhy;
    if (!p_stCall.imaging().options(vecOptions, stWhy)) failRefusal(stWhy);
    return "<timg:GetOptionsResponse><timg:ImagingOptions>" + optionsXml(vecOptions) +
           "</timg:ImagingOptions></timg:GetOptionsResponse>";
}

std::string presetXml(const char* p_szElement, const onvifmap::Preset& p_stPreset) {
    // The token stands inside a quoted attribute, so it has to be escaped here.
    return std::string("<") + p_szElement + " token=\"" + esc(p_stPreset.strToken) + "\" type=\"Custom\">" +
           el("timg:Name", p_stPreset.strName) + "</" + p_szElement + ">";
}

std::string getPresets(Service::Call& p_stCall) {
    std::vector<onvifmap::Preset> vecPresets;
    Refusal stWhy;
    if (!p_stCall.imaging().presets(vecPresets, stWhy)) failRefusal(stWhy);
    std::string strOut = "<timg:GetPresetsResponse>";
    for (const onvifmap::Preset& st : vecPresets) strOut += presetXml("timg:Preset", st);
    return strOut + "</timg:GetPresetsResponse>";
}

std::string getCurrentPreset(Service::Call& p_stCall) {
    onvifmap::Preset stPreset;
    Refusal stWhy;
    if (!p_stCall.imaging().currentPreset(stPreset, stWhy)) {
        // A false result has two meanings. With a text in stWhy it is a refusal; without one there
        // is no current preset, which is answered by an empty response and not by a fault.
        if (!stWhy.strText.empty()) failRefusal(stWhy);
        return "<timg:GetCurrentPresetResponse/>";
    }
    return "<timg:GetCurrentPresetResponse>" + presetXml("timg:Preset", stPreset) + "</timg:GetCurrentPresetResponse>";
}

std::string setCurrentPreset(Service::Call& p_stCall) {
    p_stCall.checkSource();
    const XNode* pToken = p_stCall.stOp.part("PresetToken");
    if (pToken == nullptr) fail("env:Sender", "ter:InvalidArgs", nullptr, "no PresetToken");
    Refusal stWhy;
    if (!p_stCall.imaging().setCurrentPreset(pToken->trimmed(), stWhy)) failRefusal(stWhy);
    // Set on every success, without comparing the token to the preset that was current before.
    p_stCall.bChanged = true;
    return "<timg:SetCurrentPresetResponse/>";
}

std::string getMoveOptions(Service::Call& p_stCall) {
    onvifmap::MoveOptions stOpt;
    Refusal stWhy;
    if (!p_stCall.imaging().moveOptions(stOpt, stWhy)) failRefusal(stWhy);
    std::string strOut = "<timg:GetMoveOptionsResponse><timg:MoveOptions>";
    if (stOpt.bAbsolute)
        strOut += "<tt:Absolute>" + rangeXml("Position", stOpt.fPosMin, stOpt.fPosMax) + "</tt:Absolute>";
    if (stOpt.bRelative) {
        // A relative move can at most cross the whole range, in either direction: positions 2 to
        // 10 give distances from -8 to 8.
        float fSpan = stOpt.fPosMax - stOpt.fPosMin;
        strOut += "<tt:Relative>" + rangeXml("Distance", -fSpan, fSpan) + "</tt:Relative>";
    }
    if (stOpt.bContinuous) strOut += "<tt:Continuous>" + rangeXml("Speed", -1, 1) + "</tt:Continuous>";
    return strOut + "</timg:MoveOptions></timg:GetMoveOptionsResponse>";
}

float floatPart(const XNode& p_stNode, const char* p_szName, const std::string& p_strPath) {
    const XNode* pPart = p_stNode.child(NS_TT, p_szName);
    double d = 0;
    // A missing element and an unreadable number get the same refusal, which names the path, such
    // as "Absolute/Position". The value is parsed as a double and narrowed to float on return.
    if (pPart == nullptr || !onvifmap::parseFloat(pPart->trimmed(), d))
        failArg(p_strPath + "/" + p_szName + " is missing or not a number");
    return static_cast<float>(d);
}

std::string move(Service::Call& p_stCall) {
    p_stCall.checkSource();
    const XNode* pFocus = p_stCall.stOp.part("Focus");
    if (pFocus == nullptr) fail("env:Sender", "ter:InvalidArgs", nullptr, "no Focus move");
    onvifmap::Move stMove;
    // Each kind overwrites stMove, so the count is what keeps a request with two kinds from
    // running as the last one. It also catches an empty Focus, which would otherwise send a Move
    // nobody filled in. The check must stay ahead of the call to move().
    int nKinds = 0;
    for (const XNode& stKind : pFocus->vecChildren) {
        if (stKind.strNs != NS_TT) failArg("<" + stKind.strLocal + "> is not in the ONVIF schema's namespace");
        ++nKinds;
        if (stKind.strLocal == "Absolute") {
            stMove.eKind = onvifmap::Move::Absolute;
            stMove.fValue = floatPart(stKind, "Position", "Absolute");
        } else if (stKind.strLocal == "Relative") {
            stMove.eKind = onvifmap::Move::Relative;
            stMove.fValue = floatPart(stKind, "Distance", "Relative");
        } else if (stKind.strLocal == "Continuous") {
            stMove.eKind = onvifmap::Move::Continuous;
            stMove.fValue = floatPart(stKind, "Speed", "Continuous");
        } else {
            failArg("no focus move " + stKind.strLocal);
        }
    }
    if (nKinds != 1) failArg("a Move holds exactly one of Absolute, Relative and Continuous");
    Refusal stWhy;
    if (!p_stCall.imaging().move(stMove, stWhy)) failRefusal(stWhy);
    return "<timg:MoveResponse/>";
}

std::string stop(Service::Call& p_stCall) {
    Refusal stWhy;
    if (!p_stCall.imaging().stop(stWhy)) failRefusal(stWhy);
    return "<timg:StopResponse/>";
}

std::string status(Service::Call& p_stCall) {
    onvifmap::Status stStatus;
    Refusal stWhy;
    if (!p_stCall.imaging().status(stStatus, stWhy)) failRefusal(stWhy);
    // The position goes through shortFloat() like the ranges of GetMoveOptions, so a client sees
    // both in the same notation.
    return "<timg:GetStatusResponse><timg:Status><tt:FocusStatus20>" +
           el("tt:Position", shortFloat(stStatus.fPosition)) +
           el("tt:MoveStatus", stStatus.bMoving ? "MOVING" : "IDLE") +
           "</tt:FocusStatus20></timg:Status></timg:GetStatusResponse>";
}

// The answer is fixed text and the Call is unused; the parameter is there to fit the handler type
// of the table below.
std::string capabilities(Service::Call&) {
    return "<timg:GetServiceCapabilitiesResponse><timg:Capabilities ImageStabilization=\"true\" Presets=\"true\"/>"
           "</timg:GetServiceCapabilitiesResponse>";
}

}  // namespace

// The table that ties each request's namespace and name to its access class and handler. The
// handlers have internal linkage, so a new one is reachable from other sources only through a row
// here. Operations that set something or drive the focus are Actuate, reads are ReadMedia. The
// vector is built on the first call and lives until the program ends, so the reference can be
// kept.
const std::vector<Operation>& imagingOperations() {
    static const std::vector<Operation> s_vec = {
        {NS_TIMG, "GetServiceCapabilities", Access::PreAuth, capabilities},
        {NS_TIMG, "GetImagingSettings", Access::ReadMedia, getSettings},
        {NS_TIMG, "SetImagingSettings", Access::Actuate, setSettings},
        {NS_TIMG, "GetOptions", Access::ReadMedia, getOptions},
        {NS_TIMG, "GetPresets", Access::ReadMedia, getPresets},
        {NS_TIMG, "GetCurrentPreset", Access::ReadMedia, getCurrentPreset},
        {NS_TIMG, "SetCurrentPreset", Access::Actuate, setCurrentPreset},
        {NS_TIMG, "GetMoveOptions", Access::ReadMedia, getMoveOptions},
        {NS_TIMG, "Move", Access::Actuate, move},
        {NS_TIMG, "Stop", Access::Actuate, stop},
        {NS_TIMG, "GetStatus", Access::ReadMedia, status},
    };
    return s_vec;
}

}  // namespace onvifsoap
