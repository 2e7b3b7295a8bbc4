// Completion of request items: the answer's sink and the deadline check mark
// and post an item; "tIEC8" then completes its leaves with the answer, or
// fails them when the answer or the leaves did not come in time. Command
// terminations take the same road as their own records.
#include "CMmsRequests.h"

#include "CControlBlocks.h"
#include "CDTT_Access.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "MemMgmt.h"
#include "MmsCauseMapping.h"
#include "MmsControlReports.h"
#include "MmsLeafValues.h"
#include "MmsValueConvert.h"
#include "RequestPaths.h"
#include "Stdio.h"

#include <cstdio>
#include <cstring>

namespace MMS {

using MmsKit::Server::CLeafCall;
using Orvanta::Korvelan::Scl::CStringIdConverter;
using namespace FirmwareBase;

// A command termination on its way to "tIEC8".
struct CMmsRequests::SCmdTermRecord {
    std::uint32_t userInfo = 0;   // name id of the "$Oper" reference
    std::string reference;        // "domain/item$Oper"
    SLastApplError lastApplError; // control object, Error, origin, ctlNum, AddCause
};

namespace {

// A forwarded write reaches the variable memory once the main board has
// taken it: a refused write leaves what clients read unchanged.
void CopyWritten(CLeafCall& leaf)
{
    if (leaf.data != nullptr && leaf.written != nullptr && leaf.rt != nullptr && leaf.rt->dataSize > 0)
        std::memcpy(leaf.data, leaf.written, static_cast<std::size_t>(leaf.rt->dataSize));
}

void Complete(CLeafCall* leaf, int code)
{
    if (leaf == nullptr) return;
    leaf->errorCode = code;
    leaf->server->LeafDone(*leaf, code == 0);
}

bool IsControlService(std::int32_t s)
{
    return s == AcsiCode::kSelectWithValue || s == AcsiCode::kCancel || s == AcsiCode::kOperate ||
           s == AcsiCode::kTimeActivatedOperate;
}

// Writes one returned value at a leaf; false when it does not fit.
bool WriteValue(IDTT_Container& value, CLeafCall& leaf, std::uint32_t edition)
{
    CDTT_Access cursor;
    if (cursor.Init(value) != 0 || leaf.rt == nullptr || leaf.data == nullptr) return false;
    std::uint8_t reason = 0;
    SConvertContext context;
    context.edition = edition;
    MmsConvertValue(cursor, leaf.data, *leaf.rt, 0, reason, context);
    return true;
}

std::vector<std::uint8_t> Packed(const Orvanta::Korvelan::Scl::tBinDataVarLength& p)
{
    return p.GetData() ? std::vector<std::uint8_t>(p.GetData(), p.GetData() + p.GetLength())
                       : std::vector<std::uint8_t>();
}

} // namespace

// ------------------------------------------------------------ other tasks

int CMmsRequests::IndRespHandler(IEC61850::CAcsiBaseData* record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!Listed(record)) return 0;
    // A hand-back of an item deleted at its time-out may reach a new item
    // made at the same address: that one's answer is still to come.
    if (!record->IsAnswered()) return 0;
    auto* item = static_cast<CMmsReqItem*>(record);
    if (item->m_state != CMmsReqItem::eCollecting && item->m_state != CMmsReqItem::eSubmitted) return 0;
    item->m_state = CMmsReqItem::eAnswered;
    item->m_posted = m_host.post && m_host.post(1, item);
    // A full pipe is retried by the deadline check.
    if (!item->m_posted) CallError(4167, 0, 100, "CMmsReq: Pipe2Main write() failed %x", 0u);
    return 0;
}

void CMmsRequests::CheckDeadlines()
{
    const std::uint64_t now = Now();
    std::lock_guard<std::mutex> guard(m_lock);
    for (CMmsReqItem* item : m_items) {
        if ((item->m_state == CMmsReqItem::eCollecting || item->m_state == CMmsReqItem::eSubmitted) &&
            now >= item->m_deadlineMs) {
            item->m_state =
                item->m_state == CMmsReqItem::eCollecting ? CMmsReqItem::eCollectExpired : CMmsReqItem::eTimedOut;
            item->m_posted = false;
        }
        if (item->m_state >= CMmsReqItem::eAnswered && !item->m_posted)
            item->m_posted = m_host.post && m_host.post(1, item);
    }
}

