// SPDX-License-Identifier: Apache-2.0
// The operations layer: what a front end (the command line, the web
// console, a protocol service) does with one controller, as calls that take
// the user's words and return results. Names are resolved here, values
// checked before anything is sent, scheme rows exported, imported, copied
// and compared here; the front ends only turn their input into these calls
// and the results into text, JSON or a protocol's answer. Nothing here
// prints, and nothing depends on the simulator (see ops/sim/ for that).
//
// Not thread-safe: one caller at a time per SensorOps (the console holds its
// lock around each request). The controller itself may be shared.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "ISensorController.h"
#include "SensorControls.h"
#include "SensorEvents.h"

// Outcome class of an operation; front ends map it to an exit status or an
// HTTP status (docs/web-console.md).
enum class OpsCode {
    Ok,
    BadInput,     // malformed input: not a number, not a parameter string, bad document
    UnknownKey,   // a key name (or number) no key has
    Refused,      // a value the descriptors refuse (one OpsRefusal per value)
    NotFound,     // no such scheme
    Conflict,     // not in this state: the factory scheme, nothing to discard
    IspFailed,    // the controller or the ISP refused a value that passed the checks
    Failed,       // the library failed (a file not written, a reset that failed)
    Unavailable,  // the controller is not initialised
};

// One value of a request that is not taken, in the order given.
struct OpsRefusal {
    std::string strKey;  // the key as given
    bool bKnownKey = false;
    u32 nKey = 0;  // when bKnownKey
    int nValue = 0;
    std::string strResult;   // "unknown-key", "out-of-range", "not-a-menu-item", "read-only", "bad-value"
    std::string strMessage;  // one line
};

struct OpsResult {
    OpsCode eCode = OpsCode::Ok;
    std::string strMessage;               // one line when not Ok
    std::vector<OpsRefusal> vecRefusals;  // Refused / UnknownKey of a batch: every refused value
    u32 nKey = 0;                         // IspFailed: the key the controller refused
    int nLibraryResult = 0;               // the library's own result when it failed

    bool ok() const { return eCode == OpsCode::Ok; }
    static OpsResult fail(OpsCode p_eCode, const std::string& p_strMessage);
};

// One value to set: a key and a value as the user wrote them ("34",
// "KEY_BRIGHTNESS", "brightness", "Brightness"; "60", "Indoor").
struct OpsAssignment {
    std::string strKey;
    std::string strValue;
};

// How set() and importScheme() treat values.
struct OpsSetOptions {
    bool bRecord = true;  // record the values in the current scheme's row
    bool bForce = false;  // send as given: no checks, numbers no key has pass (a key the camera lacks does not)
    // Check as the call would, send and write nothing: a front end checks
    // several requests before it makes the first.
    bool bCheckOnly = false;
};

// The verdict on one value, as validate() gives it.
struct OpsVerdict {
    std::string strKey;  // as given
    bool bKnownKey = false;
    u32 nKey = 0;
    bool bHaveValue = false;  // false when the value did not read as a number or item
    int nValue = 0;
    std::string strResult;  // "ok" or as OpsRefusal::strResult
    std::string strMessage;
    bool ok() const { return strResult == "ok"; }
};

// A key whose value differs between two schemes.
struct OpsDifference {
    u32 nKey;
    std::string strName;  // short name
    int nA;
    int nB;
};

// What the controller's schemes are now.
struct OpsSchemeState {
    int nScheme = -1;  // current scheme (nSchemeSum: the factory scheme)
    u32 nSchemeSum = 0;
    bool bFactory = false;
    int nSchemeMode = 0;  // KEY_SCHEME_MODE of the user schemes (scheme 0 carries it)
    bool bAutoSwitching = false;
    std::vector<u32> vecUnsaved;  // keys whose value differs from the current scheme's file
};

// A range the controller reports for a key.
struct OpsRange {
    u32 nKey = 0;
    bool bAnswered = false;  // the controller reports ranges for this key
    bool bRanged = false;    // ... and reported one
    int nDefault = 0;
    std::string strItems;  // as the controller gave them ("1 2 5")
    std::vector<int> vecItems;
};

// Where the motorised lens is, as the controller reads it.
struct OpsLensPosition {
    int nZoomPosition = 0;   // lens position of the zoom
    int nZoom = 0;           // zoom value computed from it (1000 = 1x)
    int nFocusPosition = 0;  // focus position
};

// One step of the lens.
enum class OpsLensStep { ZoomIn, ZoomOut, FocusNear, FocusFar };

