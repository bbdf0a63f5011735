// SPDX-License-Identifier: Apache-2.0
// The console's JSON API over the controller, and the page's files.
#include <climits>
#include <set>
#include "OpsJson.h"
#include "OpsKeys.h"
#include "CtlMute.h"
#include "OpsNames.h"
#include "CtlServerInternal.h"
#include "OpsDay.h"
#include "Simulator.h"

namespace {

// Default of the journals' "max" parameter. It is no ceiling: a request's own "max" goes to
// since() as given, and the journal's length then bounds the reply.
const size_t JOURNAL_MAX = 500;

typedef httplib::Request Req;
typedef httplib::Response Res;

// A key as a number or a name (KEY_ name, short name or the style's UI
// name, as the tool takes them). A name no key has is a refusal like an
// unknown number, with the value it came with.
u32 keyOf(const SensorControlSet& p_stSet, const json& p_objKey, const json& p_objValue = json()) {
    // The JSON library calls 8000 unsigned but -5 signed, so a negative key matches neither branch
    // and ends at the 400 below.
    if (p_objKey.is_number_unsigned()) {
        uint64_t nKey = p_objKey.get<uint64_t>();
        // A larger number falls out of the chain to the 400 rather than being cut to 32 bits,
        // where 4294967296 would turn into key 0.
        if (nKey <= UINT32_MAX) return static_cast<u32>(nKey);
    } else if (p_objKey.is_string()) {
        const std::string& strKey = p_objKey.get_ref<const std::string&>();
        u32 nKey = 0;
        std::string strError;
        int nNumber = 0;
        // A number is checked where it is used (validation, the stored keys).
        if (ctlParseInt(strKey, nNumber) && ctlParseKey(strKey, nKey, strError)) return nKey;
        // Tried for names, and also for number text the line above did not accept.
        if (ctlResolveKey(&p_stSet, strKey, nKey, strError)) return nKey;
        // Shaped like a validation verdict and sent as a one-element "refusals" list, because
        // verdictsOf() lifts this element out and puts it among its verdicts. Changing the shape
        // here changes the replies of /api/values and /api/validate too.
        json objRefusal = {{"key", strKey}, {"value", p_objValue}, {"result", "unknown-key"}, {"message", strError}};
        throw CtlApiError(422, strError, {{"result", "unknown-key"}, {"refusals", json::array({objRefusal})}});
    }
    throw CtlApiError(400, "a key is a number or a key name");
}

int intOf(const json& p_objValue, const char* p_szWhat) {
    // A value written as 3.0 is a float to the JSON library, so it is refused even though it is
    // whole.
    if (p_objValue.is_number_integer()) {
        long long nValue = p_objValue.get<long long>();
        if (nValue >= INT_MIN && nValue <= INT_MAX) return static_cast<int>(nValue);
    }
    throw CtlApiError(400, std::string(p_szWhat) + " must be a whole number within 32 bits");
}

uint64_t queryNumber(const Req& p_objReq, const char* p_szName, uint64_t p_nDefault) {
    // An absent parameter gives the default; one that is present but empty is a 400.
    if (!p_objReq.has_param(p_szName)) return p_nDefault;
    const std::string strText = p_objReq.get_param_value(p_szName);
    if (strText.empty() || strText.find_first_not_of("0123456789") != std::string::npos || strText.size() > 18)
        throw CtlApiError(400, std::string("bad ") + p_szName + " '" + strText + "'");
    // Cannot overflow or throw: the check above leaves 1 to 18 digits, and 999999999999999999 fits
    // in 64 bits.
    return std::stoull(strText);
}

int schemeOf(CtlServerImpl& p_objImpl, const std::string& p_strText) {
    // The upper bound is inclusive because the number equal to schemeSum() is the factory row.
    // With a sum of 4, 0 to 3 are user schemes, 4 is the factory one and 5 is a 404. A caller that
    // writes has to refuse the factory row itself, as the import does.
    int nScheme = -1;
    if (!ctlParseInt(p_strText, nScheme) || nScheme < 0 || static_cast<u32>(nScheme) > p_objImpl.objSession.schemeSum())
        throw CtlApiError(
            404, "no scheme '" + p_strText + "' (0.." + std::to_string(p_objImpl.objSession.schemeSum()) + ")");
    return nScheme;
}

// The items a body names: {"key": K, "value": V} or {"values": [...]}.
std::vector<const json*> itemsOf(const json& p_objBody) {
    // The pointers lead into p_objBody, so the body must outlive the returned list.
    std::vector<const json*> vecOut;
    // Without "values" the body itself is the single item. Whether it holds a key and a value is
    // found out only in valueOf().
    if (!p_objBody.contains("values")) return {&p_objBody};
    const json& objList = p_objBody.at("values");
    if (!objList.is_array() || objList.empty()) throw CtlApiError(400, "\"values\" must be a non-empty list");
    for (const json& objItem : objList) {
        if (!objItem.is_object()) throw CtlApiError(400, "each value is {\"key\": K, \"value\": V}");
        vecOut.push_back(&objItem);
    }
    return vecOut;
}

KeyVal valueOf(const SensorControlSet& p_stSet, const json& p_objItem) {
    // The value is read first so that keyOf() can put it in the refusal of an unknown name. A
    // missing "key" or "value" makes at() throw the JSON library's exception, which verdictsOf()
    // does not catch, so it ends the whole request.
    int nValue = intOf(p_objItem.at("value"), "a value");
    return {keyOf(p_stSet, p_objItem.at("key"), nValue), nValue};
}

// One verdict per item of the body, in order (a name no key has is an
// unknown-key verdict, as an unknown number is), and the values whose key
// is known.
json verdictsOf(const SensorControlSet& p_stSet, const json& p_objBody, std::vector<KeyVal>& p_vecValues) {
    json objVerdicts = json::array();
    for (const json* pItem : itemsOf(p_objBody)) {
        try {
            KeyVal stKv = valueOf(p_stSet, *pItem);
            objVerdicts.push_back(ctlJsonValidation(stKv.key, stKv.value, p_stSet.validate(stKv.key, stKv.value)));
            // Kept whatever the verdict, so a caller must look at the verdicts before it applies
            // the values. For three items, one out of range and one with an unknown name, there
            // are three verdicts and two values.
            p_vecValues.push_back(stKv);
        } catch (const CtlApiError& e) {
            // Only an unknown key name becomes a verdict. A malformed item, such as a value that
            // is a string, carries no "refusals" and fails the request with its 400.
            if (!e.objMore.contains("refusals")) throw;
            objVerdicts.push_back(e.objMore["refusals"][0]);
        }
    }
    return objVerdicts;
}

// Every value by the descriptors, or a 422 naming each refusal.
void validateAll(const SensorControlSet& p_stSet, const std::vector<KeyVal>& p_vecValues) {
    // The loop goes through all the values before it throws, so one reply lists each refused one;
    // the first refusal also supplies the error's message.
    json objRefusals = json::array();
    std::string strFirst;
    for (const KeyVal& stKv : p_vecValues) {
        SensorValidation stVerdict = p_stSet.validate(stKv.key, stKv.value);
        if (stVerdict.ok()) continue;
        objRefusals.push_back(ctlJsonValidation(stKv.key, stKv.value, stVerdict));
        if (strFirst.empty()) strFirst = stVerdict.strMessage;
    }
    if (!objRefusals.empty()) throw CtlApiError(422, strFirst, {{"refusals", objRefusals}});
}

// A scheme row as the descriptors give it (the factory row: the defaults).
std::vector<KeyVal> schemeRow(const SensorControlSet& p_stSet, int p_nScheme) {
    std::vector<KeyVal> vecOut;
    for (const SensorControl& stCtl : p_stSet.vecControls) {
        // Export and import both take their keys from this row, so this filter also decides which
        // keys an imported file must hold.
        if (!stCtl.has(SNS_CTL_STORED)) continue;
        // The factory row has no column in vecSchemeValues. With four columns, scheme 2 takes
        // element 2, while scheme 4 is past the end and takes nDefault.
        bool bUser = static_cast<size_t>(p_nScheme) < stCtl.vecSchemeValues.size();
        vecOut.push_back({stCtl.nKey, bUser ? stCtl.vecSchemeValues[p_nScheme] : stCtl.nDefault});
    }
    return vecOut;
}

// The text form setParameters() is given: {8000, 1} and {8001, 0} become "(8000,1)(8001,0)". No
// values give an empty string.
std::string paramString(const std::vector<KeyVal>& p_vecValues) {
    std::string strOut;
    for (const KeyVal& stKv : p_vecValues)
        strOut += "(" + std::to_string(stKv.key) + "," + std::to_string(stKv.value) + ")";
    return strOut;
}

// A number is turned into text and goes through the same parser as a string, so 2 and "2" are
// judged alike. Other JSON types, and text the parser does not take, end in the 422.
int modeOf(const json& p_objMode) {
    int nMode = -1;
    if (p_objMode.is_string() && ctlParseSchemeMode(p_objMode.get<std::string>(), nMode)) return nMode;
    if (p_objMode.is_number_integer() && ctlParseSchemeMode(std::to_string(p_objMode.get<long long>()), nMode))
        return nMode;
    throw CtlApiError(422, "the scheme mode is normal (0), schedule (1) or daynight (2)");
}

}  // namespace

