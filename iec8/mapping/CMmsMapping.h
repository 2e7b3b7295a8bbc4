// MMS::CMmsMapping: keeps the MMS variables of the object directory current
// with the relay's data. It holds the mapping of the loaded directory (one
// entry per object path and functional constraint, locating the object's
// runtime elements in its MMS variable), takes the internal reports the
// report registry delivers on the ComLink read task into a bounded queue,
// and, on the MMS main task, checks each report's sequence (the report
// slots) and writes its values into the MMS variable memory.
//
// The queue holds at most kQueueLimit reports: a report that finds it full
// is dropped and the place of the loss is queued for its slot; queuing
// goes on as soon as there is room again. The main task (ProcessQueued)
// applies every queued report, marks the slot lost where its reports were
// dropped, and once the queue has run empty each lost slot asks for one GI.
// The answer of a GI asked for is never dropped.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CControlBlocks.h"
#include "CMmsReportSlots.h"
#include "CRegister4Rpts.h"
#include "CVmd.h"
#include "Iec8ParDbImage.h"
#include "MmsValueConvert.h"

namespace MMS {

// One mapped object in one functional constraint.
struct SMappingEntry {
    MmsKit::SVariable* variable = nullptr;
    std::uint32_t elementIndex = 0;
    std::uint32_t elementCount = 0;
    std::string dttType;
    std::string name;  // "domain/variable", for messages
    // An entry of one element of an array covers the array's element type,
    // whose runtime elements give the offsets in the first element: this is
    // the distance of its own element's data from there (index times the
    // element size; 0 outside arrays).
    std::uint32_t dataOffset = 0;
    // Health summary: the packed path of the Health object this entry is
    // summarised into (empty: none), the entry's bit there, and for a
    // summary entry the number of members and its alarm and warning bits
    // (bit n in byte n / 8, mask 0x80 >> n % 8).
    std::string summaryPath;
    std::int32_t bitPosition = -1;
    std::uint32_t memberCount = 0;
    std::vector<std::uint8_t> alarmBits, warningBits;
    std::int32_t summaryIndex = -2;  // the summary entry once found (-1: none, -2: not looked up)
};

// The outcome of one applied value, for traces and tests.
struct SAppliedValue {
    std::uint32_t changed = 0;    // components written with a change
    std::uint32_t unchanged = 0;  // components that equalled the memory
    std::uint8_t reasons = 0;     // union of the changes' reasons
};

class CMmsMapping : public IEC61850::IReportProcessing {
public:
    static constexpr std::size_t kQueueLimit = 128;
    static constexpr const char* const kFcOrder[kMappingSlots] = {"MX", "ST", "CF", "DC", "SP", "SG",
                                                                  "SV", "EX", "SR", "OP", "BL", ""};

    explicit CMmsMapping(IReportEnabler& enabler);

    // Builds the mapping from the loaded directory's image; the variables
    // are found in the VMD store. The number of entries bound to a variable.
    int Build(const SIec8ParDbImage& image, MmsKit::CVmd& vmd);

    // Configures the report slots from the settings and starts the chain.
    int Init(const TAppSettings& settings, std::uint64_t nowMs);

    // The mapping entry of an object path (packed bytes) and an FC text; null
    // when there is none.
    const SMappingEntry* FindEntry(const std::uint8_t* path, std::uint32_t length, const char* fc) const;

    // The first mapping entry of a path in slot order; null when none.
    const SMappingEntry* FindFirstEntry(const std::uint8_t* path, std::uint32_t length) const;
    // The MMS object reference of an entry: "domain/variable" and the
    // component names of the structures that enclose the entry's first
    // element, below the functional constraint ("LD/LLN0.Mod"). 0 or -1.
    int BuildObjectReference(const SMappingEntry& entry, std::string& text) const;

    // Writes one reported value: 0, or -1 when it has no mapping entry or
    // its value does not fit the entry. The reference is a mapped object's
    // path, or one followed by the names of the components down to the
    // reported one (a single attribute such as mag.f of a measured value).
    // A value without mapping entry is traced once per reference and FC
    // (`index` is its position in the report) and counted.
    int UpdObjDir(IEC61850::CEntryData& data, SAppliedValue* applied = nullptr, int index = 0);
    // Values that found no mapping entry since the start, and how many
    // different references and FCs they had.
    std::uint64_t UnmappedValueCount() const { return m_unmappedValues; }
    std::size_t UnmappedReferenceCount() const { return m_unmapped.size(); }