void CMmsRequests::ProcessCmdTerm(IEC61850::CCtlModelResp* term)
{
    if (term == nullptr) return;
    auto* record = new (MemConsumer::COM_IEC8, MemPool::FixedBlock_C) SCmdTermRecord();
    if (record == nullptr) return;
    const std::uint32_t userInfo = term->GetUserInfo();
    record->userInfo = userInfo;
    const char* text = CStringIdConverter::GetInstance()->GetBufferFromStringId(static_cast<std::int32_t>(userInfo));
    record->reference = text != nullptr ? text : "";
    SLastApplError& e = record->lastApplError;
    e.controlObject = record->reference;
    e.addCause = MmsMapAddCauseForEdition(term->GetAddCause(), term->GetServiceError(), m_host.edition);
    e.error = MmsMapLastApplError(MmsMapRespError(term->GetServiceError(), term->IsNegative() ? 1 : 0), e.addCause);
    const IEC61850::SOrigin& origin = term->GetOrigin();
    e.orCat = static_cast<std::uint8_t>(origin.m_OrCat);
    e.orIdent.assign(origin.m_OrIdent, origin.m_OrIdent + ::strnlen(reinterpret_cast<const char*>(origin.m_OrIdent), 64));
    e.ctlNum = term->GetCtlNum();
    if (!(m_host.post && m_host.post(2, record))) {
        CallError(5443, 0, 100, "CMmsReq: Pipe2Main write() failed %x", 0u);
        delete record;
    }
}

// ------------------------------------------------------------ "tIEC8"

void CMmsRequests::CompleteItem(void* object)
{
    CMmsReqItem* item = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!Listed(object)) return;
        item = static_cast<CMmsReqItem*>(object);
        // A message that an earlier completion overtook.
        if (item->m_state < CMmsReqItem::eAnswered) return;
    }
    Finish(*item);
}

void CMmsRequests::Finish(CMmsReqItem& item)
{
    const std::int32_t service = item.GetServiceCode();
    switch (item.m_state) {
    case CMmsReqItem::eAnswered: Respond(item); break;
    case CMmsReqItem::eCollectExpired: {
        // What arrived is sent; reads short of leaves and controls fail.
        const bool readComplete = (service == AcsiCode::kGetDataValues || service == AcsiCode::kGetSgValues) &&
                                  item.m_collected == item.m_expected;
        const bool sendable = service == AcsiCode::kSetDataValues || service == AcsiCode::kSelectActiveSg ||
                              service == AcsiCode::kSelectEditSg || service == AcsiCode::kSetSgValues ||
                              service == AcsiCode::kConfirmEditSgValues || service == AcsiCode::kSetGocbValues ||
                              service == AcsiCode::kSelect || service == AcsiCode::kCancelEditSg;
        if (readComplete || sendable) {
            Submit(item);
            return;
        }
        TimeOut(item);
        break;
    }
    default: TimeOut(item); break;
    }
    DeleteItem(&item);
}

void CMmsRequests::TimeOut(CMmsReqItem& item)
{
    for (int s = 1; s <= CMmsReqItem::kSlots; ++s) {
        CMmsReqItem::SSlot& slot = item.m_slots[s];
        if (!slot.used) continue;
        CLeafCall* leaf = slot.leaf;
        slot = {};
        if (item.GetServiceCode() == AcsiCode::kSelect && s == ReqSlot::kSbo) {
            StoreLeafText(*leaf->rt, leaf->data, "");
            Complete(leaf, 0);
            continue;
        }
        leaf->server->LeafDone(*leaf, false);
    }
    TracePrintf("Request timed out!");
}

