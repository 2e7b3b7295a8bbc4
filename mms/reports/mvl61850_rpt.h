// IEC 61850-8-1 report control blocks on the MMS kit: unbuffered (URCB) and
// buffered (BRCB) blocks, their change processing, report building and
// sending, buffered entries with EntryID, and the attribute leaves.
//
// Everything runs on the MMS server task ("tIEC8") except TimCallBk, which
// runs on the timer task and only sets flags and posts the block to the
// report pipe. Results: 0 success, nonzero failure, as the stack's style.
#pragma once

#include "CBufList.h"
#include "CMmsServer.h"
#include "CTypeRegistry.h"
#include "CVmd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace MmsReports {

using MmsKit::RtSpan;
using MmsKit::SNamedVariableList;
using MmsKit::SVariable;

enum : std::uint8_t { RCB_TYPE_UCA = 0, RCB_TYPE_IEC_BRCB = 1, RCB_TYPE_IEC_URCB = 2 };

// Timer kinds of a block.
enum : int { RPT_TIMER_BUFTM = 1, RPT_TIMER_INTEGRITY = 2, RPT_TIMER_HISTORY = 4, RPT_TIMER_RESV = 8 };

// Reasons in the report bit-string form.
enum : std::uint8_t {
    RPT_REASON_DCHG = 0x40, RPT_REASON_QCHG = 0x20, RPT_REASON_DUPD = 0x10,
    RPT_REASON_INTEGRITY = 0x08, RPT_REASON_GI = 0x04,
};

// OptFlds bits (bit 0 most significant of the first byte).
enum : int {
    OPT_RESERVED = 0, OPT_SQNUM = 1, OPT_TIMESTAMP = 2, OPT_REASON = 3, OPT_DATSET = 4, OPT_DATAREF = 5,
    OPT_BUFOVFL = 6, OPT_ENTRYID = 7, OPT_CONFREV = 8, OPT_SEGMENT = 9,
};
// TrgOps bits.
enum : int { TRG_RESERVED = 0, TRG_DCHG = 1, TRG_QCHG = 2, TRG_DUPD = 3, TRG_INTEGRITY = 4, TRG_GI = 5 };

constexpr std::size_t kBrcbMemorySize = 1048576;
constexpr std::uint32_t kMaxBufTm = 3600000;

// Bit helpers for the bit strings held most significant bit first.
inline bool BitGet(const std::uint8_t* bits, std::size_t i) { return (bits[i / 8] & (0x80u >> (i % 8))) != 0; }
inline void BitSet(std::uint8_t* bits, std::size_t i, bool on)
{
    if (on) bits[i / 8] = static_cast<std::uint8_t>(bits[i / 8] | (0x80u >> (i % 8)));
    else bits[i / 8] = static_cast<std::uint8_t>(bits[i / 8] & ~(0x80u >> (i % 8)));
}

struct RcbAttrs {
    std::uint8_t RptEna = 0;
    std::uint8_t Resv = 0;
    std::string RptID;
    std::string DatSet;
    std::uint8_t OptFlds[2] = {};     // 10 bits
    std::uint32_t BufTm = 0;
    std::uint16_t SqNum = 0;
    std::uint8_t TrgOps = 0;          // 6 bits, most significant first
    std::uint32_t IntgPd = 0;
    std::uint32_t ConfRev = 0;
    std::uint8_t EntryID[8] = {};
    std::uint8_t TimeOfEntry[8] = {};  // u32 ms of day, u32 days since 1984 (memory order)
    std::int16_t ResvTms = 0;
    std::uint8_t reservedByConfig = 0;
    std::string Owner;
    std::uint8_t MaxOutReports = 255;
    float Memory = 0;
};

struct RptCtrl;

struct RptClient {
    int owner = -1;                   // owning association (kit connection id), -1 none
    RptCtrl* rpt = nullptr;
    RcbAttrs attrs;
    // Per member: reason, and the changed / segment masks (one bit each).
    std::vector<std::uint8_t> reasons;
    std::vector<std::uint8_t> changedMask;
    std::vector<std::uint8_t> segMask;
};