class SensorOps {
public:
    // The library calls that print console lines of their own.
    enum class Call {
        Describe,  // the style build of describe(): the ISP's range queries
        Range,     // one range query
        Reset,     // the factory reset (a whole init)
    };
    // Runs such a call; a front end may silence or reroute its lines.
    typedef std::function<void(Call, const std::function<void()>&)> LibraryCall;

    // p_nCameraId: the channel the controller was given (setChannelID),
    // which names its scheme files.
    SensorOps(ISensorController& p_objCtl, int p_nCameraId);

    ISensorController& controller() { return m_objCtl; }
    void setLibraryCall(LibraryCall p_fnCall) { m_fnLibraryCall = std::move(p_fnCall); }

    // ---- descriptors and names ----
    // The descriptors, described once and kept; p_bFresh describes again
    // (one style build: the ISP's range queries).
    OpsResult describe(bool p_bFresh = false);
    // The kept descriptors with the values of now: described once, then
    // the current scheme and every scheme's values read from the rows in
    // memory (no style build, no report, no ISP), and the flags that follow
    // from values (inactive, day/night schemes) worked out again.
    OpsResult current();
    // The kept descriptors (describe() or current() first).
    const SensorControlSet& controls() const { return m_stSet; }
    // Counts the descriptions made: what does not come from values (types,
    // limits, items, names) changes only when it does.
    unsigned generation() const { return m_nGeneration; }
    // A change event heard (from any thread): after a reset (an init: the
    // style and the ISP's ranges may differ) or lost events the next
    // describe() describes again; after a flush the scheme file is read
    // again.
    void heard(const SensorEvent& p_stEvent);
    const SensorControl* control(u32 p_nKey) const { return m_bDescribed ? m_stSet.find(p_nKey) : nullptr; }
    // Any name form of a key; UnknownKey with a suggestion, BadInput for a
    // negative number. Numbers are taken as they are.
    OpsResult resolveKey(const std::string& p_strText, u32& p_nKey);
    // A key that the descriptors know (UnknownKey otherwise).
    OpsResult resolveKnownKey(const std::string& p_strText, u32& p_nKey);
    // A value for p_nKey: a number, or a menu item's name.
    OpsResult resolveValue(u32 p_nKey, const std::string& p_strText, int& p_nValue);

    // ---- values ----
    // The current scheme's values of the named keys, in order. UnknownKey
    // for a key no key has, NotFound for one the schemes do not store.
    OpsResult get(const std::vector<std::string>& p_vecKeys, std::vector<KeyVal>& p_vecOut);
    // Every stored key's value in the current scheme, from its row in
    // memory (no ISP traffic, no report).
    std::vector<KeyVal> currentValues();
    // A verdict for each assignment, in order; sends nothing.
    OpsResult validate(const std::vector<OpsAssignment>& p_vecItems, std::vector<OpsVerdict>& p_vecOut);
    // Checks every value, then sends them in order: a refused value sends
    // nothing at all (Refused / UnknownKey with every refusal). p_vecApplied
    // gets the values sent, also those before an ISP failure. A recorded
    // KEY_SCHEME_MODE goes last, as setSchemeMode() (scheme 0 becomes current).
    OpsResult set(const std::vector<OpsAssignment>& p_vecItems, const OpsSetOptions& p_stOptions,
                  std::vector<KeyVal>& p_vecApplied);
    // A parameter string, checked as set() checks (a read-only value passed
    // back unchanged is no change), then sent by the controller in one call.
    OpsResult setParams(const std::string& p_strParams, const OpsSetOptions& p_stOptions,
                        std::vector<KeyVal>& p_vecApplied);
    // The current scheme as a parameter string; with p_strIds "(ID,...)"
    // only those keys (each must be known).
    OpsResult params(const std::string* p_pIds, std::string& p_strOut);

    // ---- save, restore, reset ----
    // Writes the current scheme's row to its file; p_nScheme gets the
    // scheme, p_strFile its file ("" for the factory scheme: nothing written).
    OpsResult flush(int& p_nScheme, std::string& p_strFile);
    // Reloads the current scheme from its file (drops unsaved changes);
    // Conflict when nothing differs from the file, or for the factory scheme.
    OpsResult discard();
    // Sends the current scheme's value of a key again; the key in any form.
    OpsResult restore(const std::string& p_strKey, u32& p_nKey);
    // Sends the exposure mode and the focus mode again.
    OpsResult restoreAe();
    // Factory values applied and every scheme file rewritten; describes again.
    OpsResult factoryReset();

