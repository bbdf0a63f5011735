// SPDX-License-Identifier: Apache-2.0
// The console's JSON API and the page's files. Each route turns its request
// into a call of the operations layer and the result into JSON; what the
// operations mean is theirs (server/ops/SensorOps.h).
#include <climits>
#include "console/Internal.h"
#include "ops/Json.h"
#include "ops/Keys.h"

namespace {

typedef httplib::Request Req;
typedef httplib::Response Res;

// Refuses instead of cutting to size: 3000000000 is over INT_MAX and gives 400. So does 5.0, which
// JSON parsing keeps as a floating-point number.
int intOf(const json& p_objValue, const char* p_szWhat) {
    if (p_objValue.is_number_integer()) {
        long long nValue = p_objValue.get<long long>();
        if (nValue >= INT_MIN && nValue <= INT_MAX) return static_cast<int>(nValue);
    }
    throw CtlApiError(400, std::string(p_szWhat) + " must be a whole number within 32 bits");
}

// A key as the body gives it: a number, or a name in any form the tool takes.
std::string keyTextOf(const json& p_objKey) {
    // The parser stores whole numbers from 0 up as unsigned, so -1 fails this test and ends at the
    // throw, as does 4294967296, one above UINT32_MAX. A number is turned into text so that
    // numbers and names take the same way through the operations layer.
    if (p_objKey.is_number_unsigned()) {
        uint64_t nKey = p_objKey.get<uint64_t>();
        if (nKey <= UINT32_MAX) return std::to_string(nKey);
    } else if (p_objKey.is_string()) {
        return p_objKey.get<std::string>();
    }
    throw CtlApiError(400, "a key is a number or a key name");
}

// A scheme of the path: 0 .. the factory scheme, else 404.
u32 schemeOf(SensorServerImpl& p_objImpl, const std::string& p_strText) {
    // With nSchemeSum at 4, schemes 0 to 4 are found and 4 is the factory one. Callers that write
    // to a scheme must refuse that last one themselves.
    u32 nScheme = 0;
    OpsResult stResult = p_objImpl.ops().parseScheme(p_strText, false, nScheme);
    if (!stResult.ok() || p_strText == "factory")
        throw CtlApiError(
            404, "no scheme '" + p_strText + "' (0.." + std::to_string(p_objImpl.ops().schemeState().nSchemeSum) + ")");
    return nScheme;
}

// The items a body names: {"key": K, "value": V} or {"values": [...]}.
std::vector<OpsAssignment> itemsOf(const json& p_objBody) {
    // These point into p_objBody and are used only within this call, while the body is alive.
    std::vector<const json*> vecItems;
    if (!p_objBody.contains("values")) {
        vecItems.push_back(&p_objBody);
    } else {
        const json& objList = p_objBody.at("values");
        if (!objList.is_array() || objList.empty()) throw CtlApiError(400, "\"values\" must be a non-empty list");
        for (const json& objItem : objList) {
            if (!objItem.is_object()) throw CtlApiError(400, "each value is {\"key\": K, \"value\": V}");
            vecItems.push_back(&objItem);
        }
    }
    // The whole list is built before the caller hands anything on, so one bad item refuses the
    // request with none of its values sent.
    std::vector<OpsAssignment> vecOut;
    for (const json* pItem : vecItems) {
        // at() throws when the field is missing, so an item without a value never gets as far as
        // the list.
        const json& objValue = pItem->at("value");
        // A menu value may be given by its item's name ("Manual"), as the
        // tool takes it; a number is a JSON number.
        if (objValue.is_string()) {
            const std::string& strName = objValue.get_ref<const std::string&>();
            // Text made only of digits and signs is refused: "12" must come as the number 12. "3D"
            // passes as a name, because D is not in the set.
            if (strName.empty() || strName.find_first_not_of("+-0123456789") == std::string::npos)
                throw CtlApiError(400, "a value must be a whole number within 32 bits or a menu item's name");
            vecOut.push_back({keyTextOf(pItem->at("key")), strName});
            continue;
        }
        int nValue = intOf(objValue, "a value");
        vecOut.push_back({keyTextOf(pItem->at("key")), std::to_string(nValue)});
    }
    return vecOut;
}

// A key that was not recognised is given back as the text the client sent, so the verdict can
// still be matched to its item.
json verdictJson(const OpsVerdict& p_st) {
    return {{"key", p_st.bKnownKey ? json(p_st.nKey) : json(p_st.strKey)},
            {"value", p_st.nValue},
            {"result", p_st.strResult},
            {"message", p_st.strMessage}};
}

// A number is turned into text first, so one parser decides which modes exist for both forms: 1
// and "1" are judged alike. A number with a fraction part, even 1.0, is not taken.
int modeOf(const json& p_objMode) {
    int nMode = -1;
    if (p_objMode.is_string() && ctlParseSchemeMode(p_objMode.get<std::string>(), nMode)) return nMode;
    if (p_objMode.is_number_integer() && ctlParseSchemeMode(std::to_string(p_objMode.get<long long>()), nMode))
        return nMode;
    throw CtlApiError(422, "the scheme mode is normal (0), schedule (1) or daynight (2)");
}

// Throws the result's error unless it is Ok.
void check(const OpsResult& p_stResult) {
    if (!p_stResult.ok()) ctlThrowOps(p_stResult);
}

}  // namespace

