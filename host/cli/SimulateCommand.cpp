// SPDX-License-Identifier: Apache-2.0
// The simulate command: a simulated day over the session, as text, CSV,
// JSON or an SVG timeline.
#include <fstream>
#include <iostream>
#include <sstream>
#include "cli/CommandFns.h"
#include "cli/Output.h"
#include "sim/Day.h"

// Options fill a day specification, ctlSimulateDay turns it into a day, and that day is written in
// one text format and, if asked for, as an SVG file as well. A bad option ends the command before
// anything is simulated. When only checking, the command stops after the options, so errors that
// ctlSimulateDay finds itself show up only in a real run.
int cmdSimulate(CtlContext& p_stCtx, const CtlArgs& p_vecArgs) {
    CtlDaySpec stSpec;
    std::string strFormat = "text";
    std::string strSvg;
    for (size_t i = 0; i < p_vecArgs.size(); ++i) {
        const std::string& strArg = p_vecArgs[i];
        if (strArg == "--csv" || strArg == "--json") {
            // Cutting off the two dashes leaves "csv" or "json", the names compared when the
            // output is chosen; the last such option wins.
            strFormat = strArg.substr(2);
            continue;
        }
        if (i + 1 >= p_vecArgs.size()) return ctlFail(p_stCtx, CTL_USAGE, "simulate: " + strArg + " needs a value");
        // The index moves past the value here, so the loop's own step lands on the next option.
        const std::string& strVal = p_vecArgs[++i];
        bool bOk = true;
        std::string strWhy;
        if (strArg == "--from") {
            bOk = ctlParseDayTime(strVal, false, stSpec.nFrom);
        } else if (strArg == "--to") {
            bOk = ctlParseDayTime(strVal, true, stSpec.nTo);
        } else if (strArg == "--step") {
            bOk = ctlParseDayStep(strVal, stSpec.nStep);
        } else if (strArg == "--mode") {
            bOk = ctlParseSchemeMode(strVal, stSpec.nMode);
        } else if (strArg == "--auto") {
            bOk = strVal == "on" || strVal == "off";
            stSpec.nAuto = strVal == "on" ? 1 : 0;
        } else if (strArg == "--svg") {
            strSvg = strVal;
            // An empty name is refused because an empty strSvg later means that no SVG was asked
            // for.
            bOk = !strVal.empty();
        } else if (strArg == "--dn-profile" && ctlChecking(p_stCtx)) {
            // Read when the command runs: standard input is read once.
        } else if (strArg == "--dn-profile") {
            std::ostringstream objText;
            if (strVal == "-") {
                objText << std::cin.rdbuf();
            } else {
                std::ifstream objFile(strVal);
                if (!objFile) return ctlFail(p_stCtx, CTL_FAILED, "simulate: cannot read " + strVal);
                objText << objFile.rdbuf();
            }
            bOk = ctlParseDnProfile(objText.str(), stSpec.vecProfile, strWhy);
            // The separator is added only on failure, since strWhy is appended to the message
            // below for every option and stays empty for the others.
            if (!bOk) strWhy = ": " + strWhy;
        } else {
            return ctlFail(p_stCtx, CTL_USAGE, "simulate: unknown option '" + strArg + "'");
        }
        if (!bOk) return ctlFail(p_stCtx, CTL_USAGE, "simulate: bad value '" + strVal + "' for " + strArg + strWhy);
    }
    if (ctlChecking(p_stCtx)) return CTL_OK;
    CtlDay stDay;
    std::string strError;
    if (!ctlSimulateDay(*p_stCtx.pSession, stSpec, stDay, strError))
        return ctlFail(p_stCtx, CTL_USAGE, "simulate: " + strError);
    if (!strSvg.empty()) {
        // The SVG is written before the text output, so a file that cannot be written ends the
        // command with no day printed.
        std::ofstream objOut(strSvg, std::ios::binary | std::ios::trunc);
        objOut << ctlDaySvg(stDay);
        // Flushing brings out errors still hidden in the buffer; a file that failed to open fails
        // here as well.
        if (!objOut.flush()) return ctlFail(p_stCtx, CTL_FAILED, "simulate: cannot write " + strSvg);
    }
    std::string strOut = strFormat == "json"  ? ctlDayJson(stDay).dump(2) + "\n"
                         : strFormat == "csv" ? ctlDayCsv(stDay)
                                              : ctlDayText(stDay);
    ctlWrite(strOut);
    return CTL_OK;
}
