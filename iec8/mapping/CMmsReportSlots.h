// The six internal reports the MMS server consumes ("Rp_Measurement",
// "Rp_Status", "Rp_Config", "Rp_Setting", "Rp_Service", "Rp_Desc"): their
// slots, the start chain that enables them one after the other, each with a
// general interrogation (GI), and the sequence and segmentation checks of
// every delivered report.
//
// The start chain never stops for good: an enable that fails (service error
// or no answer) is tried again after a back-off that doubles from
// kFirstRetryMs up to kMaxRetryMs, and a settings entry whose name is none of
// the six is reported and skipped, so that the first GI still completes for
// the reports that are there.
//
// A sequence error asks for a GI at once. When the GI itself ends in a
// sequence error again (a main board that always sends the same gap), the
// next GI is asked for after the same kind of back-off, and the streak is
// reported once with its cause (error kErrGiKeepsFailing) instead of a GI
// request on every report; a GI that completes ends the streak.
//
// Called by the MMS main task only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "CMmsObjectDirectory.h"

namespace MMS {

struct SReportSlot {
    std::string name;
    std::uint32_t nameId = 0;  // 2175 "Rp_Measurement" to 2180 "Rp_Desc"; 0 for another name
    std::string reference;     // object reference text of the report control block
    std::uint32_t counter = 0;
    std::uint16_t lastSequence = 0;
    std::uint8_t firstGiPending = 1;
    std::uint8_t inGi = 0;
    std::uint8_t segmented = 0;
    std::uint16_t subSequencePosition = 0;
    std::uint8_t waitingForGi = 0;
    std::uint8_t lost = 0;
    // Reports of this slot were dropped: the next one restarts the sequence
    // checks instead of counting the gap as an error.
    std::uint8_t resync = 0;
    // Enabled again with its GI after the ComLink came back (pending while 1).
    std::uint8_t relinkDue = 0;
    // GIs asked for since start (enables with GI included).
    std::uint32_t giRequests = 0;
    // Start chain: when the next enable is due (0: none pending) and the back-off.
    std::uint64_t retryAtMs = 0;
    std::uint32_t backoffMs = 0;
    // GIs that ended in a sequence error in a row; once they repeat, the
    // next GI is asked for at giRetryAtMs (0: none deferred) after a
    // back-off, and the streak is reported once.
    std::uint32_t giFailures = 0;
    std::uint64_t giRetryAtMs = 0;
    std::uint32_t giBackoffMs = 0;
};

// The two SETURCBVALUES requests of the chain; true when the main board
// answered without a service error.
class IReportEnabler {
public:
    virtual ~IReportEnabler() = default;
    virtual bool EnableReportWithGi(const SReportSlot& slot) = 0;
    virtual bool StartGi(const SReportSlot& slot) = 0;
};

// What the checks decided about one delivered report.
enum class EReportVerdict {
    Apply,    // apply the values
    Skip,     // waiting for the requested GI: the values are not applied
    Resync,   // sequence error: the values are dropped and a GI was requested
    Unknown,  // no slot of that index
};

struct SReportSequence {
    std::uint16_t seqNum = 0;
    std::uint16_t subSeqNum = 0;
    std::uint8_t moreSegmentsFollow = 0;
    bool gi = false;           // the first data's reason code has GI
    bool bufferOverflow = false;
    std::uint32_t dataCount = 0;
};

class CMmsReportSlots {
public:
    static constexpr int kMaxSlots = 6;
    static constexpr std::uint32_t kFirstNameId = 2175;
    static constexpr std::uint32_t kFirstRetryMs = 1000;
    static constexpr std::uint32_t kMaxRetryMs = 60000;
    static constexpr int kErrUnknownReport = 4532;
    static constexpr int kErrTooManyReports = 4533;
    static constexpr int kErrGiKeepsFailing = 4534;

    explicit CMmsReportSlots(IReportEnabler& enabler) : m_enabler(enabler) {}

    // The name id of one of the six names, 0 for any other.
    static std::uint32_t ReportNameId(const std::string& name);

    // Fills the slots from the settings entries of type 3 (at most six;
    // further entries are reported and left out). The number of slots.
    int Configure(const TAppSettings& settings);
    // Starts the chain with the first slot.
    void Start(std::uint64_t nowMs);
    // Runs an enable whose retry is due.
    void Service(std::uint64_t nowMs);

    // Checks one delivered report of the slot and moves the slot's state:
    // the end of a GI continues the chain, and the end of the last first GI
    // calls the completion handler once.
    EReportVerdict Accept(int slot, const SReportSequence& report, std::uint64_t nowMs);

    // Marks a slot lost at the place in its report stream where reports
    // were dropped: the reports after it are applied (the gap in their
    // sequence is expected), and the slot asks for one GI that brings what
    // the dropped ones carried.
    void MarkLost(int slot);
    // Asks for the GI of every lost slot whose own GI is not pending; a
    // slot in a GI asks once that GI has ended (its snapshot is older than
    // what was dropped), a slot still waiting for the first segment of a
    // requested GI needs none (what was dropped came before that GI).
    void RequestGiForLost();
    bool AnyLost() const;
    // A lost slot that RequestGiForLost would serve now (not one whose GI is
    // under way).
    bool AnyLostReady() const;
    // The ComLink came back (a new connection): every report that was
    // enabled, or whose enable was under way, is enabled again with its GI;
    // until the GI's first segment its reports are skipped. An enable that
    // fails is tried again with the start chain's back-off (Service).
    void Relink(std::uint64_t nowMs);

    void SetFirstGiHandler(std::function<void()> handler) { m_onFirstGi = std::move(handler); }
    // Called before a GI is asked for (open true: its answer may come
    // before the request's own answer) and when the request failed (false).
    void SetGiRequestHandler(std::function<void(int slot, bool open)> handler) { m_onGiRequest = std::move(handler); }
    // Called with a slot whose values are no longer current (a sequence
    // error, or a lost report after its first GI), before the GI is asked for.
    void SetQuestionableHandler(std::function<void(int slot)> handler) { m_onQuestionable = std::move(handler); }
    bool IsFirstGiDone() const { return m_firstGiDone; }
    int GetCount() const { return m_count; }
    const SReportSlot& GetSlot(int slot) const { return m_slots[slot]; }
    int FindByReference(const std::string& reference) const;
    std::uint32_t GetReportCounter(const char* name) const;
    void ResetReportCounter(const char* name);

private:
    // Enables the first slot from `from` on whose first GI is pending;
    // slots of unknown names are skipped. Completes the first GI when none
    // is left.
    void EnableFrom(int from, std::uint64_t nowMs);
    // Enables one slot with its GI (also after a new connection, relinkDue);
    // a failure sets the next attempt after the doubling back-off.
    void TryEnable(int slot, std::uint64_t nowMs);
    // A sequence error: a GI now, or after the back-off when GIs keep failing.
    void RequestGiAfterError(int slot, const std::string& cause, std::uint64_t nowMs);
    void CheckFirstGiDone();
    // The GI request of one slot, with the GI-request handler around it.
    bool RequestGi(int slot);

    IReportEnabler& m_enabler;
    SReportSlot m_slots[kMaxSlots];
    int m_count = 0;
    bool m_firstGiDone = false;
    std::function<void()> m_onFirstGi;
    std::function<void(int)> m_onQuestionable;
    std::function<void(int, bool)> m_onGiRequest;
};

}  // namespace MMS