// Has to run before the server starts listening, because httplib keeps its handlers in plain lists
// that requests read without a lock.
void SensorServerImpl::routes() {
    valueRoutes();
    schemeRoutes();
    lensRoutes();
    eventRoutes();
    previewRoutes();
    loginRoutes();
    pageRoutes();
}

// The handler outlives this call, so p_fn is copied into it, while p_objImpl is only referred to
// and must live as long as its server. The inner function borrows the request and must be run
// before ctlServeGuarded returns.
void ctlGetJson(SensorServerImpl& p_objImpl, const char* p_szPath, std::function<json(const Req&)> p_fn) {
    p_objImpl.objHttp.Get(p_szPath, [&p_objImpl, p_fn](const Req& p_objReq, Res& p_objRes) {
        ctlServeGuarded(p_objImpl, p_objReq, p_objRes, [&]() { return p_fn(p_objReq); });
    });
}

// The body is parsed inside the guarded call, so an error thrown for a bad body takes the same way
// out as one thrown by p_fn.
void ctlPostJson(SensorServerImpl& p_objImpl, const char* p_szPath, std::function<json(const Req&, const json&)> p_fn) {
    p_objImpl.objHttp.Post(p_szPath, [&p_objImpl, p_fn](const Req& p_objReq, Res& p_objRes) {
        ctlServeGuarded(p_objImpl, p_objReq, p_objRes, [&]() { return p_fn(p_objReq, ctlRequestJson(p_objReq)); });
    });
}

