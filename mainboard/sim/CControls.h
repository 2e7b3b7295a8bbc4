#pragma once
// The control model of the simulated main board: Select, SelectWithValue,
// Cancel and Operate on a controllable data object of the device (the
// request's reference is the data object's path), answered as IEC 61850-7-2
// gives it for the object's ctlModel:
//
// - status-only: every control is refused (not-supported).
// - direct-with-normal-security: Operate sets the value; no selection, no
//   command termination.
// - sbo-with-normal-security: Select (the SBO read) selects the object for
//   the client's session for sboTimeout ms; Operate needs that selection and
//   ends it; no command termination.
// - direct-with-enhanced-security: Operate sets the value and a command
//   termination follows.
// - sbo-with-enhanced-security: SelectWithValue selects; Operate needs the
//   selection and the ctlVal, ctlNum, origin and Test of the SelectWithValue;
//   a command termination follows and ends the selection.
//
// A selection belongs to the session that made it: another session's
// Select, Operate or Cancel of the object is refused (locked-by-other-
// client), a second Select of it too (object-already-selected). stSeld is
// true while the object is selected; a selection left for sboTimeout
// expires, and one whose session closed ends (Poll). An Operate of the
// selecting client that is refused ends its selection too. Selections of
// one object never block controls of another.
//
// Operate writes ctlVal into the object's stVal (Dbpos: true on, false off;
// BOOLEAN; INT32 of an INC) or mxVal.f (APC), in the object's own type, and
// first the control's origin and ctlNum into the object's own (IEC 61850-7-3:
// the originator and number of the last control that changed the value).
//
// Refusals carry the main board's own AddCause numbering, which the module
// translates into the IEC 61850 value (BoardAddCause gives the code for an
// IEC AddCause). refuse-next refuses the next control with a cause given as
// the IEC AddCause; fail-next-termination makes the next command
// termination negative.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CControl.h"
#include "CSclDevice.h"

namespace MainBoard {

class CControls {
public:
    static constexpr uint16_t kSelect = 44, kSelectWithValue = 45, kCancel = 46, kOperate = 47;
    static constexpr uint16_t kCommandTermination = 48;

    // IEC 61850-7-2 AddCause values used here.
    enum EAddCause : int32_t {
        eUnknown = 0,
        eNotSupported = 1,
        eBlockedByProcess = 9,
        eTimeLimitOver = 16,
        eObjectNotSelected = 18,
        eObjectAlreadySelected = 19,
        eNone = 25,
        eInconsistentParameters = 26,
        eLockedByOtherClient = 27,
    };
    // The IEC AddCause values refuse-next and fail-next-termination take.
    static bool IsRefusalCause(long addCause) { return addCause >= 0 && addCause <= 27 && addCause != eNone; }
    // The main board's code for an IEC AddCause, and the service error the
    // code goes with (not-supported is the code 22 under service error 7
    // class-not-supported; every other refusal goes under service error 0).
    static int32_t BoardAddCause(int32_t iecAddCause, uint8_t* serviceError = nullptr);

    // Default select time-out of an object without sboTimeout.
    static constexpr uint32_t kDefaultSboTimeoutMs = 30000;

    // Sets a value of the model (with its report); false when refused.
    using TSetValue = std::function<bool(const std::string& reference, const std::string& value)>;
    // Sends a command termination body.
    using TSendTermination = std::function<void(const std::vector<uint8_t>& body)>;
    using TPrinter = std::function<void(const std::string&)>;
    using TClock = std::function<uint64_t()>;  // monotonic ms

    CControls(CSclDevice& device, TSetValue setValue, TSendTermination sendTermination, TPrinter printer,
              TClock clock = nullptr);

    // Answers one control request telegram (header and body) of a session:
    // the answer body, or false with the service error for a request it
    // cannot read.
    bool Handle(uint16_t serviceCode, int32_t sessionId, const std::vector<uint8_t>& telegram,
                std::vector<uint8_t>& body, uint8_t& serviceError);
    // Whether a session is still open; a selection of a closed session ends
    // (the client's association is gone). Without it sessions never close.
    void SetSessionCheck(std::function<bool(int32_t sessionId)> isOpen);
    // Ends the selections whose sboTimeout has passed or whose session closed.
    void Poll();
    // The next control is refused with this IEC AddCause.
    void RefuseNext(int32_t addCause);
    // The next command termination is negative with this IEC AddCause.
    void FailNextTermination(int32_t addCause);

private:
    struct SSelection {
        int32_t session = 0;
        uint64_t untilMs = 0;
        bool withValue = false;
        IEC61850::SControlFields fields;  // of the SelectWithValue
    };
    enum EModel { eStatusOnly = 0, eDirectNormal, eSboNormal, eDirectEnhanced, eSboEnhanced };

    const SDataObject* ObjectOf(const std::vector<uint8_t>& path) const;
    EModel ModelOf(const SDataObject& object) const;
    uint32_t SboTimeoutOf(const SDataObject& object) const;
    // Ends a selection (m_Lock held) and clears stSeld.
    void Deselect(const std::string& reference, const char* why);
    void Select(const SDataObject& object, int32_t session, bool withValue, const IEC61850::SControlFields& fields);
    // The IEC AddCause that refuses this control of a session, eNone when it
    // is taken (m_Lock held).
    int32_t Check(uint16_t serviceCode, int32_t session, const SDataObject& object, EModel model,
                  const IEC61850::SControlFields& fields);
    // Writes ctlVal into the object's value, after the control's origin and
    // ctlNum (RecordControl); false, with neither written, when the object
    // has no value of a type the control value fits.
    bool Apply(const SDataObject& object, const IEC61850::SControlFields& fields);
    // The accepted control's originator (orCat, orIdent) and ctlNum into the
    // object's origin and ctlNum, those of them its type has: they tell who
    // made the value's last change by control.
    void RecordControl(const SDataObject& object, const IEC61850::SControlFields& fields);
    uint64_t Now() const;

    CSclDevice& m_Device;
    TSetValue m_SetValue;
    TSendTermination m_SendTermination;
    TPrinter m_Printer;
    TClock m_Clock;
    std::function<bool(int32_t)> m_IsOpen;
    std::mutex m_Lock;
    std::map<std::string, SSelection> m_Selected;  // by the object's reference
    int32_t m_RefuseNext = -1;                      // IEC AddCause, -1 none
    int32_t m_FailTermination = -1;                 // IEC AddCause, -1 none
};

}  // namespace MainBoard
