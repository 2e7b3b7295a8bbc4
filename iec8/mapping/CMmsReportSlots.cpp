#include "CMmsReportSlots.h"

#include <algorithm>

#include "CallError.h"
#include "MappingTrace.h"

namespace MMS {

namespace {
const char* const kReportNames[CMmsReportSlots::kMaxSlots] = {"Rp_Measurement", "Rp_Status", "Rp_Config",
                                                                "Rp_Setting", "Rp_Service", "Rp_Desc"};
}

std::uint32_t CMmsReportSlots::ReportNameId(const std::string& name)
{
    for (int i = 0; i < kMaxSlots; ++i)
        if (name == kReportNames[i]) return kFirstNameId + static_cast<std::uint32_t>(i);
    return 0;
}

int CMmsReportSlots::Configure(const TAppSettings& settings)
{
    for (const SAppSetting& s : settings) {
        if (s.type != 3) continue;
        if (m_count >= kMaxSlots) {
            CallError(kErrTooManyReports, 0, 100, "CMmsMapping: internal report %s left out: only %d are served",
                      s.name.c_str(), kMaxSlots);
            continue;
        }
        SReportSlot& slot = m_slots[m_count++];
        slot = SReportSlot{};
        slot.name = s.name;
        slot.nameId = ReportNameId(s.name);
        slot.reference = s.path;
    }
    return m_count;
}

void CMmsReportSlots::Start(std::uint64_t nowMs) { EnableFrom(0, nowMs); }

void CMmsReportSlots::EnableFrom(int from, std::uint64_t nowMs)
{
    for (int i = from; i < m_count; ++i) {
        SReportSlot& slot = m_slots[i];
        if (slot.firstGiPending == 0) continue;
        if (slot.nameId == 0) {
            // No internal report of the main board has this name: enabling
            // it could never end a GI, so the chain goes on without it.
            CallError(kErrUnknownReport, 0, 100,
                      "CMmsMapping: internal report %s is none of the six served reports; skipped", slot.name.c_str());
            slot.firstGiPending = 0;
            continue;
        }
        TryEnable(i, nowMs);
        return;
    }
    CheckFirstGiDone();
}

void CMmsReportSlots::TryEnable(int index, std::uint64_t nowMs)
{
    SReportSlot& slot = m_slots[index];
    slot.retryAtMs = 0;
    ++slot.giRequests;
    if (m_onGiRequest) m_onGiRequest(index, true);
    if (m_enabler.EnableReportWithGi(slot)) {
        slot.lastSequence = 0;
        slot.subSequencePosition = 0;
        slot.segmented = 0;
        slot.inGi = 1;
        slot.backoffMs = 0;
        if (slot.relinkDue == 1) {
            // On a new connection: what came before is void, and the
            // reports are skipped until the first segment of this GI.
            slot.relinkDue = 0;
            slot.lost = 0;
            slot.resync = 0;
            slot.waitingForGi = 1;
            // Nor do the old link's failing GIs count.
            slot.giRetryAtMs = 0;
            slot.giFailures = 0;
            slot.giBackoffMs = 0;
        }
        TracePrintf("Enable and GI successfull for report %s", slot.name.c_str());
        return;
    }
    if (m_onGiRequest) m_onGiRequest(index, false);
    slot.backoffMs = slot.backoffMs == 0 ? kFirstRetryMs : std::min(slot.backoffMs * 2, kMaxRetryMs);
    slot.retryAtMs = nowMs + slot.backoffMs;
    TracePrintf("Enable Report Failed for %s: next attempt in %u ms", slot.name.c_str(), slot.backoffMs);
}

void CMmsReportSlots::Service(std::uint64_t nowMs)
{
    for (int i = 0; i < m_count; ++i) {
        SReportSlot& slot = m_slots[i];
        const bool due = slot.retryAtMs != 0 ? nowMs >= slot.retryAtMs : slot.relinkDue == 1;
        if (due) TryEnable(i, nowMs);
        if (slot.giRetryAtMs != 0 && nowMs >= slot.giRetryAtMs) {
            // The deferred GI of a failing streak; reports stay skipped
            // until its first segment comes.
            slot.giRetryAtMs = 0;
            if (RequestGi(i)) {
                slot.inGi = 1;
                slot.waitingForGi = 1;
            } else {
                slot.giRetryAtMs = nowMs + slot.giBackoffMs;
            }
        }
    }
}

void CMmsReportSlots::RequestGiAfterError(int index, const std::string& cause, std::uint64_t nowMs)
{
    SReportSlot& slot = m_slots[index];
    // A GI in progress (asked for, or the first one) that fails counts
    // towards the streak; an error in the spontaneous reports does not.
    if (slot.inGi == 1) ++slot.giFailures;
    if (slot.giFailures < 2) {
        if (RequestGi(index)) {
            slot.inGi = 1;
            slot.waitingForGi = 1;
        }
        return;
    }
    slot.giBackoffMs = slot.giBackoffMs == 0 ? kFirstRetryMs : std::min(slot.giBackoffMs * 2, kMaxRetryMs);
    if (slot.giFailures == 2) {
        CallError(kErrGiKeepsFailing, 0, 100,
                  "CMmsMapping: general interrogation of %s keeps failing (%s); asked again after a back-off of "
                  "up to %u s",
                  slot.name.c_str(), cause.c_str(), kMaxRetryMs / 1000);
    }
    // Skip the reports until the deferred GI's first segment.
    slot.inGi = 1;
    slot.waitingForGi = 1;
    slot.giRetryAtMs = nowMs + slot.giBackoffMs;
    TracePrintf("GI of %s failed again: next GI in %u ms", slot.name.c_str(), slot.giBackoffMs);
}

void CMmsReportSlots::Relink(std::uint64_t nowMs)
{
    for (int i = 0; i < m_count; ++i) {
        SReportSlot& slot = m_slots[i];
        if (slot.nameId == 0 || (slot.firstGiPending != 0 && slot.inGi == 0 && slot.relinkDue == 0)) continue;
        slot.relinkDue = 1;
        slot.retryAtMs = 0;
        slot.backoffMs = 0;
    }
    Service(nowMs);
}

void CMmsReportSlots::CheckFirstGiDone()
{
    if (m_firstGiDone) return;
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i].firstGiPending != 0) return;
    m_firstGiDone = true;
    if (m_onFirstGi) m_onFirstGi();
}

