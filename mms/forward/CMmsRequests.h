// The request bridge between the kit's leaf calls and the ACSI service layer.
// Values that live only on the main board (setting groups and their control
// block, GOOSE enable, controls) are read and written through it: every leaf
// of one MMS variable is collected into one request item (an ACSI call
// record), which is submitted to the service dispatcher once its leaves are
// there and completes the kit's leaves when the main board answers, when the
// answer does not come in time, or when the leaves do not all arrive.
//
// Item states: 0 collecting (1000 ms for the next leaf), 1 submitted (5000
// ms; 3700000 ms for an Operate with synchrocheck), 2 answered, 3 collection
// expired, 4 answer timed out. States 2 to 4 are completed on "tIEC8"
// through the request pipe (kind 1). A call the dispatcher refuses is
// completed at once with the refusal's service error.
//
// Tasks: leaf intake, submission and completion on "tIEC8"; the response
// sink and the command-termination sink on "tCliRead"; the deadline check on
// the timer task "tCTmrCtrl". The sinks and the deadline check only change
// an item's state and post it; the list lock keeps them away from an item
// that "tIEC8" deletes.
#pragma once

#include "CAcsiData.h"
#include "CControl.h"
#include "CMmsServer.h"
#include "CRegister4CmdTerm.h"
#include "Iec8ParDbImage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace MMS {

class CMmsTimer;

// What the bridge takes from the server around it.
struct SRequestHost {
    MmsKit::Server::CMmsServer* server = nullptr;   // reports to the associations
    const SIec8ParDbImage* image = nullptr;         // the paths of the mapping records
    std::uint32_t edition = 2;                      // IEC 61850 edition of the model
    // The ACSI session of an association (0 none), and back (-1 none).
    std::function<std::uint32_t(int conn)> sessionOf;
    std::function<int(std::uint32_t session)> findBySession;
    // Posts {kind, object} to "request_pipe_to_main"; false when the pipe is full.
    std::function<bool(std::int32_t kind, void* object)> post;
    // The setting-group control block at this object path changed (ActSG,
    // EditSG or LActTm read back different values).
    std::function<void(const std::vector<std::uint8_t>& sgcbPath)> settingGroupChanged;
    // The main board confirmed a GoEna write: switch the GOOSE publisher of
    // that control block reference ("LD/LLN0$GO$name").
    std::function<void(const std::string& gocbRef, bool enabled)> gooseEnable;
    // Submission interface; null: the dispatcher registered at the ComBase
    // (else the one installed in the service layer).
    IEC61850::IServiceAccess* access = nullptr;
    // Milliseconds of a monotonic clock; empty: the system tick.
    std::function<std::uint64_t()> nowMs;
};

// ACSI service codes the bridge uses.
namespace AcsiCode {
inline constexpr std::int32_t kGetDataValues = 7, kSetDataValues = 8, kSelectActiveSg = 16, kSelectEditSg = 17,
                              kSetSgValues = 18, kConfirmEditSgValues = 19, kGetSgValues = 20,
                              kGetSgcbValues = 21, kGetGocbValues = 36, kSetGocbValues = 37, kSelect = 44,
                              kSelectWithValue = 45, kCancel = 46, kOperate = 47, kTimeActivatedOperate = 49,
                              kCancelEditSg = 56;
}

// Named slots of an item (1-based as the services number them).
namespace ReqSlot {
inline constexpr int kCtlVal = 1, kOrCat = 2, kOrIdent = 3, kCtlNum = 4, kOperTm = 5, kT = 6, kTest = 7,
                     kCheck = 8, kSbo = 9;
// The integer leaf "i" of an analogue control value (its "f" takes kCtlVal).
inline constexpr int kCtlValInt = 10;
inline constexpr int kNumOfSG = 1, kActSG = 2, kEditSG = 3, kCnfEdit = 4, kLActTm = 5, kResvTms = 6;
inline constexpr int kGoEna = 1;
}

class CMmsReqItem : public IEC61850::CAcsiData {
public:
    static constexpr int kSlots = 50;
    enum EState : std::int32_t { eCollecting = 0, eSubmitted = 1, eAnswered = 2, eCollectExpired = 3, eTimedOut = 4 };

    CMmsReqItem(std::int32_t serviceCode, IEC61850::IServiceResp* sink);
    ~CMmsReqItem() override;

    struct SSlot {
        bool used = false;
        MmsKit::Server::CLeafCall* leaf = nullptr;
    };
    SSlot m_slots[kSlots + 1];                 // index 0 unused
    std::uint8_t m_expected = 0;
    std::uint8_t m_collected = 0;
    std::vector<std::uint8_t> m_keyPath;       // base path of the leaves (packed)
    std::string m_reference;                   // "domain/item", cut for controls
    std::int32_t m_timeoutMs = 5000;
    std::int32_t m_state = eCollecting;
    std::int32_t m_fc = 0;                     // string id of the FC served
    std::uint8_t m_synchroCheck = 0;
    int m_connection = -1;
    std::uint64_t m_deadlineMs = 0;            // of the current state's timer
    bool m_posted = false;                     // states 2 to 4: on the request pipe
};