void CMmsRequests::Respond(CMmsReqItem& item)
{
    IEC61850::CRespBuffer* response = item.GetResponseObject();
    const std::int32_t code =
        response != nullptr ? MmsMapRespError(response->GetServiceError(), response->IsNegative() ? 1 : 0) : 1;
    const bool ok = code == 0;
    const std::int32_t service = item.GetServiceCode();
    auto each = [&](auto&& f) {
        for (int s = 1; s <= CMmsReqItem::kSlots; ++s) {
            if (!item.m_slots[s].used) continue;
            CLeafCall* leaf = item.m_slots[s].leaf;
            item.m_slots[s] = {};
            f(s, *leaf);
        }
    };
    switch (service) {
    case AcsiCode::kGetDataValues:
    case AcsiCode::kGetSgValues: {
        auto* values = ok ? &static_cast<IEC61850::CGetDataValResp*>(response)->GetValues() : nullptr;
        each([&](int, CLeafCall& leaf) {
            if (!ok) return Complete(&leaf, code);
            // The value of the leaf's own path; without one, the only value.
            const auto* ref = leaf.rt ? static_cast<const SParDbRtRef*>(leaf.rt->rtRef) : nullptr;
            IDTT_Container* match = nullptr;
            if (ref != nullptr && m_host.image != nullptr && ref->basePath < m_host.image->paths.size()) {
                const auto& base = m_host.image->paths[ref->basePath];
                std::vector<std::uint8_t> sub = ref->relativePath < m_host.image->paths.size()
                                                    ? m_host.image->paths[ref->relativePath]
                                                    : std::vector<std::uint8_t>();
                if (leaf.variable != nullptr)
                    sub = IndexedSubPath(sub, LeafArrayIndices(*leaf.variable, leaf.element, leaf.data), [](const std::string& t) {
                        return CStringIdConverter::GetInstance()->GetSclStringId(t.c_str());
                    });
                const std::vector<std::uint8_t> full = Packed(RequestPathOf(base, sub));
                for (std::uint32_t i = 0; values && i < values->GetCount() && !match; ++i) {
                    Orvanta::Korvelan::Scl::tBinDataVarLength p;
                    if (values->Get(i) && values->Get(i)->GetPath(p) == 0 && Packed(p) == full) match = values->Get(i);
                }
            }
            // A value without the leaf's path fits only a leaf of its type.
            std::uint32_t type = 0;
            if (match == nullptr && values && values->GetCount() == 1 && values->Get(0) && ref != nullptr &&
                leaf.rt != nullptr && values->Get(0)->GetType(type) == 0 && type == LeafDttType(*leaf.rt, ref->kind))
                match = values->Get(0);
            // A leaf the answer holds no value for keeps what the variable
            // memory has (a component the relay's object does not have).
            if (match != nullptr && !WriteValue(*match, leaf, m_host.edition)) return Complete(&leaf, 11);
            Complete(&leaf, 0);
        });
        break;
    }
    case AcsiCode::kSetDataValues:
    case AcsiCode::kSetSgValues:
    case AcsiCode::kSelectActiveSg:
    case AcsiCode::kSelectEditSg:
    case AcsiCode::kConfirmEditSgValues:
    case AcsiCode::kCancelEditSg: {
        // The edit buffer (SE) is the main board's: it is read back, never
        // copied.
        each([&](int, CLeafCall& leaf) {
            if (ok && !InEditBuffer(leaf)) CopyWritten(leaf);
            Complete(&leaf, code);
        });
        break;
    }
    case AcsiCode::kGetSgcbValues: {
        auto* sg = static_cast<IEC61850::CGetSGCBValuesResp*>(response);
        bool changed = false;
        each([&](int s, CLeafCall& leaf) {
            if (leaf.data == nullptr) return Complete(&leaf, 9);
            if (ok && sg != nullptr) {
                const MmsKit::SRuntimeElement& e = *leaf.rt;
                if (s == ReqSlot::kNumOfSG) StoreLeafInteger(e, leaf.data, sg->GetNumOfSG());
                if (s == ReqSlot::kActSG || s == ReqSlot::kEditSG) {
                    const std::int64_t was = LeafInteger(e, leaf.data);
                    const std::int64_t is = s == ReqSlot::kActSG ? sg->GetActSG() : sg->GetEditSG();
                    if (was != is) {
                        Platform::printf(s == ReqSlot::kActSG ? "actSG changed was %d is %d\n" : "editSG changed was %d is %d\n",
                                    static_cast<int>(was), static_cast<int>(is));
                        changed = true;
                    }
                    StoreLeafInteger(e, leaf.data, is);
                }
                if (s == ReqSlot::kCnfEdit) StoreLeafInteger(e, leaf.data, 0);
                if (s == ReqSlot::kLActTm) {
                    const CUtcTimeStamp& t = sg->GetLActTm();
                    const std::uint32_t quality =
                        m_host.edition == 1 ? static_cast<std::uint32_t>((t.GetQuality() & 0xE0u) | 10u) : t.GetQuality();
                    if (LeafUtcStamp(e, leaf.data) != ((std::uint64_t{t.GetSeconds()} << 32) |
                                                       (t.GetFraction() << 8) | (quality & 0xFFu)))
                        changed = true;
                    StoreLeafUtc(e, leaf.data, t.GetSeconds(), t.GetFraction(), quality);
                }
            }
            Complete(&leaf, code);
        });
        if (changed && m_host.settingGroupChanged) m_host.settingGroupChanged(item.m_keyPath);
        break;
    }
    case AcsiCode::kGetGocbValues: {
        auto* go = static_cast<IEC61850::CGetGoCBValuesResp*>(response);
        each([&](int, CLeafCall& leaf) {
            if (leaf.rt && leaf.data) StoreLeafInteger(*leaf.rt, leaf.data, go == nullptr || go->GetGoEna() ? 1 : 0);
            Complete(&leaf, code);
        });
        break;
    }
    case AcsiCode::kSetGocbValues: {
        // Confirmed by the main board: the block's publisher follows GoEna.
        const auto* request = static_cast<IEC61850::CSetGoCBValuesReq*>(item.GetRequest());
        const std::size_t go = item.m_reference.find("$GO$");
        if (ok && request != nullptr && go != std::string::npos && m_host.gooseEnable)
            m_host.gooseEnable(item.m_reference.substr(0, item.m_reference.find('$', go + 4)), request->GetGoEna());
        each([&](int, CLeafCall& leaf) { Complete(&leaf, code); });
        break;
    }
    case AcsiCode::kSelect:
        each([&](int, CLeafCall& leaf) {
            StoreLeafText(*leaf.rt, leaf.data, ok ? item.m_reference + "$SBO" : std::string());
            Complete(&leaf, 0);
        });
        break;
    default:
        if (IsControlService(service)) {
            RespondControl(item, code);
            break;
        }
        CallError(2987, 0, 100, "CMmsReq::IndRespHandler Error unknown Service Respond %d", service);
        break;
    }
}