void SensorServerImpl::valueRoutes() {
    ctlGetJson(*this, "/api/channels", [this](const Req&) { return channelsJson(); });
    // Described once; the values, scheme values and the flags they rule as they are now.
    ctlGetJson(*this, "/api/controls", [this](const Req&) {
        // Goes first so that a failure becomes an error answer and the kept set is not sent out as
        // if it were up to date.
        check(ops().current());
        return ctlJsonControls(ops().controls());
    });
    ctlGetJson(*this, "/api/state", [this](const Req&) { return stateJson(); });

    ctlGetJson(*this, "/api/values", [this](const Req& p_objReq) {
        std::vector<KeyVal> vecValues;
        if (p_objReq.has_param("keys")) {
            std::vector<std::string> vecKeys;
            std::string strKeys = p_objReq.get_param_value("keys");
            // Splits at the commas and keeps empty parts: "a,,b" gives "a", "" and "b", and "a,"
            // ends with an empty key. The last part has no comma after it, which takes the rest of
            // the text and ends the loop.
            for (size_t nPos = 0;;) {
                size_t nComma = strKeys.find(',', nPos);
                vecKeys.push_back(strKeys.substr(nPos, nComma == std::string::npos ? nComma : nComma - nPos));
                if (nComma == std::string::npos) break;
                nPos = nComma + 1;
            }
            controls();
            OpsResult stResult = ops().get(vecKeys, vecValues);
            // A key to read that no key has, by name as by number, is not there.
            if (!stResult.ok() && stResult.eCode != OpsCode::Unavailable) throw CtlApiError(404, stResult.strMessage);
            // Only Unavailable can still be a failure here; it keeps the operations layer's own
            // error, since a value that cannot be read now is not a key that does not exist.
            check(stResult);
        } else {
            controls();
            vecValues = ops().currentValues();
        }
        return json{{"scheme", ops().schemeState().nScheme}, {"values", ctlJsonValues(vecValues)}};
    });

    ctlPostJson(*this, "/api/values", [this](const Req&, const json& p_objBody) {
        // Read before controls() and set, so a malformed body is refused before the operations
        // layer is touched.
        std::vector<OpsAssignment> vecItems = itemsOf(p_objBody);
        std::vector<KeyVal> vecApplied;
        controls();
        OpsResult stResult = ops().set(vecItems, OpsSetOptions(), vecApplied);
        // check throws on this result, so afterIsp has to be called before it or it would be
        // skipped.
        if (stResult.eCode == OpsCode::IspFailed) afterIsp();
        check(stResult);
        // Taken after the set, so the answer shows the state with the change in it and the page
        // needs no second request.
        json objState = stateJson();
        objState["applied"] = ctlJsonValues(vecApplied);
        return objState;
    });

    ctlPostJson(*this, "/api/validate", [this](const Req&, const json& p_objBody) {
        std::vector<OpsAssignment> vecItems = itemsOf(p_objBody);
        std::vector<OpsVerdict> vecVerdicts;
        controls();
        // Fails only when the validation as a whole cannot be done. What it found for the single
        // items goes into the verdicts of a normal answer.
        check(ops().validate(vecItems, vecVerdicts));
        json objVerdicts = json::array();
        for (const OpsVerdict& st : vecVerdicts) objVerdicts.push_back(verdictJson(st));
        return json{{"verdicts", objVerdicts}};
    });

    ctlPostJson(*this, "/api/flush", [this](const Req&, const json&) {
        if (ops().schemeState().bFactory)
            throw CtlApiError(409, "the factory scheme is never saved: select a user scheme");
        // Goes in as -1 and is reported as "flushed" below, so the number the client sees is the
        // one flush left here.
        int nScheme = -1;
        std::string strFile;
        check(ops().flush(nScheme, strFile));
        json objState = stateJson();
        objState["flushed"] = nScheme;
        objState["file"] = strFile;
        return objState;
    });

    ctlPostJson(*this, "/api/discard", [this](const Req&, const json&) {
        check(ops().discard());
        return stateJson();
    });

    ctlPostJson(*this, "/api/reset", [this](const Req&, const json&) {
        check(ops().factoryReset());
        // Stands between the reset and stateJson, so the answer is built from the controls as they
        // are after the reset.
        controls(true);
        return stateJson();
    });

    // The answer is XML, so this route does without ctlServeGuarded and must do for itself what a
    // library call needs: take the lock, select the channel and turn exceptions into answers.
    objHttp.Get("/api/style", [this](const Req& p_objReq, Res& p_objRes) {
        try {
            // Taken before the channel is selected: the selection is shared state that ops() goes
            // by, and another request could change it before the library is called.
            std::lock_guard<std::mutex> objGuard(objLock);
            selectChannel(p_objReq);
            std::string strStyle;
            libraryCall([&]() { strStyle = ops().controller().getUIStyleFile(); });
            p_objRes.set_content(strStyle, "application/xml; charset=utf-8");
        } catch (const CtlApiError& e) {
            // Stands before the general handler, so that the error keeps its own status and extra
            // fields instead of becoming a 500.
            ctlReplyError(p_objRes, e.nStatus, e.what(), e.objMore);
        } catch (const std::exception& e) {
            ctlReplyError(p_objRes, 500, e.what());
        }
    });
}