bool CMmsReportSlots::RequestGi(int index)
{
    ++m_slots[index].giRequests;
    if (m_onGiRequest) m_onGiRequest(index, true);
    const bool ok = m_enabler.StartGi(m_slots[index]);
    if (!ok && m_onGiRequest) m_onGiRequest(index, false);
    return ok;
}

EReportVerdict CMmsReportSlots::Accept(int index, const SReportSequence& r, std::uint64_t nowMs)
{
    if (index < 0 || index >= m_count) {
        IEC8_TRACE(1, "RpProcess: Error, cbRef not found in list");
        return EReportVerdict::Unknown;
    }
    SReportSlot& slot = m_slots[index];
    if (slot.waitingForGi == 1 && slot.inGi == 1 && r.gi && r.subSeqNum == 1) {
        slot.waitingForGi = 0;
        slot.segmented = 0;
        slot.lastSequence = static_cast<std::uint16_t>(r.seqNum - 1);
        slot.subSequencePosition = 0;
        slot.resync = 0;
    }
    if (slot.resync == 1 && slot.waitingForGi == 0) {
        // The first report after dropped ones: its sequence is taken as it
        // comes (a continuation whose first segments were dropped too).
        slot.resync = 0;
        if (r.subSeqNum > 1) {
            slot.segmented = 1;
            slot.lastSequence = r.seqNum;
            slot.subSequencePosition = static_cast<std::uint16_t>(r.subSeqNum - 1);
        } else {
            slot.segmented = 0;
            slot.lastSequence = static_cast<std::uint16_t>(r.seqNum - 1);
        }
    }
    EReportVerdict verdict = EReportVerdict::Apply;
    if (slot.waitingForGi == 1) {
        IEC8_TRACE(1, r.gi ? "Skip %s GI Report nr %d subnr %d with %d elements" : "Skip %s nr %d subnr %d with %d elements",
                    slot.name.c_str(), r.seqNum, r.subSeqNum, static_cast<int>(r.dataCount));
        verdict = EReportVerdict::Skip;
    } else {
        bool error = false;
        std::string cause;  // the last check that failed, for the report of a failing GI
        char text[160];
        if (slot.segmented == 1) {
            if (r.seqNum != slot.lastSequence) {
                TracePrintf("RpProcess: Error, %s sequence # out of order ! Expected: %d Received: %d",
                            slot.name.c_str(), slot.lastSequence, r.seqNum);
                std::snprintf(text, sizeof text, "sequence # out of order: expected %d, received %d",
                              slot.lastSequence, r.seqNum);
                cause = text;
                error = true;
            }
            const std::uint16_t expected = static_cast<std::uint16_t>(slot.subSequencePosition + 1);
            if (r.subSeqNum != expected) {
                TracePrintf("RpProcess: Error, %s SubSequence # out of order ! Expected: %d Received: %d",
                            slot.name.c_str(), expected, r.subSeqNum);
                std::snprintf(text, sizeof text, "SubSequence # out of order: expected %d, received %d", expected,
                              r.subSeqNum);
                cause = text;
                slot.subSequencePosition = 0;
                error = true;
            }
        } else {
            const std::uint16_t expected = static_cast<std::uint16_t>(slot.lastSequence + 1);
            if (r.seqNum != expected) {
                TracePrintf("RpProcess: Error, %s sequence # out of order ! Expected: %d Received: %d",
                            slot.name.c_str(), expected, r.seqNum);
                std::snprintf(text, sizeof text, "sequence # out of order: expected %d, received %d", expected,
                              r.seqNum);
                cause = text;
                error = true;
            }
        }
        if (r.bufferOverflow) {
            TracePrintf("RpProcess: Error, %s BufferOverflow !", slot.name.c_str());
            cause = "buffer overflow";
            error = true;
        }
        if (error && slot.inGi == 1 && !r.gi) {
            // A GI is under way: no second one while it is; the slot asks
            // again once it has ended, and the next report restarts the
            // sequence.
            verdict = EReportVerdict::Resync;
            slot.lost = 1;
            slot.resync = 1;
        } else if (error) {
            verdict = EReportVerdict::Resync;
            if (m_onQuestionable) m_onQuestionable(index);
            RequestGiAfterError(index, cause, nowMs);
        } else {
            slot.lastSequence = r.seqNum;
            slot.segmented = r.moreSegmentsFollow;
            slot.subSequencePosition =
                slot.segmented != 0 ? static_cast<std::uint16_t>(slot.subSequencePosition + r.dataCount) : 0;
        }
        ++slot.counter;
        if (slot.inGi == 1 && r.gi && r.moreSegmentsFollow == 0 && verdict == EReportVerdict::Apply) {
            TracePrintf("End of GI received for %s", slot.name.c_str());
            slot.inGi = 0;
            slot.giFailures = 0;
            slot.giBackoffMs = 0;
            if (slot.firstGiPending != 0) {
                slot.firstGiPending = 0;
                EnableFrom(index + 1, nowMs);
                CheckFirstGiDone();
            }
        }
    }
    return verdict;
}