void CMmsRequests::RespondControl(CMmsReqItem& item, std::int32_t code)
{
    auto* response = static_cast<IEC61850::CCtlModelResp*>(item.GetResponseObject());
    auto* request = static_cast<IEC61850::CCtlModelReq*>(item.GetRequest());
    const std::uint8_t addCause =
        response != nullptr ? MmsMapAddCauseForEdition(response->GetAddCause(), response->GetServiceError(), m_host.edition)
                            : 0;
    const std::int32_t service = item.GetServiceCode();
    const int conn = m_host.findBySession ? m_host.findBySession(static_cast<std::uint32_t>(item.GetSessionId())) : -1;
    if (service == AcsiCode::kOperate || service == AcsiCode::kTimeActivatedOperate) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_terminationSessions[request->GetUserInfo()] = static_cast<std::uint32_t>(item.GetSessionId());
    }
    if (conn >= 0 && addCause != 25 && m_host.server != nullptr) {
        SLastApplError e;
        const char* suffix = service == AcsiCode::kSelectWithValue ? "$SBOw" : service == AcsiCode::kCancel ? "$Cancel" : "$Oper";
        e.controlObject = item.m_reference + suffix;
        e.error = MmsMapLastApplError(static_cast<std::uint16_t>(code), addCause);
        e.orCat = static_cast<std::uint8_t>(request->GetOrigin().m_OrCat);
        const std::uint8_t* id = request->GetOrigin().m_OrIdent;
        e.orIdent.assign(id, id + ::strnlen(reinterpret_cast<const char*>(id), 64));
        e.ctlNum = request->GetCtlNum();
        e.addCause = addCause;
        MmsSendLastApplError(*m_host.server, conn, e);
    }
    // The leaves are completed even when the association is gone: the kit
    // frees its request with them. A control the main board took keeps its
    // written value in the variable memory: the command termination reports
    // it from there.
    for (int s = 1; s <= CMmsReqItem::kSlots; ++s) {
        if (!item.m_slots[s].used) continue;
        CLeafCall* leaf = item.m_slots[s].leaf;
        item.m_slots[s] = {};
        if (code == 0) CopyWritten(*leaf);
        Complete(leaf, code);
    }
}

void CMmsRequests::CompleteCommandTermination(void* object)
{
    auto* record = static_cast<SCmdTermRecord*>(object);
    if (record == nullptr) return;
    // The operate's answer went through the same pipe before its
    // termination, so its session is known here even when the termination
    // came right behind the answer (looked up on arrival, in the ComLink's
    // read task, it could be missing still).
    std::uint32_t session = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_terminationSessions.find(record->userInfo);
        if (it != m_terminationSessions.end()) session = it->second;
    }
    const int conn = m_host.findBySession && session != 0 ? m_host.findBySession(session) : -1;
    const std::size_t slash = record->reference.find('/');
    if (conn >= 0 && m_host.server != nullptr && slash != std::string::npos) {
        const std::string domain = record->reference.substr(0, slash);
        const std::string item = record->reference.substr(slash + 1);
        const bool positive = record->lastApplError.addCause == 25;
        MmsSendCommandTermination(*m_host.server, conn, domain, item, positive ? nullptr : &record->lastApplError);
    }
    delete record;
}

} // namespace MMS