    // The report registry's delivery ("tCliRead"): queues or drops.
    int RptProcess(const IEC61850::tCompressedPath& rcbReference,
                   General::TAutoPtr<IEC61850::EntryContainer>& report) override;

    // Main task: retries of the start chain, then every queued report.
    // The number of reports taken from the queue.
    int ProcessQueued(std::uint64_t nowMs);

    // Marks the values the slot's first GI brought questionable: every "q"
    // of good validity becomes questionable with oldData, and the "t" after
    // it the current time. The number of qualities written.
    int MarkEntriesQuestionable(int slot);
    // The ComLink to the main board is lost: every value a first GI brought
    // (of every slot whose first GI has ended) is marked as above, the
    // changes are sent, and the loss hook is told that what follows comes
    // after a loss. The number of qualities written.
    int MarkAllQuestionable();

    // Called on the main task for every component a reported value changed
    // in the MMS variable memory, with the reason of the change (dchg 0x02,
    // qchg 0x04, dupd 0x08): where the reports take their changes.
    // The element is the component's index in the entry's variable type.
    using TChangeHook = std::function<void(const SMappingEntry& entry, std::uint32_t element, std::uint8_t reason)>;
    void SetChangeHook(TChangeHook hook) { m_changeHook = std::move(hook); }

    // Writes the Health summary of a logical device to the main board:
    // stVal (1 ok, 2 warning, 3 alarm), q good and t now below the object
    // (its path text). Called at the end of every complete "Rp_Status"
    // report for each summary a value of it touched.
    using THealthWriter = std::function<int(const std::string& objectReference, std::int32_t stVal)>;
    void SetHealthWriter(THealthWriter writer) { m_healthWriter = std::move(writer); }
    // The summary value a summary entry would write now (0: no summary).
    std::int32_t HealthSummaryValue(const SMappingEntry& entry) const;

    // Setting groups: every kSgcbPollMs the main board's values of each
    // setting-group control block are asked for (a GETSGCBVALUES with FC SP
    // through the requester); the answer comes back on the main task to
    // ApplySgcbValues, which writes what differs into the SGCB's memory and
    // offers the change to the reports (NotifySettingGroupChange).
    // PollSettingGroups answers the number of blocks asked for.
    static constexpr std::uint64_t kSgcbPollMs = 10000;
    using TSgcbRequester = std::function<void(const IEC61850::tCompressedPath& sgcb)>;
    void SetSgcbRequester(TSgcbRequester requester) { m_sgcbRequester = std::move(requester); }
    int PollSettingGroups(std::uint64_t nowMs);
    // The number of SGCB attributes written; -1 when the block has no SP
    // mapping entry.
    int ApplySgcbValues(const IEC61850::tCompressedPath& sgcb, const IEC61850::CGetSGCBValuesResp& values);
    // The setting-group control block at this path changed in the MMS
    // memory (the poll's answer, or a client's read of the block, wrote new
    // values of ActSG, EditSG or LActTm): its SP entry is offered to the
    // report control blocks as a data change and sent at once. -1 when the
    // block has no SP mapping entry.
    int NotifySettingGroupChange(const IEC61850::tCompressedPath& sgcb);
    int NotifySettingGroupChange(const std::uint8_t* path, std::uint32_t length);
    std::size_t SgcbCount() const { return m_sgcbs.size(); }

    // The module's channel-live object (the ChLiv setting's object): stVal =
    // link up, q good when the link state could be read else questionable,
    // t now, written through the writer (the module base's channel-live
    // write) under the session "IEC61850-8-1_ChannelLive" with the call
    // time-out 50. -1 without a ChLiv setting (looked up again next time),
    // else the writer's result.
    static constexpr const char* kChannelLiveSession = "IEC61850-8-1_ChannelLive";
    using TChannelLiveWriter = std::function<int(bool live, const IEC61850::tCompressedPath& reference,
                                                 const char* sessionName, std::uint32_t validity,
                                                 std::uint32_t timeoutMs)>;
    void SetChannelLiveWriter(TChannelLiveWriter writer) { m_channelLiveWriter = std::move(writer); }
    int UpdateChannelLive(bool linkUp, bool stateRead, const TAppSettings& settings);