// One data-set member as resolved in the VMD.
struct RptMember {
    SVariable* var = nullptr;
    std::size_t element = 0;          // first runtime element of the member in the variable's type
    std::size_t elementEnd = 0;       // one past its last element
    std::size_t offset = 0;           // its data in the variable's data
    std::size_t size = 0;
    std::string reference;            // data reference as reported
    std::vector<std::uint8_t> lastData;
    std::vector<std::uint8_t> elemMask;
};

// Buffer control of a buffered block.
struct BufCtrl {
    std::uint8_t BufOvfl = 0;
    std::uint8_t bufferWhileDisabled = 0;
    std::uint8_t lastSentEntryID[8] = {};
    std::uint8_t lastSentTimeOfEntry[8] = {};
    std::uint8_t resend = 0;
    MmsKit::CBufList ring;
    std::size_t nextToSend = 0;       // 1-based ring position, 0 none
    std::uint8_t lastBuiltEntryID[8] = {};   // EntryID of the newest entry built
    // Changes were lost before they reached the block since its newest
    // entry: the next entry built is the first after the gap.
    std::uint8_t lossBefore = 0;
    // EntryIDs (big-endian) of the ring's entries that are the first after
    // such a gap: each is sent with BufOvfl true, also when sent again.
    std::unordered_set<std::uint64_t> afterLoss;
    std::uint8_t* region = nullptr;
    std::size_t regionSize = 0;
};

class IRptTimer {
public:
    virtual ~IRptTimer() = default;
    virtual void Start(std::uint32_t ms) = 0;   // one shot
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

struct RptCtrl {
    std::string name;                 // "LD/LLN0$BR$brcb01"
    std::string aliasName;            // extension variable, empty when none
    int diagId = 0;
    std::uint8_t linked = 0;
    std::uint8_t flag = 0;
    RptClient client;
    SVariable* baseVar = nullptr;
    std::size_t blockElement = 0, blockElementEnd = 0;
    std::size_t extElement = 0, extElementEnd = 0;   // edition 1 EX component, 0 none
    std::uint8_t rcb_type = RCB_TYPE_IEC_URCB;
    SNamedVariableList* dsNvl = nullptr;
    std::size_t maxNumRptVars = 0;
    std::uint32_t rtypIds[14] = {};
    std::uint32_t inclusionType = 0;
    bool hasInclusionType = false;
    std::vector<RptMember> members;
    std::uint16_t pending = 0;
    std::uint32_t bufTmStart = 0;
    volatile std::uint8_t bufTmExpired = 0;
    volatile std::uint8_t integrityExpired = 0;
    volatile std::uint8_t resvExpired = 0;     // set by the reservation timer
    IRptTimer* timers[4] = {};        // BufTm, integrity, history, reservation
    BufCtrl buf;
    bool initialised = false;