void CtlServerImpl::routes() {
    httplib::Server& objHttp = this->objHttp;
    // The handler keeps its own copy of p_fn, because the server runs it long after routes() has
    // returned. It also keeps this, so the object must outlive the server's requests.
    auto get = [this, &objHttp](const char* p_szPath, std::function<json(const Req&)> p_fn) {
        objHttp.Get(p_szPath, [this, p_fn](const Req& p_objReq, Res& p_objRes) {
            ctlServeGuarded(*this, p_objRes, [&]() { return p_fn(p_objReq); });
        });
    };
    // The body is parsed inside the guarded call, so an exception from ctlRequestJson() takes the
    // same way out as one from the handler.
    auto post = [this, &objHttp](const char* p_szPath, std::function<json(const Req&, const json&)> p_fn) {
        objHttp.Post(p_szPath, [this, p_fn](const Req& p_objReq, Res& p_objRes) {
            ctlServeGuarded(*this, p_objRes, [&]() { return p_fn(p_objReq, ctlRequestJson(p_objReq)); });
        });
    };
    // The handlers below hold on to this reference, so the session must keep the same controller
    // object for as long as the server answers.
    ISensorController& objCtl = objSession.controller();

    get("/api/controls", [this](const Req&) { return ctlJsonControls(controls(true)); });
    get("/api/state", [this](const Req&) { return stateJson(); });

    get("/api/values", [this](const Req& p_objReq) {
        std::vector<KeyVal> vecValues = currentValues();
        if (p_objReq.has_param("keys")) {
            std::vector<KeyVal> vecPicked;
            std::string strKeys = p_objReq.get_param_value("keys");
            size_t nPos = 0;
            // The test is <= so that text after a last comma still gets its pass: "8000," has size
            // 5, and the second pass starts at 5 with an empty key. For "8000,8001" the passes
            // start at 0 and 5, and the second finds no comma and ends the loop.
            while (nPos <= strKeys.size()) {
                size_t nComma = strKeys.find(',', nPos);
                std::string strKey = strKeys.substr(nPos, nComma == std::string::npos ? nComma : nComma - nPos);
                u32 nKey = 0;
                try {
                    // Wrapped as a JSON string, so keyOf() takes its text branch for numbers and
                    // names alike.
                    nKey = keyOf(controls(), json(strKey));
                } catch (const CtlApiError& e) {
                    // A key to read that no key has, by name as by number.
                    if (e.nStatus != 422) throw;
                    throw CtlApiError(404, e.what());
                }
                bool bFound = false;
                for (const KeyVal& stKv : vecValues) {
                    if (stKv.key != nKey) continue;
                    vecPicked.push_back(stKv);
                    bFound = true;
                }
                // Also reached by a known key that is not stored in the schemes, or whose value
                // the controller did not give, as currentValues() leaves both out.
                if (!bFound) throw CtlApiError(404, "the schemes hold no key '" + strKey + "'");
                if (nComma == std::string::npos) break;
                nPos = nComma + 1;
            }
            // The picked values come in the order asked for, and a key named twice appears twice.
            vecValues.swap(vecPicked);
        }
        int nScheme = -1;
        objSession.controller().getParamScheme(nScheme);
        return json{{"scheme", nScheme}, {"values", ctlJsonValues(vecValues)}};
    });

    post("/api/values", [this, &objCtl](const Req&, const json& p_objBody) {
        std::vector<KeyVal> vecValues;
        json objRefusals = json::array();
        for (const json& objVerdict : verdictsOf(controls(), p_objBody, vecValues))
            if (objVerdict["result"] != "ok") objRefusals.push_back(objVerdict);
        // Nothing is set until each item has passed, so one bad value in a list of ten leaves all
        // ten unapplied.
        if (!objRefusals.empty())
            throw CtlApiError(422, objRefusals[0]["message"].get<std::string>(), {{"refusals", objRefusals}});
        for (const KeyVal& stKv : vecValues) {
            // Values go to the controller one at a time in the body's order. When one is refused,
            // those ahead of it have been set already, and the error names just the refused key.
            int nRet = objCtl.setParameter(static_cast<int>(stKv.key), stKv.value, true);
            if (nRet != 0) {
                // The success path pulls the journal in stateJson(); this path never gets there,
                // so it pulls here to record the refused call.
                objJournal.pull();
                throw CtlApiError(502, "the ISP refused " + ctlKeyLabel(stKv.key) + " = " + std::to_string(stKv.value),
                                  {{"key", stKv.key}});
            }
        }
        json objState = stateJson();
        objState["applied"] = ctlJsonValues(vecValues);
        return objState;
    });

    post("/api/validate", [this](const Req&, const json& p_objBody) {
        std::vector<KeyVal> vecValues;
        return json{{"verdicts", verdictsOf(controls(), p_objBody, vecValues)}};
    });

    post("/api/flush", [this, &objCtl](const Req&, const json&) {
        int nScheme = -1;
        objCtl.getParamScheme(nScheme);
        if (nScheme < 0 || static_cast<u32>(nScheme) >= objSession.schemeSum())
            throw CtlApiError(409, "the factory scheme is never saved: select a user scheme");
        // Checked before flush(), so a scheme whose time window is refused does not reach its
        // file.
        if (objCtl.paramCheck() != 0)
            throw CtlApiError(422, "the scheme's time window is not valid (start before end, at most 24:00)");
        if (objCtl.flush() != 0) throw CtlApiError(500, "writing scheme " + std::to_string(nScheme) + "'s file failed");
        json objState = stateJson();
        objState["flushed"] = nScheme;
        return objState;
    });

    post("/api/discard", [this, &objCtl](const Req&, const json&) {
        if (!objCtl.resetToLastParameters()) throw CtlApiError(409, "nothing to discard in this scheme");
        return stateJson();
    });

    post("/api/reset", [this, &objCtl](const Req&, const json&) {
        {
            // The inner block ends the mute before controls(true) below makes one of its own.
            CtlMute objMute(objSession.muteLibrary());
            if (!objCtl.resetParameters()) throw CtlApiError(500, "the factory reset failed");
        }
        // The reset changes the stored values, so the cached descriptors, which hold each scheme's
        // column, are read again.
        controls(true);
        return stateJson();
    });

    get("/api/schemes", [this](const Req&) {
        json objState = stateJson();
        return json{{"current", objState["scheme"]},
                    {"scheme_sum", objState["scheme_sum"]},
                    {"factory", objState["factory"]},
                    {"scheme_mode", objState["scheme_mode"]},
                    {"auto_switching", objState["auto_switching"]},
                    {"unsaved", objState["unsaved"]}};
    });

    post("/api/schemes/current", [this, &objCtl](const Req&, const json& p_objBody) {
        int nScheme = intOf(p_objBody.at("scheme"), "the scheme");
        // Unlike flush and import, selecting accepts the number equal to schemeSum(): the factory
        // row can be made current but not written.
        if (nScheme < 0 || static_cast<u32>(nScheme) > objSession.schemeSum())
            throw CtlApiError(
                422, "the scheme is 0.." + std::to_string(objSession.schemeSum()) + " (the last is the factory one)");
        objCtl.setParamScheme(nScheme);
        return stateJson();
    });

    post("/api/schemes/mode", [this, &objCtl](const Req&, const json& p_objBody) {
        if (p_objBody.contains("auto_switching")) {
            if (!p_objBody.at("auto_switching").is_boolean()) throw CtlApiError(400, "auto_switching is true or false");
            objCtl.setParamMode(p_objBody.at("auto_switching").get<bool>() ? 1 : 0);
        }
        // Both members are optional and independent; a body with neither just returns the state.
        if (p_objBody.contains("mode")) {
            int nMode = modeOf(p_objBody.at("mode"));
            // Scheme 0 carries the mode of every scheme.
            int nScheme = -1;
            objCtl.getParamScheme(nScheme);
            // The mode is written to the selected scheme, hence the switch to 0 first. Nothing
            // here selects the former scheme again, so the page should take the current scheme
            // from the returned state.
            if (nScheme != 0) objCtl.setParamScheme(0);
            objCtl.setParameter(8000, nMode, true);
        }
        return stateJson();
    });

    // Registered on the server directly because the handler needs the path's match, and the get
    // helper passes on only the request and a JSON result in the same way for fixed paths.
    objHttp.Get(R"(/api/schemes/(\d+)/export)", [this](const Req& p_objReq, Res& p_objRes) {
        ctlServeGuarded(*this, p_objRes, [&]() {
            int nScheme = schemeOf(*this, p_objReq.matches[1]);
            // Read fresh because setting a value through /api/values does not renew the cached
            // descriptors, and the export takes its numbers from their scheme columns.
            return ctlJsonScheme(nScheme, schemeRow(controls(true), nScheme));
        });
    });

    objHttp.Post(R"(/api/schemes/(\d+)/import)", [this, &objCtl](const Req& p_objReq, Res& p_objRes) {
        ctlServeGuarded(*this, p_objRes, [&]() {
            int nScheme = schemeOf(*this, p_objReq.matches[1]);
            if (static_cast<u32>(nScheme) == objSession.schemeSum())
                throw CtlApiError(409, "the factory scheme cannot be changed");
            // Called just for what it may throw; the values are read from the raw body below.
            ctlRequestJson(p_objReq);
            std::vector<KeyVal> vecValues;
            std::string strError;
            if (!ctlJsonReadValues(p_objReq.body, vecValues, strError)) throw CtlApiError(400, strError);
            // The values must be exactly the scheme's keys, each once.
            std::set<u32> setWanted;
            // The cached descriptors will do here, as only the row's keys are used and not its
            // values.
            for (const KeyVal& stKv : schemeRow(controls(), nScheme)) setWanted.insert(stKv.key);
            std::set<u32> setGiven;
            for (const KeyVal& stKv : vecValues) {
                // insert() reports false for a key already in the set. The set alone would hide a
                // repeat, and the comparison below would then pass.
                if (!setGiven.insert(stKv.key).second)
                    throw CtlApiError(422, "key " + std::to_string(stKv.key) + " is given twice");
            }
            // One reason is named, and a stray key goes before a missing one. If 8000 and 8001 are
            // wanted and 8000 and 9000 are given, the message is about 9000; 8001 is named once
            // the stray key is gone.
            if (setGiven != setWanted) {
                std::string strWhy;
                for (u32 nKey : setGiven)
                    if (strWhy.empty() && !setWanted.count(nKey))
                        strWhy = "key " + std::to_string(nKey) + " is not a key of the schemes";
                for (const KeyVal& stKv : schemeRow(controls(), nScheme))
                    if (strWhy.empty() && !setGiven.count(stKv.key)) strWhy = ctlKeyLabel(stKv.key) + " is missing";
                throw CtlApiError(422, "the values do not fit the scheme: " + strWhy + " (" +
                                           std::to_string(setWanted.size()) + " keys expected, the factory scheme's)");
            }
            validateAll(controls(), vecValues);
            int nCurrent = -1;
            objCtl.getParamScheme(nCurrent);
            // setParameters() takes no scheme number and works on the selected one, so the target
            // is selected for the call.
            if (nCurrent != nScheme) objCtl.setParamScheme(nScheme);
            int nRet = objCtl.setParameters(paramString(vecValues), true);
            // The former scheme is selected again before nRet is looked at, so a refused import
            // does not leave the target selected. A current scheme of -1 was never read and is not
            // restored.
            if (nCurrent != nScheme && nCurrent >= 0) objCtl.setParamScheme(nCurrent);
            // A failure comes back as the negated key: -8000 is reported as key 8000.
            if (nRet != 0) throw CtlApiError(502, "the ISP refused key " + std::to_string(-nRet));
            json objState = stateJson();
            objState["imported"] = nScheme;
            return objState;
        });
    });

    // Outside the get helper because the reply is XML and not JSON, so this handler takes the lock
    // and turns exceptions into an error reply itself.
    objHttp.Get("/api/style", [this](const Req&, Res& p_objRes) {
        try {
            std::lock_guard<std::mutex> objGuard(objLock);
            std::string strStyle;
            {
                CtlMute objMute(objSession.muteLibrary());
                strStyle = objSession.controller().getUIStyleFile();
            }
            p_objRes.set_content(strStyle, "application/xml; charset=utf-8");
        } catch (const std::exception& e) {
            ctlReplyError(p_objRes, 500, e.what());
        }
    });

    get("/api/journal/isp", [this](const Req& p_objReq) {
        // Pulled first, so the reply includes calls made since the last pull.
        objJournal.pull();
        return objJournal.since(true, queryNumber(p_objReq, "since", 0), queryNumber(p_objReq, "max", JOURNAL_MAX));
    });
    get("/api/journal/video", [this](const Req& p_objReq) {
        objJournal.pull();
        return objJournal.since(false, queryNumber(p_objReq, "since", 0), queryNumber(p_objReq, "max", JOURNAL_MAX));
    });

    get("/api/sim", [this](const Req&) {
        json objState = stateJson();
        return json{{"daynight", objState["daynight"]}, {"clock", objState["clock"]}, {"clock_fixed", bClockFixed}};
    });
    post("/api/sim", [this](const Req&, const json& p_objBody) {
        if (p_objBody.contains("daynight")) {
            const json& objState = p_objBody.at("daynight");
            int nState = -1;
            // Comparing a JSON number with text is simply false, so the tests can run in a row for
            // either type. Any other text, such as "dusk", leaves nState at -1 and gets the 422,
            // as a negative number does.
            if (objState == "day")
                nState = 0;
            else if (objState == "night")
                nState = 1;
            else if (objState.is_number_integer())
                nState = intOf(objState, "the day/night state");
            if (nState < 0) throw CtlApiError(422, "the day/night state is day, night or a number from 0");
            sim::setDayNight(objSession.ispChannel(), nState);
        }
        if (p_objBody.contains("clock")) {
            std::string strClock = p_objBody.at("clock").get<std::string>();
            int nHour = 0;
            int nMinute = 0;
            int nSecond = 0;
            if (strClock == "real") {
                sim::useRealClock();
                // The state reports this flag and not the simulator's own clock setting, so the
                // two have to change together.
                bClockFixed = false;
            } else if (ctlParseClock(strClock, nHour, nMinute, nSecond)) {
                sim::setClock(nHour, nMinute, nSecond);
                bClockFixed = true;
            } else {
                throw CtlApiError(422, "the clock is HH:MM[:SS] or real");
            }
        }
        return stateJson();
    });

    post("/api/day", [this](const Req&, const json& p_objBody) { return simulatedDay(p_objBody); });

    // The table ends at the entry whose szPath is null.
    for (const CtlWebAsset* p = ctlWebAssets(); p->szPath; ++p) {
        // The handler captures this copy by value, since p moves on with the loop. The table entry
        // itself is read at each request and must stay in place.
        const CtlWebAsset* pAsset = p;
        auto fnServe = [pAsset](const Req&, Res& p_objRes) {
            p_objRes.set_content(reinterpret_cast<const char*>(pAsset->pData), pAsset->nSize, pAsset->szType);
        };
        objHttp.Get(pAsset->szPath, fnServe);
        if (std::string(pAsset->szPath) == "/index.html") objHttp.Get("/", fnServe);
    }
}
