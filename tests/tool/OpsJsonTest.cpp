// SPDX-License-Identifier: Apache-2.0
// The tool's JSON encoding: what it reads back, and the texts it must not
// choke on.
#include <gtest/gtest.h>
#include "ops/Json.h"

// Runs texts through ctlJsonReadValues() and checks which it takes, then sends a scheme document
// out through ctlJsonScheme() and ctlJsonText() and reads it back. The reader takes a bare list or
// an object with a "values" list, and a refusal leaves a reason in the error string and the output
// as it was. The writer must give parseable text even for a string that is not UTF-8.
TEST(CtlJson, ReadsSchemeDocumentsAndRefusesOtherShapes) {
    struct Case {
        const char* szText;
        bool bOk;
        size_t nValues;
        const char* szError;
    };
    // The number cases sit on the limits: key 4294967295 and value -2147483648 still fit 32 bits,
    // while 4294967296 and 2147483648 are one too far. Entries are counted from 0, so a bad second
    // entry is reported as "value 1".
    const Case arrCases[] = {
        {R"({"schema":1,"scheme":0,"values":[{"key":34,"name":"KEY_BRIGHTNESS","value":60}]})", true, 1, ""},
        {R"([{"key":34,"value":-1},{"key":8000,"value":2}])", true, 2, ""},
        {R"({"values":[]})", true, 0, ""},
        {R"({"values":[{"key":4294967295,"value":-2147483648}]})", true, 1, ""},
        {"(34,50)", false, 0, "not JSON"},
        {R"({"scheme":0})", false, 0, "no \"values\" list"},
        {R"({"values":{"34":50}})", false, 0, "\"values\" is not a list"},
        {R"([{"key":34}])", false, 0, "value 0 is not"},
        {R"([{"key":"34","value":1}])", false, 0, "value 0 is not"},
        {R"([{"key":34,"value":1.5}])", false, 0, "value 0 is not"},
        {R"([{"key":-1,"value":1}])", false, 0, "value 0 is not"},
        {R"([{"key":34,"value":1},{"key":4294967296,"value":1}])", false, 0, "value 1 is not"},
        {R"([{"key":34,"value":2147483648}])", false, 0, "value 0 is not"},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.szText);
        // The entry put in beforehand shows both outcomes: a refusal must keep it, and an accepted
        // empty list must replace it, giving size 0.
        std::vector<KeyVal> vecOut = {{1, 1}};
        std::string strError;
        EXPECT_EQ(ctlJsonReadValues(c.szText, vecOut, strError), c.bOk);
        if (c.bOk) {
            EXPECT_EQ(vecOut.size(), c.nValues);
        } else {
            EXPECT_EQ(vecOut.size(), 1u) << "a refused document leaves the output alone";
            EXPECT_NE(strError.find(c.szError), std::string::npos) << strError;
        }
    }
}

TEST(CtlJson, SchemeDocumentRoundTripsAndBadTextIsReplaced) {
    // The keys are out of numeric order, so the comparison by position below also proves that the
    // order is kept.
    std::vector<KeyVal> vecRow = {{8000, 0}, {34, -7}, {99999, 5}};
    std::string strText = ctlJsonText(ctlJsonScheme(2, vecRow));
    std::vector<KeyVal> vecBack;
    std::string strError;
    ASSERT_TRUE(ctlJsonReadValues(strText, vecBack, strError)) << strError;
    ASSERT_EQ(vecBack.size(), vecRow.size());
    for (size_t i = 0; i < vecRow.size(); ++i) {
        EXPECT_EQ(vecBack[i].key, vecRow[i].key);
        EXPECT_EQ(vecBack[i].value, vecRow[i].value);
    }
    nlohmann::json objDoc = nlohmann::json::parse(strText);
    EXPECT_EQ(objDoc["values"][1]["name"], "KEY_BRIGHTNESS");
    EXPECT_TRUE(objDoc["values"][2]["name"].is_null());

    // A style name that is not UTF-8 still gives a document.
    SensorControl stCtl;
    stCtl.nKey = 34;
    // The byte 0xff cannot occur in UTF-8, and nlohmann's dump() throws on such a string by
    // default.
    stCtl.strUiName = "Bright\xff";
    std::string strCtl = ctlJsonText(ctlJsonControl(stCtl));
    EXPECT_FALSE(nlohmann::json::parse(strCtl, nullptr, false).is_discarded());
    EXPECT_EQ(strCtl.back(), '\n');
}
