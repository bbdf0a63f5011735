// SPDX-License-Identifier: Apache-2.0
// ONVIF Imaging over one camera channel, without any transport: the fields
// of ImagingSettings20 (and its extensions) as keys and schemes of the
// controller, the options from the control descriptors, imaging presets as
// user schemes and focus moves as lens commands. A camera whose ONVIF daemon
// comes from its own SOAP toolkit calls this and writes the XML itself; the
// service in server/onvif/ is one such caller. docs/onvif.md has the table.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "ISensorController.h"
#include "SensorControls.h"

#if defined(__GNUC__)
#define ONVIF_MAP_EXPORT __attribute__((visibility("default")))
#else
#define ONVIF_MAP_EXPORT
#endif

namespace onvifmap {

/// Why an operation was refused, as the ONVIF fault it answers.
struct Refusal {
    std::string strCode = "env:Sender";             ///< SOAP fault code
    std::string strSubcode = "ter:InvalidArgVal";   ///< first subcode
    std::string strDetail = "ter:SettingsInvalid";  ///< second subcode, may be empty
    std::string strText;                            ///< one line, names the field when one is at fault
};

/// How a field's text is converted to and from its key's value.
enum class Conv {
    Value,    ///< the key's own number (float text of the integer)
    Mode,     ///< an ONVIF enumeration word per key value
    Micros,   ///< microseconds from a shutter menu item's name ("1/50" -> 20000)
    Meters,   ///< meters from a distance menu item's name ("50cm" -> 0.5)
    Unit,     ///< 0..1 over the key's range
    Offset,   ///< -1..1 over the key's range, 0 in its middle
    Seconds,  ///< an xs:duration ("PT5S") of the key's seconds
};

/// One ONVIF word of a Mode field and the key value it stands for. A key
/// value listed twice reads as the first word that lists it; a word writes
/// the first value listed for it.
struct ModeWord {
    int nValue;          ///< the key value
    const char* szWord;  ///< the ONVIF word ("AUTO")
};

/// One row of the mapping: the field's path in ImagingSettings20 (extension
/// wrappers left out), its key, the conversion and the unit.
struct FieldRow {
    const char* szPath;              ///< "Exposure/MaxExposureTime"
    u32 nKey;                        ///< the key it maps to
    Conv eConv;                      ///< how its text converts
    const char* szUnit;              ///< the ONVIF side's unit ("us", "m", "key scale")
    std::vector<ModeWord> vecModes;  ///< Conv::Mode: the words
    bool bRequired;                  ///< the group's element the schema requires (the group is left out without it)
};

/// Every field the mapping knows, in the schema's order.
ONVIF_MAP_EXPORT const std::vector<FieldRow>& fieldTable();

/// A field with its text ("AUTO", "60", "20000", "PT5S").
struct Field {
    std::string strPath;  ///< as in fieldTable()
    std::string strText;  ///< the ONVIF text
};

/// What a field accepts.
struct FieldOption {
    std::string strPath;                ///< as in fieldTable()
    bool bModes = false;                ///< vecModes apply, else fMin..fMax
    std::vector<std::string> vecModes;  ///< in the order of the key's items
    float fMin = 0;                     ///< the least value (not bModes)
    float fMax = 0;                     ///< the greatest value (not bModes)
};

/// An imaging preset: a user scheme (or the factory one).
struct Preset {
    std::string strToken;  ///< "Scheme0" .. ; "Factory"
    std::string strName;   ///< "Scheme 1" .. ; "Factory"
    int nScheme = -1;      ///< the scheme it selects
};

/// What the lens can do.
struct MoveOptions {
    bool bAbsolute = false;    ///< Move Absolute to a position
    bool bRelative = false;    ///< Move Relative by a distance
    bool bContinuous = false;  ///< Move Continuous: a motor step each way
    float fPosMin = 0;         ///< least focus position (absolute); distances span -(max-min)..(max-min)
    float fPosMax = 0;         ///< greatest focus position
};

/// One Move request: exactly one kind set.
struct Move {
    /// The kinds of move.
    enum Kind { None, Absolute, Relative, Continuous };
    Kind eKind = None;  ///< which move
    float fValue = 0;   ///< the position, the distance, or the speed (sign: far > 0, near < 0)
};

/// The focus now.
struct Status {
    float fPosition = 0;   ///< the focus position
    bool bMoving = false;  ///< the motor runs
};

/// What the mapping needs of a camera channel: a seam a daemon fills over
/// its own controller (ControllerCamera) or over an operations layer that
/// also announces every change.
class ONVIF_MAP_EXPORT Camera {
public:
    virtual ~Camera();  ///< a seam is deleted through its base
    /// The descriptors of every key now.
    virtual bool describe(SensorControlSet& p_stSet) = 0;
    /// Applies the values to the current scheme, recording them; 0, or the
    /// negated key whose handler failed.
    virtual int apply(const std::vector<KeyVal>& p_vecValues) = 0;
    /// Scheme 0's KEY_SCHEME_MODE, which rules every scheme.
    virtual bool setSchemeMode(int p_nMode, bool p_bPersist) = 0;
    /// Writes the current scheme to flash.
    virtual bool persist() = 0;
    /// The current scheme (the factory one is nSchemeSum).
    virtual bool currentScheme(int& p_nScheme) = 0;
    /// Makes a scheme current.
    virtual bool selectScheme(int p_nScheme) = 0;
    /// The lens's focus position.
    virtual bool focusPosition(int& p_nPosition) = 0;
    /// Moves the focus to a position.
    virtual bool setFocusPosition(int p_nPosition) = 0;
    /// One step of the focus motor, far or near.
    virtual bool focusStep(bool p_bFar) = 0;
    /// Whether the focus motor runs now.
    virtual bool focusMoving(bool& p_bMoving) = 0;
};

/// The seam straight over a controller (no events).
class ONVIF_MAP_EXPORT ControllerCamera : public Camera {
public:
    /// Over an initialised controller, which outlives it.
    explicit ControllerCamera(ISensorController& p_objCtl) : m_objCtl(p_objCtl) {}
    /// describeSensorControls().
    bool describe(SensorControlSet& p_stSet) override;
    int apply(const std::vector<KeyVal>& p_vecValues) override;  ///< setParameters with a parameter string
    bool setSchemeMode(int p_nMode, bool p_bPersist) override;   ///< through scheme 0, selected back after
    bool persist() override;                                     ///< flush()
    bool currentScheme(int& p_nScheme) override;                 ///< getParamScheme()
    bool selectScheme(int p_nScheme) override;                   ///< setParamScheme()
    bool focusPosition(int& p_nPosition) override;               ///< getFocusValue()
    bool setFocusPosition(int p_nPosition) override;             ///< setFocusValue()
    bool focusStep(bool p_bFar) override;                        ///< focusFar() or focusNear()
    bool focusMoving(bool& p_bMoving) override;                  ///< getCmdExecStatus of KEY_MF_POSITION

private:
    ISensorController& m_objCtl;
};

/// The Imaging service's operations on one video source.
class ONVIF_MAP_EXPORT Imaging {
public:
    /// Over a camera seam, which outlives it.
    explicit Imaging(Camera& p_objCamera) : m_objCamera(p_objCamera) {}