void SensorServerImpl::schemeRoutes() {
    ctlGetJson(*this, "/api/schemes", [this](const Req&) {
        // Picks its fields out of the full state, so this route and /api/state cannot report them
        // differently.
        json objState = stateJson();
        return json{{"current", objState["scheme"]},
                    {"scheme_sum", objState["scheme_sum"]},
                    {"factory", objState["factory"]},
                    {"scheme_mode", objState["scheme_mode"]},
                    {"auto_switching", objState["auto_switching"]},
                    {"unsaved", objState["unsaved"]}};
    });

    ctlPostJson(*this, "/api/schemes/current", [this](const Req&, const json& p_objBody) {
        int nScheme = intOf(p_objBody.at("scheme"), "the scheme");
        const u32 nSchemeSum = ops().schemeState().nSchemeSum;
        // The sign is tested before the cast, which would turn -1 into 4294967295. With nSchemeSum
        // at 4, 0 to 4 pass and 5 gives 422; the factory scheme may be selected here, though
        // import and copy refuse to write to it.
        if (nScheme < 0 || static_cast<u32>(nScheme) > nSchemeSum)
            throw CtlApiError(422, "the scheme is 0.." + std::to_string(nSchemeSum) + " (the last is the factory one)");
        check(ops().selectScheme(nScheme));
        return stateJson();
    });

    ctlPostJson(*this, "/api/schemes/mode", [this](const Req&, const json& p_objBody) {
        // Every field is checked before any is applied: a refused request changes nothing.
        const bool bAuto = p_objBody.contains("auto_switching");
        const bool bMode = p_objBody.contains("mode");
        if (!bAuto && !bMode) throw CtlApiError(400, "missing field \"mode\" or \"auto_switching\"");
        if (bAuto && !p_objBody.at("auto_switching").is_boolean())
            throw CtlApiError(400, "auto_switching is true or false");
        // Parsed ahead of both setters, so a mode that does not exist throws while auto switching
        // is still untouched. The -1 is never applied, because the setter runs only when a mode
        // was given.
        const int nMode = bMode ? modeOf(p_objBody.at("mode")) : -1;
        if (bAuto) check(ops().setAutoSwitching(p_objBody.at("auto_switching").get<bool>()));
        if (bMode) check(ops().setSchemeMode(nMode));
        return stateJson();
    });

    objHttp.Get(R"(/api/schemes/(\d+)/export)", [this](const Req& p_objReq, Res& p_objRes) {
        ctlServeGuarded(*this, p_objReq, p_objRes, [&]() {
            // matches[1] holds the digits of the path. The factory scheme is allowed here, since
            // an export only reads.
            u32 nScheme = schemeOf(*this, p_objReq.matches[1]);
            std::vector<KeyVal> vecRow;
            check(ops().schemeRow(nScheme, vecRow));
            return ctlJsonScheme(static_cast<int>(nScheme), vecRow);
        });
    });

    objHttp.Post(R"(/api/schemes/(\d+)/import)", [this](const Req& p_objReq, Res& p_objRes) {
        ctlServeGuarded(*this, p_objReq, p_objRes, [&]() {
            u32 nScheme = schemeOf(*this, p_objReq.matches[1]);
            if (nScheme == ops().schemeState().nSchemeSum)
                throw CtlApiError(409, "the factory scheme cannot be changed");
            // Called for its checks alone: it throws on a body it does not accept, and its result
            // is dropped because ctlJsonReadValues reads the raw text itself.
            ctlRequestJson(p_objReq);
            std::vector<KeyVal> vecValues;
            std::string strError;
            if (!ctlJsonReadValues(p_objReq.body, vecValues, strError)) throw CtlApiError(400, strError);
            check(ops().importScheme(nScheme, vecValues, OpsSetOptions()));
            json objState = stateJson();
            objState["imported"] = nScheme;
            objState["file"] = ops().schemeFile(nScheme);
            return objState;
        });
    });

    objHttp.Post(R"(/api/schemes/(\d+)/copy)", [this](const Req& p_objReq, Res& p_objRes) {
        ctlServeGuarded(*this, p_objReq, p_objRes, [&]() {
            u32 nFrom = schemeOf(*this, p_objReq.matches[1]);
            json objBody = ctlRequestJson(p_objReq);
            // The number goes back to text so that the target passes the same test as the scheme
            // in the path. With nSchemeSum at 4, copying 4 to 1 is allowed, 1 to 4 gives 409 and 1
            // to 5 gives 404.
            u32 nTo = schemeOf(*this, std::to_string(intOf(objBody.at("to"), "the scheme to copy to")));
            if (nTo == ops().schemeState().nSchemeSum) throw CtlApiError(409, "the factory scheme cannot be changed");
            check(ops().copyScheme(nFrom, nTo));
            json objState = stateJson();
            objState["copied"] = {{"from", nFrom}, {"to", nTo}};
            objState["file"] = ops().schemeFile(nTo);
            return objState;
        });
    });

    ctlPostJson(*this, "/api/restore", [this](const Req&, const json& p_objBody) {
        u32 nKey = 0;
        // The key may be given by name; restore writes its number to nKey, and the rest of the
        // answer is built from that.
        check(ops().restore(keyTextOf(p_objBody.at("key")), nKey));
        json objState = stateJson();
        // Null when the table has no entry for the number; the name is then sent as null.
        const keycmd* pEntry = ctlKeyByNumber(nKey);
        objState["restored"] = {{"key", nKey},
                                {"name", pEntry ? json(pEntry->key_name) : json(nullptr)},
                                {"short_name", ctlJsonShortName(nKey)}};
        return objState;
    });

    ctlGetJson(*this, "/api/range", [this](const Req& p_objReq) {
        if (!p_objReq.has_param("key")) throw CtlApiError(400, "missing parameter \"key\"");
        u32 nKey = 0;
        controls();
        // range takes a number only, so a name is resolved first, and an unknown key ends the
        // request here.
        check(ops().resolveKnownKey(p_objReq.get_param_value("key"), nKey));
        OpsRange stRange;
        check(ops().range(nKey, stRange));
        return ctlJsonRange(nKey, stRange.bRanged, stRange.nDefault, stRange.vecItems);
    });
}

