// MMS::CMmsControlBlocks: the report and GOOSE control blocks of the loaded
// object directory in the running server. From the IEC8ParDB image it
// creates every URCB and BRCB in the report engine with its data set, the
// report entries that tie each mapped value to the data-set members that
// report it, and the values of every GoCB (its component in LLN0 and its
// GCB_EX variable). Value changes the data mapping writes reach the blocks
// through ValueChanged and are sent when the applied internal report is
// flushed; a client's DatSet write links and unlinks the block's entries.
//
// Everything runs on the MMS main task ("tIEC8"), except the report timers,
// which only post their block to the report pipe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "CMmsMapping.h"
#include "CMmsServer.h"
#include "Iec8ParDbImage.h"
#include "mvl61850_rpt.h"

namespace MMS {

struct SControlBlockEnvironment {
    MmsKit::Server::CMmsServer* server = nullptr;
    MmsKit::CVmd* vmd = nullptr;
    MmsKit::CTypeRegistry* types = nullptr;
    std::uint32_t edition = 2;
    // Writes the block's address to "rpt_pipe_to_main"; false when the
    // pipe is full or gone.
    std::function<bool(void* block)> postReport;
};

class CMmsControlBlocks {
public:
    // Error ids of the load (the record is skipped).
    static constexpr int kErrRcbBase = 3978;
    static constexpr int kErrRcbInit = 3979;
    static constexpr int kErrRcbCreate = 3980;
    static constexpr int kErrRptCtrl = 3985;
    static constexpr int kErrGoCbEd1 = 4176;
    static constexpr int kErrGoCbEd2 = 5566;

    CMmsControlBlocks() = default;
    // Destroys every block of the report engine (Destroy).
    ~CMmsControlBlocks();
    // Stops and frees every block with its timers; nothing reports after it.
    void Destroy();
    CMmsControlBlocks(const CMmsControlBlocks&) = delete;
    CMmsControlBlocks& operator=(const CMmsControlBlocks&) = delete;

    // Sets up the report engine over the server (timers, report pipe,
    // messages, the buffered-report memory, the attribute leaves kept
    // beside the server's other leaf functions), then creates the blocks,
    // the report entries and the GoCB values of the image. The number of
    // report control blocks created; -1 without server, VMD or types.
    int Create(const SIec8ParDbImage& image, const SControlBlockEnvironment& env);

    // The data mapping's change of one component (the element in the
    // entry's variable, the trigger options 0x02 dchg, 0x04 qchg, 0x08
    // dupd): offered to every report entry of the entry; those that took
    // it are flushed by Flush.
    void ValueChanged(const SMappingEntry& entry, std::uint32_t element, std::uint8_t reason);
    // Runs the report service of every block that took a change.
    void Flush();

    // A block's data set written by a client: report entries for every
    // member that has a mapping entry (0), or -1 when a member cannot be
    // reported (no domain, or a functional constraint the mapping does not
    // serve); then the block is left unlinked.
    int LinkDataSet(MmsReports::RptCtrl* rpt);
    void UnlinkDataSet(MmsReports::RptCtrl* rpt);

    // Report entries of the entry of this variable and first element.
    std::size_t ReportEntryCount(const MmsKit::SVariable* variable, std::uint32_t firstElement) const;

private:
    struct SEntry {
        MmsKit::SVariable* variable = nullptr;
        std::uint32_t first = 0, count = 0;
        std::vector<CMmsReportEntry> reports;
    };
    using TKey = std::pair<const MmsKit::SVariable*, std::uint32_t>;

    void CreateReports(const SIec8ParDbImage& image, MmsKit::CVmd& vmd, int& created);
    void CreateReportEntries(const SIec8ParDbImage& image, MmsKit::CVmd& vmd);
    void WriteGoCbs(const SIec8ParDbImage& image, MmsKit::CVmd& vmd, std::uint32_t edition);

    std::vector<SEntry> m_entries;
    std::map<TKey, std::size_t> m_byKey;
    std::vector<MmsReports::RptCtrl*> m_flush;
    std::unique_ptr<std::uint8_t[]> m_brcbMemory;
    bool m_created = false;
};

}  // namespace MMS