    /// GetImagingSettings: every field the camera has, in table order.
    bool settings(std::vector<Field>& p_vecFields, Refusal& p_stWhy);
    /// GetOptions: what each field the camera has accepts.
    bool options(std::vector<FieldOption>& p_vecOptions, Refusal& p_stWhy);
    /// SetImagingSettings: all or nothing. A field the camera lacks, a text
    /// that does not convert or a value the key refuses sends nothing and
    /// names the field; p_bPersist (ForcePersistence) writes the scheme.
    bool set(const std::vector<Field>& p_vecFields, bool p_bPersist, Refusal& p_stWhy);
    /// The key values a set would send (checks only, nothing sent); the
    /// scheme mode to set after them, or -1.
    bool plan(const std::vector<Field>& p_vecFields, std::vector<KeyVal>& p_vecOut, int& p_nSchemeMode,
              Refusal& p_stWhy);

    /// GetPresets: the user schemes, then the factory one.
    bool presets(std::vector<Preset>& p_vecPresets, Refusal& p_stWhy);
    /// False with nothing found when no scheme is current.
    bool currentPreset(Preset& p_stPreset, Refusal& p_stWhy);
    /// SetCurrentPreset: selects the preset's scheme (ter:NoImagingPreset for a token no preset has).
    bool setCurrentPreset(const std::string& p_strToken, Refusal& p_stWhy);

    /// False (ter:ActionNotSupported) on a lens without a focus motor.
    bool moveOptions(MoveOptions& p_stOptions, Refusal& p_stWhy);
    /// Move: the lens command of the kind (docs/onvif.md has the table).
    bool move(const Move& p_stMove, Refusal& p_stWhy);
    /// Stop: nothing to send (the motor's steps end by themselves), the lens checked.
    bool stop(Refusal& p_stWhy);
    /// GetStatus: the focus position, and whether the motor runs.
    bool status(Status& p_stStatus, Refusal& p_stWhy);

private:
    bool controls(Refusal& p_stWhy);
    Camera& m_objCamera;
    SensorControlSet m_stSet;
};

// ---- conversions, written once; also used by the tests and the fuzz target ----

/// Microseconds of a shutter item's name ("1", "1/50", "1/100000"); false when it is not one.
ONVIF_MAP_EXPORT bool shutterMicros(const std::string& p_strName, double& p_dMicros);
/// Meters of a distance item's name ("10cm", "1.5m"); false when it is not one.
ONVIF_MAP_EXPORT bool itemMeters(const std::string& p_strName, double& p_dMeters);
/// Seconds of an xs:duration without years or months ("PT5S", "PT1M30S", "P1DT2H");
/// false when it is not one or is negative or past a day.
ONVIF_MAP_EXPORT bool durationSeconds(const std::string& p_strText, double& p_dSeconds);
/// "PT5S".
ONVIF_MAP_EXPORT std::string secondsDuration(int p_nSeconds);
/// A float of the XML Schema's lexical form ("60", "-1.5", "1e3"); false for anything else,
/// NaN and the infinities included.
ONVIF_MAP_EXPORT bool parseFloat(const std::string& p_strText, double& p_dValue);
/// The shortest text of a float that reads back the same ("60", "0.5", "20000").
ONVIF_MAP_EXPORT std::string floatText(double p_dValue);

}  // namespace onvifmap