class CMmsRequests : public IEC61850::IServiceResp, public IEC61850::ICmdTermHandler {
public:
    static constexpr std::int32_t kCollectMs = 1000;
    static constexpr std::int32_t kAnswerMs = 5000;
    static constexpr std::int32_t kSynchroCheckMs = 3700000;
    static constexpr std::int32_t kTimerPeriodMs = 100;

    // The bridge the leaf functions use (null: every forwarded leaf fails
    // with hardware-fault).
    static CMmsRequests* GetInstance();
    static void SetInstance(CMmsRequests* requests);

    explicit CMmsRequests(SRequestHost host);
    ~CMmsRequests() override;
    CMmsRequests(const CMmsRequests&) = delete;
    CMmsRequests& operator=(const CMmsRequests&) = delete;

    // Leaf functions' entries ("tIEC8").
    void DirectRead(MmsKit::Server::CLeafCall& call);
    void ForwardWrite(MmsKit::Server::CLeafCall& call);
    // Request pipe, kind 1 (an item) and kind 2 (a command termination).
    void CompleteItem(void* item);
    void CompleteCommandTermination(void* record);

    // Service sink and command-termination sink ("tCliRead").
    int IndRespHandler(IEC61850::CAcsiBaseData* record) override;
    void ProcessCmdTerm(IEC61850::CCtlModelResp* cmdTerm) override;
    // The deadline check; the timer task runs it every kTimerPeriodMs.
    void CheckDeadlines();

    std::size_t Count();
    const SRequestHost& Host() const { return m_host; }

    // Classification of a leaf (exposed for tests): the ACSI service, 0 for
    // a read that needs no call (completed at once) or a write that is
    // refused; -1 when the leaf has no mapping record, -2 no sub-path.
    int ClassifyRead(const MmsKit::Server::CLeafCall& call) const;
    int ClassifyWrite(const MmsKit::Server::CLeafCall& call) const;

private:
    struct SLeafRef;
    struct SCmdTermRecord;
    bool Resolve(const MmsKit::Server::CLeafCall& call, SLeafRef& out) const;
    // The leaf lies in the FC component SE (the setting-group edit buffer).
    bool InEditBuffer(const MmsKit::Server::CLeafCall& call) const;
    bool HasName(const SLeafRef& ref, const char* name) const;
    // Finds or creates the leaf's item and hands the leaf to it.
    void Take(MmsKit::Server::CLeafCall& call, std::int32_t service);
    CMmsReqItem* FindOrCreate(const MmsKit::Server::CLeafCall& call, const SLeafRef& ref, std::int32_t service);
    // The leaves of the accessed variable that the leaf's item collects.
    std::size_t LeavesOfItem(const MmsKit::Server::CLeafCall& call, const SLeafRef& ref, std::int32_t service) const;
    int IntakeRead(CMmsReqItem& item, MmsKit::Server::CLeafCall& call, const SLeafRef& ref);
    int IntakeWrite(CMmsReqItem& item, MmsKit::Server::CLeafCall& call, const SLeafRef& ref);
    int IntakeControl(CMmsReqItem& item, MmsKit::Server::CLeafCall& call, const SLeafRef& ref);
    bool IsComplete(const CMmsReqItem& item) const;
    // Submits a complete item; a refusal completes it at once (the item may
    // be gone when this returns).
    void Submit(CMmsReqItem& item);
    void Finish(CMmsReqItem& item);          // completion in "tIEC8", then delete
    void TimeOut(CMmsReqItem& item);
    void Respond(CMmsReqItem& item);          // the answer's values into the leaves
    void RespondControl(CMmsReqItem& item, std::int32_t code);
    void Remove(CMmsReqItem* item);
    void DeleteItem(CMmsReqItem* item);
    bool Listed(const void* item);
    std::uint64_t Now() const;
    std::int32_t Sid(const char* text) const;

    SRequestHost m_host;
    std::mutex m_lock;                        // the list and every item's state
    std::vector<CMmsReqItem*> m_items;
    // A read of an object of more leaves than an item holds is collected in
    // several items: the leaves of the object still to come in that read
    // after the item being filled.
    struct SLeavesToCome {
        const void* access = nullptr;         // the kit's pending read
        std::vector<std::uint8_t> base;
        std::int32_t service = 0;
        std::int32_t session = 0;
        std::int32_t fc = 0;
        std::size_t leaves = 0;
    };
    std::vector<SLeavesToCome> m_leavesToCome;
    CMmsTimer* m_timer = nullptr;
    std::uint32_t m_cmdTermId = 0;
    // Session of the association that last operated a control object,
    // by the name id of its "$Oper" reference (the termination echoes it).
    std::map<std::uint32_t, std::uint32_t> m_terminationSessions;
};

} // namespace MMS