    // ---- schemes ----
    OpsSchemeState schemeState();
    // "N" or "factory" (unless p_bUserOnly); BadInput otherwise.
    OpsResult parseScheme(const std::string& p_strText, bool p_bUserOnly, u32& p_nScheme);
    OpsResult selectScheme(int p_nScheme);
    // Switching by the sensor thread on or off.
    OpsResult setAutoSwitching(bool p_bOn);
    // The scheme mode (normal 0, schedule 1, daynight 2), which scheme 0
    // carries for all: selects scheme 0 first when another is current.
    OpsResult setSchemeMode(int p_nMode);
    // The stored keys in row order, and a scheme's values in that order
    // (the factory scheme: nSchemeSum). No ISP traffic.
    std::vector<const SensorControl*> storedKeys();
    OpsResult schemeRow(u32 p_nScheme, std::vector<KeyVal>& p_vecOut);
    // Path of a user scheme's file on this controller's channel.
    std::string schemeFile(u32 p_nScheme) const;
    // Reads values into row order: they must be the schemes' keys, each
    // once; without bForce each value must pass the checks (a read-only
    // key's factory value passes). p_strWhere names the source in messages.
    OpsResult fitScheme(const std::vector<KeyVal>& p_vecValues, const OpsSetOptions& p_stOptions,
                        const std::string& p_strWhere, std::vector<KeyVal>& p_vecRow);
    // Imports values into user scheme p_nScheme: its file is written with
    // them, and when it is the current scheme they are applied (recorded) as
    // well. Other schemes' rows change in memory and on flash only.
    OpsResult importScheme(u32 p_nScheme, const std::vector<KeyVal>& p_vecValues, const OpsSetOptions& p_stOptions,
                           const std::string& p_strWhere = "the values");
    // Scheme p_nFrom (user or factory) into user scheme p_nTo, as an import.
    OpsResult copyScheme(u32 p_nFrom, u32 p_nTo);
    OpsResult diffSchemes(u32 p_nA, u32 p_nB, std::vector<OpsDifference>& p_vecOut);
    // Keys whose value in the current scheme differs from its file (read
    // once, then kept until it is written).
    std::vector<u32> unsavedKeys();

    // ---- ranges ----
    // Keys whose range the controller reports.
    static std::vector<u32> rangedKeys();
    OpsResult range(u32 p_nKey, OpsRange& p_stOut);

    // ---- lens ----
    // The zoom and focus positions (the controller's direct reads).
    OpsResult lensPosition(OpsLensPosition& p_stOut);
    // One zoom or focus step (the controller's direct commands).
    OpsResult lensStep(OpsLensStep p_eStep);

    // ---- picture ----
    // Whether the platform gives still pictures (ia_snapshot.h).
    static bool snapshotAvailable();
    // opsSnapshot() of this controller's channel.
    OpsResult snapshot(int p_nWidth, int p_nHeight, std::vector<uint8_t>& p_vecJpeg);

private:
    void libraryCall(Call p_eCall, const std::function<void()>& p_fn);
    // Resolves and checks each assignment: the verdicts, and the values
    // whose key and value read.
    void judge(const std::vector<OpsAssignment>& p_vecItems, bool p_bForce, std::vector<OpsVerdict>& p_vecOut);
    // Puts a fitted row into a user scheme (memory, file, ISP when current).
    OpsResult storeRow(u32 p_nScheme, std::vector<KeyVal> p_vecRow);

    ISensorController& m_objCtl;
    int m_nCameraId;
    LibraryCall m_fnLibraryCall;
    SensorControlSet m_stSet;
    bool m_bDescribed = false;
    unsigned m_nGeneration = 0;
    // current(): per control, the one its effect depends on (-1: none) and
    // the values of it under which it has one, as of description
    // m_nActiveGeneration.
    std::vector<std::pair<int, u32>> m_vecActiveOn;
    unsigned m_nActiveGeneration = 0;
    std::atomic<bool> m_bStale{false};  // heard(): describe again
    // The current scheme's file as last read (unsavedKeys()), until a
    // flush, an import, a reset or an event says it was written.
    std::map<u32, s32> m_mapSaved;
    int m_nSavedScheme = -1;
    std::atomic<bool> m_bSavedStale{true};
};

// A JPEG of camera p_nCameraId (1, 2, ...) now, about p_nWidth x p_nHeight:
// Unavailable when the platform gives none, Failed when it fails. No lock
// taken: the platform answers from any thread.
OpsResult opsSnapshot(int p_nCameraId, int p_nWidth, int p_nHeight, std::vector<uint8_t>& p_vecJpeg);