    // Called on the main task when the changes offered so far are to be
    // sent: at the end of every report, and before the values of a data
    // whose time stamp "t" is later than any earlier one of the same report
    // (values of a newer time go into a new InformationReport), and after
    // the questionable marking of a lost report.
    void SetFlushHook(std::function<void()> hook) { m_flushHook = std::move(hook); }
    // Called on the main task at the place in the stream of internal
    // reports where changes were lost to the report control blocks: where
    // reports were dropped (the queue to the main task was full), and for
    // a report whose values are not applied (skipped while a GI asked for
    // is awaited, or dropped at a sequence error), and when the ComLink is
    // lost (MarkAllQuestionable). What was offered before has been flushed;
    // what is offered after came after the loss.
    void SetLossHook(std::function<void()> hook) { m_lossHook = std::move(hook); }

    CMmsReportSlots& Slots() { return m_slots; }
    // Called (in the delivering task, without the queue's lock) after a
    // report was queued: wakes the main task through its update pipe.
    void SetQueuedHook(std::function<void()> hook) { m_queuedHook = std::move(hook); }
    std::size_t QueuedCount();
    // A lost slot asks for its GI only when no report was dropped for this
    // long and at most kBusyReports reports came in the last such window: a
    // GI asked for while a flood goes on would lose its own followers and
    // ask for the next (the reports after a loss are applied meanwhile).
    static constexpr std::uint64_t kLostGiQuietMs = 200;
    static constexpr std::uint64_t kBusyReports = 1000;
    // Milliseconds until ProcessQueued has work that no message brings (a
    // deferred GI); -1 for none.
    int NextServiceInMs(std::uint64_t nowMs);
    // Reports dropped because the queue was full, since start.
    std::uint64_t DroppedCount();
    void SetEdition(std::uint32_t edition) { m_context.edition = edition; }

private:
    struct SQueued {
        int slot;
        IEC61850::EntryContainer* report;  // null: a place of loss
        // A place of loss that makes the slot lost (its sequence restarts
        // and it asks for a GI); not where the GI asked for brings what
        // was dropped.
        bool slotLost = false;
    };
    // Queues one report (false: dropped); wake when the queue was empty.
    bool QueueReport(int slot, IEC61850::EntryContainer* report, bool& wake);
    // Deletes a report that found the queue full and queues the place of the
    // loss for its slot (once while one waits). Under the queue's lock.
    void DropReport(int slot, IEC61850::EntryContainer* report);
    // A GI of the slot asked for (true) or its request failed (false).
    void SetGiOpen(int slot, bool open);
    void ProcessReport(int slot, IEC61850::EntryContainer& report, std::uint64_t nowMs);
    void CollectGiEntries(int slot, IEC61850::CEntry& entry);
    int FcSlot(const char* fc) const;
    // The bound entry of a path key in an FC slot; null.
    const SMappingEntry* EntryAt(const std::string& key, int slot) const;
    // An entry of one element of an array: its data offset from the index
    // its path ends in; an index the array does not have unbinds it.
    static void PlaceArrayElement(SMappingEntry& entry, const std::vector<std::uint8_t>& path);
    // Where a reported value goes: the entry, and the run of its runtime
    // elements the value covers (the whole entry, or one component of it).
    struct SResolved {
        const SMappingEntry* entry = nullptr;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        bool whole = false;
    };
    bool Resolve(const IEC61850::tCompressedPath& ref, const char* fc, SResolved& out) const;
    // The component of an entry reached by component names (string ids),
    // each one level further down; false when one is missing.
    static bool FindComponent(const SMappingEntry& entry, const std::vector<std::int32_t>& names,
                              std::uint32_t& first, std::uint32_t& count);
    // The leaves of a structured value: DTT child number and position of the
    // runtime element relative to the structure's first element.
    struct SDttSlot {
        std::uint32_t child;
        std::uint32_t offset;
        bool time;  // the component "t"
    };
    struct SDttSlots {
        bool built = false;
        std::vector<SDttSlot> slots;
    };
    static void BuildDttSlots(MmsKit::RtSpan type, std::uint32_t first, std::uint32_t count,
                              FirmwareBase::CDTT_Access& cursor, SDttSlots& out, const std::string& name);
    // A changed stVal of an entry updates the bits of its Health summary
    // and puts the summary on the list of summaries to write.
    void UpdateHealthSummary(std::size_t entry, const std::uint8_t* address, bool gi);
    void WriteHealthSummaries();
    void ReportUnmapped(const IEC61850::tCompressedPath& ref, const char* fc, int index);