void SensorServerImpl::lensRoutes() {
    // Shared by both routes below. Each handler keeps its own copy, because this local is gone
    // once lensRoutes returns.
    auto fnPosition = [this]() {
        OpsLensPosition stLens;
        check(ops().lensPosition(stLens));
        return json{
            {"zoom_position", stLens.nZoomPosition}, {"zoom", stLens.nZoom}, {"focus_position", stLens.nFocusPosition}};
    };
    ctlGetJson(*this, "/api/lens", [fnPosition](const Req&) { return fnPosition(); });
    // One step; the page repeats it while a button is held.
    ctlPostJson(*this, "/api/lens", [this, fnPosition](const Req&, const json& p_objBody) {
        static const std::pair<const char*, OpsLensStep> s_astSteps[] = {
            {"zoom-in", OpsLensStep::ZoomIn},
            {"zoom-out", OpsLensStep::ZoomOut},
            {"focus-near", OpsLensStep::FocusNear},
            {"focus-far", OpsLensStep::FocusFar},
        };
        if (!p_objBody.contains("step")) throw CtlApiError(400, "missing field \"step\"");
        const json& objStep = p_objBody.at("step");
        for (const auto& stStep : s_astSteps) {
            // A step that is not text matches no entry and ends at the 422 below, like an unknown
            // name; only a missing field gives 400.
            if (!objStep.is_string() || objStep.get<std::string>() != stStep.first) continue;
            check(ops().lensStep(stStep.second));
            // Comes after a step that succeeded, as check throws otherwise, and before the
            // position is read for the answer.
            afterIsp();
            return fnPosition();
        }
        throw CtlApiError(422, "the step is zoom-in, zoom-out, focus-near or focus-far");
    });
}

void SensorServerImpl::pageRoutes() {
    // The table ends with an entry whose path is null, so a new asset has to go before that one.
    for (const CtlWebAsset* p = ctlWebAssets(); p->szPath; ++p) {
        const CtlWebAsset* pAsset = p;
        auto fnServe = [pAsset](const Req&, Res& p_objRes) {
            // The size is passed along, so assets with zero bytes in them, such as images, are
            // sent whole. The handler keeps only a pointer to the entry, which must stay valid
            // while the server runs.
            p_objRes.set_content(reinterpret_cast<const char*>(pAsset->pData), pAsset->nSize, pAsset->szType);
        };
        objHttp.Get(pAsset->szPath, fnServe);
        // The start page answers under both paths directly, without a redirect.
        if (std::string(pAsset->szPath) == "/index.html") objHttp.Get("/", fnServe);
    }
}