    bool Buffered() const { return rcb_type == RCB_TYPE_IEC_BRCB; }
    RcbAttrs& A() { return client.attrs; }
    IRptTimer* Timer(int kind) const;
};

using RptTimerCallback = void (*)(int kind, RptCtrl* rpt);

// What the engine uses of its surroundings. Set once before the first block
// is created (mvl61850_rpt_setup).
struct SRptEnv {
    MmsKit::Server::CMmsServer* server = nullptr;
    MmsKit::CVmd* vmd = nullptr;
    MmsKit::CTypeRegistry* types = nullptr;
    int edition = 2;
    // Creates a timer that calls cb(kind, rpt) on expiry; null on failure.
    std::function<IRptTimer*(int kind, RptTimerCallback cb, RptCtrl* rpt)> createTimer;
    // Writes one message (the block's address) to "rpt_pipe_to_main": the
    // number of bytes written, or -1 (the pipe does not block: -1 when full).
    std::function<int(const void* msg, std::size_t len)> pipeWrite;
    // CallError(id, 0, 100, text); the debug trace; the MMS trace (level 1).
    std::function<void(int id, const char* text)> callError;
    std::function<void(const char* line)> debugTrace;
    std::function<void(const char* line)> mmsTrace;
    // Whether the MMS trace of a level is on now (asked at every trace).
    std::function<bool(unsigned level)> mmsTraceEnabled;
    // The data mapping's links of a block's data set: 0 success.
    std::function<int(RptCtrl*)> linkDataSet;
    std::function<void(RptCtrl*)> unlinkDataSet;
    // The IEC 61850 diagnosis: registers a block (its id), and tells it of
    // a written attribute (1 RptID, 2 RptEna, 3 DatSet, 4 OptFlds, 5 BufTm,
    // 6 TrgOps, 7 IntgPd); the block holds the current values.
    std::function<int(const RptCtrl*)> diagRegister;
    std::function<void(int diagId, int code, const RptCtrl*)> diagUpdate;
    // Milliseconds tick; UTC now (seconds, milliseconds).
    std::function<std::uint32_t()> tickMs;
    std::function<void(std::int64_t& seconds, std::uint32_t& ms)> utcNow;
    // The buffered-report memory region (kBrcbMemorySize bytes), null when
    // it could not be allocated at start.
    std::uint8_t* brcbMemory = nullptr;
};

SRptEnv& RptEnv();
// Installs the environment and the association-lost hook; the attribute
// leaves are put into the server's leaf tables by mvlu_rpt_install_leaves.
void mvl61850_rpt_setup(const SRptEnv& env);

// ---- blocks (mvl61850_rpt.cpp)
RptCtrl* mvl61850_rcb_create(const char* name, const char* aliasName, SVariable* baseVar, std::uint8_t kind,
                             std::uint8_t flag, const char* rptId, SNamedVariableList* dataSet,
                             const std::uint8_t optFlds[2], std::uint32_t bufTm, std::uint8_t trgOps,
                             std::uint32_t intgPd, std::uint32_t confRev, const char* reservingClient,
                             float memoryShare);
int mvl61850_rcb_init(RptCtrl* rpt);
RptCtrl* mvl61850_rpt_find_by_name(const char* name);
void mvl61850_rpt_service(RptCtrl* rpt);
void mvl61850_rpt_destroy_all();
const std::vector<RptCtrl*>& mvl61850_rpt_list();
void mvl61850_rpt_assoc_lost(int conn);
// Stops a timer of the block when it runs; the integrity timer with its
// log line and flag.
void RptStopTimer(RptCtrl* rpt, int kind);
void RptStopIntegrity(RptCtrl* rpt);
// The association's address and port as "a.b.c.d:port" (empty when none).
void RptOwnerText(int conn, std::string& out);

int mvl61850_dataset_bind(RptCtrl* rpt, SNamedVariableList* nvl);
void mvl61850_dataset_free(RptCtrl* rpt);
void mvl61850_clear_pending(RptCtrl* rpt);
// Buffered entries (mvl61850_rpt.cpp).
int mvl61850_brcb_queue(RptClient* client);
void MvlClient(RptCtrl* rpt, RptClient* client);
void mvl61850_brcb_purge(RptCtrl* rpt);
int mvl61850_brcb_seek(RptClient* client, const std::uint8_t entryId[8]);
// Changes of the data were lost before they reached the blocks: every
// buffered block that is buffering puts its pending changes (they came
// before the loss) into an entry of their own, and its next entry carries
// BufOvfl true.
void mvl61850_brcb_changes_lost();
void mvl61850_brcb_enable(RptCtrl* rpt);

// ---- unbuffered report building (mvl61850.cpp)
int mvl61850_urcb_send(RptClient* client, bool full);
// Encodes one report variable set; shared by unbuffered and buffered
// sending. `data[m]` points at member m's value bytes.
struct SRptSegment {
    std::uint16_t sqNum = 0;
    bool sqNum16 = false;
    const std::uint8_t* timeOfEntry = nullptr;
    const std::uint8_t* entryId = nullptr;      // buffered only
    bool bufOvfl = false;
    bool segmented = false;
    std::uint16_t subSeqNum = 0;
    bool moreFollows = false;
    std::size_t start = 0, end = 0;
    std::vector<const std::uint8_t*> data;      // per member; null: not included
    const std::uint8_t* reasons = nullptr;      // per member
};
int mvl61850_send_segment(RptCtrl* rpt, int conn, const SRptSegment& seg);
// Fits members [start, ...) into the association's PDU: the end, == start
// when nothing fits.
std::size_t mvl61850_fit(RptCtrl* rpt, int conn, std::size_t start, const std::vector<std::size_t>& lengths);

// ---- change processing and attribute access (mvlu_rpt.cpp)
int mvlu_rpt_va_change(RptCtrl* rpt, SVariable* var, std::size_t element, std::uint8_t reason,
                       const std::uint8_t* newData);
int MvluReady(RptClient* client, bool changesOnly);
void mvlu_client_service(RptCtrl* rpt, RptClient* client);
void mvlu_gi_start(RptCtrl* rpt);
// Fills the report control block entries (read 5..26, write 1..14) of the
// server's leaf tables, keeping the entries of the other leaf functions.
void mvlu_rpt_install_leaves(MmsKit::Server::CMmsServer& server, std::vector<MmsKit::Server::LeafFunction> read,
                             std::vector<MmsKit::Server::LeafFunction> write);
RptCtrl* mvlu_find_rpt_ctrl(SVariable* var, std::size_t element);

// ---- timers, pipe and report entries (RptGlue.cpp)
void TimCallBk(int kind, RptCtrl* rpt);
int Pipe2Main(RptCtrl* rpt);
// The object reference of a control object for the control model: the
// scope prefix ("/", "<domain>/" or "@/") and the name, when both stay
// below 130 characters: 0; otherwise an empty text and 1.
int mvl61850_ctl_objref_build(const MmsKit::SObjectName& object, const char* name, std::string& out);

// Messages: CallError with "MMS: " and the "ERROR (MMS_REPORTS) - " line.
void RptError(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));
void RptLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RptTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A bit string as "0"/"1" characters, the first bit first (OptFlds and
// TrgOps in the diagnosis).
std::string RptBitsText(const std::uint8_t* bits, std::size_t count);

// Current UTC as TimeOfEntry and the EntryID day count.
void RptTimeOfEntry(std::uint8_t out[8]);
std::uint32_t RptDays(const std::uint8_t timeOfEntry[8]);
std::uint32_t RptMsOfDay(const std::uint8_t timeOfEntry[8]);

}  // namespace MmsReports

namespace MMS {
// One data-set membership of a mapped value.
class CMmsReportEntry {
public:
    CMmsReportEntry(MmsReports::RptCtrl* rpt, std::uint16_t memberIndex, std::uint16_t elementOffset)
        : m_rpt(rpt), m_memberIndex(memberIndex), m_elementOffset(elementOffset)
    {
    }
    // trgOps: the internal report entry's trigger byte (0x02 dchg, 0x04 qchg,
    // 0x08 dupd, 0x10 integrity, 0x20 GI); element: the changed runtime
    // element in the member's variable. An element outside this entry's
    // member is not its change. True when the engine took the change.
    bool ValueChange(std::uint8_t trgOps, std::size_t element);
    void Flush();
    MmsReports::RptCtrl* Rpt() const { return m_rpt; }
    std::uint16_t MemberIndex() const { return m_memberIndex; }
    std::uint16_t ElementOffset() const { return m_elementOffset; }

private:
    MmsReports::RptCtrl* m_rpt;
    std::uint16_t m_memberIndex;
    std::uint16_t m_elementOffset;
};
}  // namespace MMS