    CMmsReportSlots m_slots;
    std::unordered_map<std::string, std::array<std::int32_t, kMappingSlots>> m_byPath;
    std::vector<SMappingEntry> m_entries;
    // Components of entries found by Resolve, by reference bytes and FC
    // slot; emptied with the entries by Build.
    mutable std::unordered_map<std::string, SResolved> m_resolved;
    std::vector<std::string> m_slotReferences;  // packed reference bytes by slot
    std::vector<std::vector<std::int32_t>> m_giEntries;  // MX and ST entries of each slot's first GI
    SConvertContext m_context;
    // DTT slots by DTT type and FC ("type NUL fc"), built on first use.
    std::unordered_map<std::string, SDttSlots> m_dttSlots;
    std::unordered_set<std::string> m_unmapped;  // path bytes, NUL, FC of values traced as unmapped
    std::uint64_t m_unmappedValues = 0;

    // The queue: reports (report set) and places of losses (report null),
    // written by the delivering task, read by the main task.
    std::mutex m_queueLock;
    std::deque<SQueued> m_queue;
    std::size_t m_reports = 0;  // reports in the queue
    std::uint64_t m_dropped = 0;
    std::uint64_t m_lastDropMs = 0;  // main task's clock at the latest drop it saw
    std::uint64_t m_droppedSeen = 0;
    std::uint64_t m_arrived = 0;  // reports delivered since start (under the queue's lock)
    // The current window of arrivals (at least kLostGiQuietMs): its start,
    // the arrivals at its start, and whether the window before was busy.
    std::uint64_t m_windowStartMs = 0;
    std::uint64_t m_windowArrived = 0;
    bool m_windowBusy = false;
    // Whether the lost slots may ask for their GI now (main task).
    bool GiForLostDue(std::uint64_t nowMs);
    bool m_discarding = false;
    // One overload (from the first drop until the queue has run empty)
    // traces its start and the first restart of queuing, not each of them.
    bool m_overload = false;
    bool m_restartTraced = false;
    // By slot, under the queue's lock: a GI asked for whose last segment
    // has not come yet, whether its first segment came, and whether the
    // slot's last entry in the queue is a place of loss (the one place of
    // a run of drops).
    bool m_giOpen[CMmsReportSlots::kMaxSlots] = {};
    bool m_giSeen[CMmsReportSlots::kMaxSlots] = {};
    bool m_lossQueued[CMmsReportSlots::kMaxSlots] = {};
    std::function<void()> m_queuedHook;
    TChangeHook m_changeHook;
    std::function<void()> m_flushHook;
    std::function<void()> m_lossHook;
    std::uint64_t m_lastTime = 0;  // latest time stamp of the report being applied
    // A later time stamp than the report's latest: flush what was offered.
    void NoteTimeStamp(FirmwareBase::CDTT_Access& cursor);
    THealthWriter m_healthWriter;
    std::vector<std::size_t> m_healthList;  // summaries to write after the report
    TSgcbRequester m_sgcbRequester;
    std::vector<std::vector<std::uint8_t>> m_sgcbs;  // packed SGCB paths
    std::uint64_t m_lastSgcbPollMs = 0;
    bool m_sgcbPolled = false;
    TChannelLiveWriter m_channelLiveWriter;
    std::vector<std::uint8_t> m_channelLive;  // packed path of the ChLiv object, empty until found
};

}  // namespace MMS