void CMmsReportSlots::MarkLost(int index)
{
    if (index >= 0 && index < m_count) {
        m_slots[index].lost = 1;
        m_slots[index].resync = 1;
    } else
        IEC8_TRACE(1, "RpProcess: Error, cbRef not found in list");
}

void CMmsReportSlots::RequestGiForLost()
{
    for (int i = 0; i < m_count; ++i) {
        SReportSlot& slot = m_slots[i];
        if (slot.lost != 1) continue;
        if (slot.waitingForGi == 1) {
            // The GI asked for is newer than what was dropped: it brings it.
            slot.lost = 0;
            continue;
        }
        if (slot.inGi == 1) continue;  // asked again when this GI has ended
        if (slot.firstGiPending == 0 && m_onQuestionable) m_onQuestionable(i);
        if (RequestGi(i)) {
            slot.inGi = 1;
            slot.waitingForGi = 1;
            slot.lost = 0;
        }
    }
}

bool CMmsReportSlots::AnyLost() const
{
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i].lost == 1) return true;
    return false;
}

bool CMmsReportSlots::AnyLostReady() const
{
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i].lost == 1 && (m_slots[i].waitingForGi == 1 || m_slots[i].inGi == 0)) return true;
    return false;
}

int CMmsReportSlots::FindByReference(const std::string& reference) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i].reference == reference) return i;
    return m_count;
}

std::uint32_t CMmsReportSlots::GetReportCounter(const char* name) const
{
    if (name == nullptr) return 0;
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i].name == name) return m_slots[i].counter;
    return 0;
}

void CMmsReportSlots::ResetReportCounter(const char* name)
{
    if (name == nullptr) return;
    for (int i = 0; i < m_count; ++i)
        if (m_slots[i].name == name) m_slots[i].counter = 0;
}

}  // namespace MMS
