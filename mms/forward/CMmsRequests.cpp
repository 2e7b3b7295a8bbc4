// Leaf intake: classification, finding or creating the item, collecting the
// leaves into its slots and submitting it once complete.
#include "CMmsRequests.h"

#include "ComBase.h"

#include "CControlBlocks.h"
#include "CMmsTimer.h"
#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "CDTT_Access.h"
#include "CDTT_ValueContainer.h"
#include "DttRecords.h"
#include "MemMgmt.h"
#include "MmsLeafValues.h"
#include "RequestPaths.h"
#include "Tick.h"
#include "Stdio.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace MMS {

using MmsKit::Server::CLeafCall;
using Orvanta::Korvelan::Scl::CStringIdConverter;
using namespace FirmwareBase;
using Orvanta::Korvelan::Scl::tCompressedPath;

namespace {

std::atomic<CMmsRequests*> g_instance{nullptr};

void Fail(CLeafCall& call, int code)
{
    call.errorCode = code;
    call.server->LeafDone(call, false);
}

void Succeed(CLeafCall& call) { call.server->LeafDone(call, true); }

std::int32_t SclStringId(const std::string& text) { return CStringIdConverter::GetInstance()->GetSclStringId(text.c_str()); }

const char* NameOf(const CLeafCall& call) { return call.rt && call.rt->name ? call.rt->name : ""; }

bool IsControl(std::int32_t s)
{
    return s == AcsiCode::kSelectWithValue || s == AcsiCode::kCancel || s == AcsiCode::kOperate ||
           s == AcsiCode::kTimeActivatedOperate;
}

bool CollectsInOrder(std::int32_t s)
{
    return s == AcsiCode::kGetDataValues || s == AcsiCode::kSetDataValues || s == AcsiCode::kSetSgValues ||
           s == AcsiCode::kGetSgValues;
}

void CutAt(std::string& text, const char* marker)
{
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) text.resize(at);
}

// A typed value of the data type tree from a written leaf; null for a type
// that has no such value here.
IDTT_Container* WrittenValue(const CLeafCall& call, std::uint32_t type, const tCompressedPath& path)
{
    const MmsKit::SRuntimeElement& e = *call.rt;
    const std::uint8_t* w = call.written;
    if (type == DTT_NONE || GetDttContainerValueSize(type) == 0) return nullptr;
    IDTT_Container* c = CreateDttContainerByType(path, type);
    if (c == nullptr) return nullptr;
    CDTT_Access a;
    int r = a.Init(*c);
    const std::int64_t v = LeafInteger(e, w);
    switch (type) {
    case DTT_BOOLEAN: r = r != 0 ? r : a.SetBool(v != 0); break;
    case DTT_INT8: r = r != 0 ? r : a.SetInt8(static_cast<std::int8_t>(v)); break;
    case DTT_INT8U: r = r != 0 ? r : a.SetUInt8(static_cast<std::uint8_t>(v)); break;
    case DTT_INT16: r = r != 0 ? r : a.SetInt16(static_cast<std::int16_t>(v)); break;
    case DTT_INT16U: r = r != 0 ? r : a.SetUInt16(static_cast<std::uint16_t>(v)); break;
    case DTT_INT32: r = r != 0 ? r : a.SetInt32(static_cast<std::int32_t>(v)); break;
    case DTT_INT32U: r = r != 0 ? r : a.SetUInt32(static_cast<std::uint32_t>(v)); break;
    case DTT_INT64: r = r != 0 ? r : a.SetInt64(v); break;
    case DTT_FLOAT32: r = r != 0 ? r : a.SetFloat(LeafFloat(e, w)); break;
    // Enum from a signed byte.
    case DTT_ENUM: r = r != 0 ? r : a.SetInt32(static_cast<std::int8_t>(w[0])); break;
    case DTT_DBPOS: r = r != 0 ? r : a.SetDbpos(CDTT_DbposValue(static_cast<std::uint8_t>(LeafFirstBitsByte(e, w) >> 6)));
        break;
    case DTT_TCMD: r = r != 0 ? r : a.SetTcmd(CDTT_TcmdValue(static_cast<std::uint8_t>(LeafFirstBitsByte(e, w) >> 6)));
        break;
    case DTT_VISSTRING64: {
        const std::string text = LeafText(e, w).substr(0, 64);
        CDTT_VisString64Value s;
        s.Set(static_cast<std::uint32_t>(text.size()), text.data());
        r = r != 0 ? r : a.SetVisString64(s);
        break;
    }
    case DTT_TIMESTAMP: r = r != 0 ? r : a.SetTimeStamp(LeafUtcStamp(e, w)); break;
    case DTT_QUALITY: {
        // The 16-bit bit string with its two bytes swapped.
        std::uint8_t bits[2] = {0, 0};
        if (e.value < 0 && e.dataSize >= 4) std::memcpy(bits, w + 2, 2);
        r = r != 0 ? r : a.SetQuality(CDTT_Quality(static_cast<std::uint16_t>(bits[0] << 8 | bits[1])));
        break;
    }
    default: r = -1; break;
    }
    if (r != 0) {
        delete c;
        return nullptr;
    }
    return c;
}

} // namespace

struct CMmsRequests::SLeafRef {
    const SParDbRtRef* record = nullptr;
    std::vector<std::uint8_t> base;
    std::vector<std::uint8_t> sub;
    std::int32_t fc = 0;                // as the mapping record names it (sent on)
    std::string fcName;                 // the FC component the leaf lies in
    std::vector<std::string> subNames;  // component names below the data object
};

namespace {

// Names of the structures that enclose an element of a variable's type,
// outermost first, and the element's own name: the FC component, the data
// object (or control block) and the components below it. Read from the
// runtime type, so it does not depend on how string ids were numbered where
// the directory was built.
std::vector<std::string> ComponentChain(const MmsKit::SVariable& variable, std::size_t element)
{
    std::vector<std::string> stack;
    const MmsKit::RtSpan type = variable.type;
    for (std::size_t i = 0; i < element && i < type.size(); ++i) {
        const MmsKit::RtTag tag = type[i].tag;
        if (tag == MmsKit::RtTag::StructStart || tag == MmsKit::RtTag::ArrayStart)
            stack.push_back(type[i].name ? type[i].name : "");
        else if ((tag == MmsKit::RtTag::StructEnd || tag == MmsKit::RtTag::ArrayEnd) && !stack.empty())
            stack.pop_back();
    }
    if (element < type.size()) stack.push_back(type[element].name ? type[element].name : "");
    // The logical node's own structure has no name.
    if (!stack.empty() && stack.front().empty()) stack.erase(stack.begin());
    return stack;
}

} // namespace

// ------------------------------------------------------------ the instance

CMmsRequests* CMmsRequests::GetInstance() { return g_instance.load(); }
void CMmsRequests::SetInstance(CMmsRequests* requests) { g_instance.store(requests); }

CMmsReqItem::CMmsReqItem(std::int32_t serviceCode, IEC61850::IServiceResp* sink) : CAcsiData(serviceCode, sink) {}
CMmsReqItem::~CMmsReqItem() = default;

CMmsRequests::CMmsRequests(SRequestHost host) : m_host(std::move(host))
{
    // The dispatcher as the ComBase knows it (registered under id 3); a
    // process without the ComBase registration takes the one the service
    // layer installed.
    if (m_host.access == nullptr) m_host.access = ComBase::GetDispatcherObserver();
    if (m_host.access == nullptr) m_host.access = IEC61850::AcsiGetServiceAccess();
    m_timer = CMmsTimer::Create(
        0, [](std::uint32_t, void* self) { static_cast<CMmsRequests*>(self)->CheckDeadlines(); }, this);
    if (m_timer == nullptr) CallError(2047, 0, 100, "MmsCppApi: CMmsTimer could not be created");
    MmsCppApi_TimerStartCyclic(m_timer, kTimerPeriodMs);
}

CMmsRequests::~CMmsRequests()
{
    if (g_instance.load() == this) g_instance.store(nullptr);
    MmsCppApi_TimerDelete(m_timer);
    if (m_cmdTermId != 0) IEC61850::CRegister4CmdTerm::GetInstance().Unregister(m_cmdTermId);
    std::vector<CMmsReqItem*> items;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        items.swap(m_items);
    }
    for (CMmsReqItem* item : items) delete item;
}

std::uint64_t CMmsRequests::Now() const
{
    if (m_host.nowMs) return m_host.nowMs();
    return Platform::tick64Get() * 1000u / static_cast<std::uint64_t>(Platform::sysClkRateGet());
}

std::int32_t CMmsRequests::Sid(const char* text) const
{
    return CStringIdConverter::GetInstance()->GetSclStringId(text);
}

std::size_t CMmsRequests::Count()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_items.size();
}

bool CMmsRequests::Listed(const void* item)
{
    return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
}

void CMmsRequests::DeleteItem(CMmsReqItem* item)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    }
    delete item;
}

// ------------------------------------------------------------ classification

bool CMmsRequests::Resolve(const CLeafCall& call, SLeafRef& out) const
{
    out.record = call.rt != nullptr ? static_cast<const SParDbRtRef*>(call.rt->rtRef) : nullptr;
    const SIec8ParDbImage* image = m_host.image;
    if (out.record == nullptr || image == nullptr || out.record->basePath >= image->paths.size()) return false;
    out.base = image->paths[out.record->basePath];
    out.fc = static_cast<std::int32_t>(out.record->fc);
    if (out.record->relativePath < image->paths.size()) out.sub = image->paths[out.record->relativePath];
    // A leaf in an element of an array names the element, so that the main
    // board answers for that element.
    if (call.variable != nullptr && !out.sub.empty())
        out.sub = IndexedSubPath(out.sub, LeafArrayIndices(*call.variable, call.element, call.data), &SclStringId);
    if (call.variable != nullptr) {
        std::vector<std::string> chain = ComponentChain(*call.variable, call.element);
        if (!chain.empty()) out.fcName = chain.front();
        if (chain.size() > 2) out.subNames.assign(chain.begin() + 2, chain.end());
    }
    return true;
}

bool CMmsRequests::InEditBuffer(const CLeafCall& call) const
{
    SLeafRef ref;
    return Resolve(call, ref) && ref.fcName == "SE";
}

bool CMmsRequests::HasName(const SLeafRef& ref, const char* name) const
{
    return std::find(ref.subNames.begin(), ref.subNames.end(), name) != ref.subNames.end();
}

int CMmsRequests::ClassifyRead(const CLeafCall& call) const
{
    SLeafRef ref;
    if (!Resolve(call, ref)) return -1;
    if (ref.sub.empty()) return -2;
    if (ref.fcName == "SP") {
        for (const char* n : {"NumOfSG", "ActSG", "EditSG", "CnfEdit", "LActTm"})
            if (HasName(ref, n)) return AcsiCode::kGetSgcbValues;
        return AcsiCode::kGetSgValues;
    }
    if (ref.fcName == "GO") return AcsiCode::kGetGocbValues;
    if (ref.fcName == "SG" || ref.fcName == "SE") return AcsiCode::kGetSgValues;
    if (ref.fcName == "CO") {
        if (HasName(ref, "SBO") && call.item.find("$SBO") != std::string::npos &&
            call.item.find("$SBOw") == std::string::npos)
            return AcsiCode::kSelect;
        return 0;
    }
    return AcsiCode::kGetDataValues;
}

int CMmsRequests::ClassifyWrite(const CLeafCall& call) const
{
    SLeafRef ref;
    if (!Resolve(call, ref)) return -1;
    if (ref.sub.empty()) return -2;
    if (ref.fcName == "SP" || ref.fcName == "CO") {
        const struct {
            const char* name;
            std::int32_t service;
        } kinds[] = {{"Oper", AcsiCode::kOperate},        {"SBOw", AcsiCode::kSelectWithValue},
                     {"Cancel", AcsiCode::kCancel},       {"ActSG", AcsiCode::kSelectActiveSg},
                     {"EditSG", AcsiCode::kSelectEditSg}, {"CnfEdit", AcsiCode::kConfirmEditSgValues}};
        for (const auto& k : kinds) {
            if (!HasName(ref, k.name)) continue;
            if (k.service == AcsiCode::kSelectEditSg && ref.fcName == "SP" && call.written != nullptr &&
                LeafInteger(*call.rt, call.written) == 0)
                return AcsiCode::kCancelEditSg;
            return k.service;
        }
        return 0;
    }
    if (ref.fcName == "GO") return AcsiCode::kSetGocbValues;
    if (ref.fcName == "SG" || ref.fcName == "SE") return AcsiCode::kSetSgValues;
    return AcsiCode::kSetDataValues;
}

// ------------------------------------------------------------ items

CMmsReqItem* CMmsRequests::FindOrCreate(const CLeafCall& call, const SLeafRef& ref, std::int32_t service)
{
    const std::int32_t session = m_host.sessionOf ? static_cast<std::int32_t>(m_host.sessionOf(call.connection)) : 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (CMmsReqItem* item : m_items) {
            if (item->m_keyPath == ref.base && item->GetServiceCode() == service && item->GetSessionId() == session &&
                item->m_fc == ref.fc && item->m_state == CMmsReqItem::eCollecting) {
                item->m_deadlineMs = Now() + kCollectMs;
                return item;
            }
        }
    }
    // One item holds 50 leaves. A read of a larger object (a curve of many
    // points) is collected in items of at most 50 of its leaves, each asking
    // for the object and taking its own leaves' values from the answer; a
    // write of one cannot be collected.
    const std::size_t slots = static_cast<std::size_t>(CMmsReqItem::kSlots);
    std::size_t expected = 0;
    if (CollectsInOrder(service)) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto rest = std::find_if(m_leavesToCome.begin(), m_leavesToCome.end(), [&](const SLeavesToCome& r) {
            return r.access == call.owner && r.base == ref.base && r.service == service && r.session == session &&
                   r.fc == ref.fc;
        });
        if (rest != m_leavesToCome.end()) {
            expected = rest->leaves;
            m_leavesToCome.erase(rest);
        }
    }
    if (CollectsInOrder(service) && expected == 0) expected = LeavesOfItem(call, ref, service);
    if (expected > slots && !call.write) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_leavesToCome.push_back({call.owner, ref.base, service, session, ref.fc, expected - slots});
        expected = slots;
    }
    if (expected > slots) return nullptr;
    auto* item = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) CMmsReqItem(service, this);
    if (item == nullptr) return nullptr;
    if (IEC61850::AcsiRequestFactory(item) != 0 || item->GetRequest() == nullptr) {
        Platform::printf("Request Buffer couldn't be created\n");
        delete item;
        return nullptr;
    }
    item->SetSessionId(session);
    item->m_fc = ref.fc;
    item->m_keyPath = ref.base;
    item->m_connection = call.connection;
    if (item->GetRequest()->SetObjectReference(RequestPathOf(ref.base)) != 0) {
        delete item;
        return nullptr;
    }
    if (CollectsInOrder(service)) {
        item->m_expected = static_cast<std::uint8_t>(expected);
        item->m_collected = 0;
    }
    item->m_reference = call.domain + "/" + call.item;
    if (IsControl(service)) {
        auto* control = static_cast<IEC61850::CCtlModelReq*>(item->GetRequest());
        if (m_cmdTermId == 0) m_cmdTermId = IEC61850::CRegister4CmdTerm::GetInstance().Register(this);
        control->SetCmdTermRegId(m_cmdTermId);
        for (const char* cut : {"$SBOw", "$Cancel", "$Oper"}) CutAt(item->m_reference, cut);
        const std::uint32_t userInfo = static_cast<std::uint32_t>(Sid((item->m_reference + "$Oper").c_str()));
        control->SetUserInfo(userInfo);
        Platform::printf("User Info Set to %x\n", userInfo);
    } else if (service == AcsiCode::kSelect) {
        // The SBO answer names the SBO variable: "domain/item$SBO".
        CutAt(item->m_reference, "$SBO");
    }
    item->m_deadlineMs = Now() + kCollectMs;
    std::lock_guard<std::mutex> guard(m_lock);
    if (Listed(item)) {
        CallError(3194, 0, 100, "CMmsRequests:AddRequestItem New operator failed for AddRequestItem");
        delete item;
        return nullptr;
    }
    m_items.push_back(item);
    return item;
}

// An item serves one object, FC and service; a read or write of a whole
// logical node or FC component hands out the leaves of many objects, and of
// other services, and only those of the item's own are waited for.
std::size_t CMmsRequests::LeavesOfItem(const CLeafCall& call, const SLeafRef& ref, std::int32_t service) const
{
    if (call.accessedLeaves.empty() || call.variable == nullptr) return call.leafCount;
    std::size_t count = 0;
    CLeafCall other;
    other.variable = call.variable;
    other.domain = call.domain;
    other.item = call.item;
    for (const std::size_t element : call.accessedLeaves) {
        if (element >= call.variable->type.size()) continue;
        other.element = element;
        other.rt = &call.variable->type[element];
        const auto* record = static_cast<const SParDbRtRef*>(other.rt->rtRef);
        const std::int16_t leaf = call.write ? other.rt->writeLeaf : other.rt->readLeaf;
        if (record == nullptr || record->basePath != ref.record->basePath || record->fc != ref.record->fc ||
            leaf != (call.write ? call.rt->writeLeaf : call.rt->readLeaf))
            continue;
        if ((call.write ? ClassifyWrite(other) : ClassifyRead(other)) == service) ++count;
    }
    return count;
}

void CMmsRequests::DirectRead(CLeafCall& call)
{
    const int service = ClassifyRead(call);
    // A leaf the directory gave no reference to the relay's data (a GOOSE
    // control block without object path, a node of another device) cannot
    // be fetched: it reads what the variable memory holds.
    if (service == -1) return Succeed(call);
    if (service == -2) return Fail(call, 9);
    if (service == 0) {
        // Nothing is fetched; an SBO leaf read within its whole control
        // structure reads as an empty text.
        SLeafRef ref;
        if (Resolve(call, ref) && HasName(ref, "SBO") && call.item.find("$SBO") == std::string::npos)
            StoreLeafText(*call.rt, call.data, "");
        return Succeed(call);
    }
    Take(call, service);
}

void CMmsRequests::ForwardWrite(CLeafCall& call)
{
    // Status and measured values belong to the relay: a client does not
    // write them, and they are not offered to the main board.
    SLeafRef ref;
    if (Resolve(call, ref) && (ref.fcName == "ST" || ref.fcName == "MX")) return Fail(call, 3);
    const int service = ClassifyWrite(call);
    if (service == -1) return Fail(call, 1);
    if (service == -2) return Fail(call, 9);
    if (service == 0) {
        CallError(3591, 0, 100, "CMmsReq::ProcessMmsRequest Error unknown Service handling %d", service);
        return Fail(call, 6);
    }
    // ConfirmEditSGValues carries no value: only CnfEdit true confirms. A
    // write of false confirms nothing and is answered at once.
    if (service == AcsiCode::kConfirmEditSgValues && call.written != nullptr && LeafInteger(*call.rt, call.written) == 0)
        return Succeed(call);
    Take(call, service);
}

void CMmsRequests::Take(CLeafCall& call, std::int32_t service)
{
    SLeafRef ref;
    Resolve(call, ref);
    CMmsReqItem* item = FindOrCreate(call, ref, service);
    // A write of an object of more leaves than an item holds is refused
    // leaf by leaf.
    if (item == nullptr)
        return Fail(call, CollectsInOrder(service) && LeavesOfItem(call, ref, service) > CMmsReqItem::kSlots ? 2 : 1);
    const int taken = call.write ? IntakeWrite(*item, call, ref) : IntakeRead(*item, call, ref);
    // The leaf was refused: an item that holds nothing goes again.
    if (taken != 0 && item->m_collected == 0 &&
        std::none_of(std::begin(item->m_slots), std::end(item->m_slots), [](const auto& s) { return s.used; }))
        DeleteItem(item);
}

// ------------------------------------------------------------ intake

int CMmsRequests::IntakeRead(CMmsReqItem& item, CLeafCall& call, const SLeafRef& ref)
{
    const std::int32_t service = item.GetServiceCode();
    const char* name = NameOf(call);
    int slot = 0;
    if (service == AcsiCode::kGetDataValues || service == AcsiCode::kGetSgValues) {
        if (item.m_collected >= item.m_expected) {
            Fail(call, 2);
            return -1;
        }
        slot = item.m_collected + 1;
        auto* request = static_cast<IEC61850::CRwObjRef_FC*>(item.GetRequest());
        request->SetFC(ref.fc);
        // One leaf alone is fetched by its own path; several by their object.
        if (item.m_expected == 1 && !ref.sub.empty()) request->SetObjectReference(RequestPathOf(ref.base, ref.sub));
    } else if (service == AcsiCode::kGetSgcbValues) {
        const char* names[] = {"NumOfSG", "ActSG", "EditSG", "CnfEdit", "LActTm", "ResvTms"};
        for (int i = 0; i < 6; ++i)
            if (std::strcmp(name, names[i]) == 0) slot = i + 1;
        if (slot == 0) {
            // Not fetched: its value stays that of the variable memory.
            Succeed(call);
            return 0;
        }
        static_cast<IEC61850::CRwObjRef_FC*>(item.GetRequest())->SetFC(ref.fc);
    } else if (service == AcsiCode::kGetGocbValues) {
        if (std::strcmp(name, "GoEna") != 0) {
            Succeed(call);
            return item.m_slots[ReqSlot::kGoEna].used ? 0 : -1;
        }
        slot = ReqSlot::kGoEna;
        static_cast<IEC61850::CRwObjRef_FC*>(item.GetRequest())->SetFC(ref.fc);
    } else if (service == AcsiCode::kSelect) {
        if (std::strcmp(name, "SBO") != 0 && !HasName(ref, "SBO")) {
            Fail(call, 6);
            return -1;
        }
        slot = ReqSlot::kSbo;
    } else {
        CallError(2986, 0, 100, "CMmsReq::ProcessMmsRequest Error unknown Service handling %d", service);
        Fail(call, 6);
        return -1;
    }
    if (item.m_slots[slot].used) {
        Fail(call, 2);
        return -1;
    }
    item.m_slots[slot] = {true, &call};
    if (CollectsInOrder(service)) ++item.m_collected;
    if (IsComplete(item)) Submit(item);
    return 0;
}

int CMmsRequests::IntakeWrite(CMmsReqItem& item, CLeafCall& call, const SLeafRef& ref)
{
    const std::int32_t service = item.GetServiceCode();
    const char* name = NameOf(call);
    if (IsControl(service)) return IntakeControl(item, call, ref);
    if (service == AcsiCode::kSetDataValues || service == AcsiCode::kSetSgValues) {
        if (item.m_collected >= item.m_expected) {
            Fail(call, 2);
            return -1;
        }
        const int slot = item.m_collected + 1;
        auto* request = static_cast<IEC61850::CSetSGOrDataValuesReq*>(item.GetRequest());
        request->SetFC(ref.fc);
        request->SetFlag(0);
        if (item.m_expected == 1 && !ref.sub.empty()) request->SetObjectReference(RequestPathOf(ref.base, ref.sub));
        const std::uint32_t type = LeafDttType(*call.rt, ref.record->kind);
        IDTT_Container* value = WrittenValue(call, type, RequestPathOf(ref.base, ref.sub));
        if (value == nullptr || !request->GetValues().Add(value)) {
            delete value;
            Fail(call, 3);
            return -1;
        }
        call.errorCode = 0;
        item.m_slots[slot] = {true, &call};
        ++item.m_collected;
    } else if (service == AcsiCode::kSelectActiveSg || service == AcsiCode::kSelectEditSg ||
               service == AcsiCode::kCancelEditSg || service == AcsiCode::kConfirmEditSgValues) {
        const char* wanted = service == AcsiCode::kSelectActiveSg        ? "ActSG"
                             : service == AcsiCode::kConfirmEditSgValues ? "CnfEdit"
                                                                         : "EditSG";
        const int slot = service == AcsiCode::kSelectActiveSg        ? ReqSlot::kActSG
                         : service == AcsiCode::kConfirmEditSgValues ? ReqSlot::kCnfEdit
                                                                     : ReqSlot::kEditSG;
        if (std::strcmp(name, wanted) != 0) {
            Fail(call, 9);
            return -1;
        }
        if (item.m_slots[slot].used) {
            Fail(call, 2);
            return -1;
        }
        if (service == AcsiCode::kSelectActiveSg || service == AcsiCode::kSelectEditSg)
            static_cast<IEC61850::CSelectActiveOrEditSGReq*>(item.GetRequest())
                ->SetSGNumber(static_cast<std::uint8_t>(LeafInteger(*call.rt, call.written)));
        item.m_slots[slot] = {true, &call};
    } else if (service == AcsiCode::kSetGocbValues) {
        if (std::strcmp(name, "GoEna") != 0) {
            Fail(call, 9);
            return -1;
        }
        if (item.m_slots[ReqSlot::kGoEna].used) {
            Fail(call, 2);
            return -1;
        }
        call.errorCode = 0;
        item.m_slots[ReqSlot::kGoEna] = {true, &call};
        static_cast<IEC61850::CSetGoCBValuesReq*>(item.GetRequest())->SetGoEna(LeafInteger(*call.rt, call.written) != 0);
    } else {
        CallError(3591, 0, 100, "CMmsReq::ProcessMmsRequest Error unknown Service handling %d", service);
        Fail(call, 6);
        return -1;
    }
    if (IsComplete(item)) Submit(item);
    return 0;
}

int CMmsRequests::IntakeControl(CMmsReqItem& item, CLeafCall& call, const SLeafRef& ref)
{
    auto* request = static_cast<IEC61850::CCtlModelReq*>(item.GetRequest());
    const MmsKit::SRuntimeElement& e = *call.rt;
    const std::uint8_t* w = call.written;
    const std::string name = NameOf(call);
    int slot = 0;
    // An analogue control value (APC) is the AnalogueValue {i, f}: its
    // leaves are the control value, "f" when present, else "i".
    if (name == "ctlVal" || name == "f") slot = ReqSlot::kCtlVal;
    else if (name == "i" && HasName(ref, "ctlVal")) slot = ReqSlot::kCtlValInt;
    else if (name == "orCat") slot = ReqSlot::kOrCat;
    else if (name == "orIdent") slot = ReqSlot::kOrIdent;
    else if (name == "ctlNum") slot = ReqSlot::kCtlNum;
    else if (name == "T") slot = ReqSlot::kT;
    else if (name == "operTm") slot = ReqSlot::kOperTm;
    else if (name == "Test") slot = ReqSlot::kTest;
    else if (name == "Check") slot = ReqSlot::kCheck;
    if (slot == 0) {
        CallError(2983, 0, 100, "CMmsReq::ProcessMmsRequest Error unknown attribute handling with FC= CO for %s",
                  item.m_reference.c_str());
        Fail(call, 6);
        return -1;
    }
    if (item.m_slots[slot].used) {
        Fail(call, 2);
        return -1;
    }
    switch (slot) {
    case ReqSlot::kCtlVal: {
        IEC61850::SCtlVal v;
        const std::uint32_t type = LeafDttType(e, 0);
        const std::int64_t n = LeafInteger(e, w);
        if (type == DTT_BOOLEAN) {
            v.m_Type = 0;
            v.m_Value[0] = n != 0 ? 1 : 0;
        } else if (type == DTT_INT8 || type == DTT_INT8U) {
            v.m_Type = 4;
            v.m_Value[0] = static_cast<std::uint8_t>(n);
        } else if (type == DTT_INT32 || type == DTT_INT32U) {
            v.m_Type = 1;
            const std::int32_t i = static_cast<std::int32_t>(n);
            std::memcpy(v.m_Value, &i, 4);
        } else if (type == DTT_FLOAT32) {
            v.m_Type = 5;
            const float f = LeafFloat(e, w);
            std::memcpy(v.m_Value, &f, 4);
        } else if (type == DTT_ENUM) {
            v.m_Type = 2;
            v.m_Value[0] = static_cast<std::uint8_t>(n);
        } else if (type == DTT_DBPOS || type == DTT_TCMD) {
            v.m_Type = 7;
            v.m_Value[0] = static_cast<std::uint8_t>(LeafFirstBitsByte(e, w) >> 6);
        } else {
            Fail(call, type == DTT_VISSTRING255 ? 3 : 6);
            return -1;
        }
        request->SetCtlVal(v);
        break;
    }
    case ReqSlot::kCtlValInt: {
        // The integer form stands only while no "f" has been taken.
        if (item.m_slots[ReqSlot::kCtlVal].used) break;
        IEC61850::SCtlVal v;
        v.m_Type = 1;
        const std::int32_t i = static_cast<std::int32_t>(LeafInteger(e, w));
        std::memcpy(v.m_Value, &i, 4);
        request->SetCtlVal(v);
        break;
    }
    case ReqSlot::kOrCat: request->SetOrCat(static_cast<std::uint32_t>(LeafInteger(e, w))); break;
    case ReqSlot::kOrIdent: {
        std::uint8_t buffer[IEC61850::SOrigin::kOrIdentSize] = {};
        const std::vector<std::uint8_t> octets = LeafOctets(e, w);
        std::memcpy(buffer, octets.data(), std::min<std::size_t>(octets.size(), 64));
        request->SetOrIdent(buffer);
        break;
    }
    case ReqSlot::kCtlNum: request->SetCtlNum(static_cast<std::uint8_t>(LeafInteger(e, w))); break;
    case ReqSlot::kT: request->SetT(CUtcTimeStamp::FromValue(LeafUtcStamp(e, w))); break;
    case ReqSlot::kOperTm:
        request->SetOperTm(CUtcTimeStamp::FromValue(LeafUtcStamp(e, w)));
        item.SetServiceCode(AcsiCode::kTimeActivatedOperate);
        break;
    case ReqSlot::kTest: request->SetTest(LeafInteger(e, w) != 0); break;
    case ReqSlot::kCheck:
        request->SetSynchroCheck(LeafBit(e, w, 0));
        item.m_synchroCheck = LeafBit(e, w, 0) ? 1 : 0;
        request->SetInterlockCheck(LeafBit(e, w, 1));
        break;
    default: break;
    }
    item.m_slots[slot] = {true, &call};
    if (IsComplete(item)) Submit(item);
    return 0;
}

bool CMmsRequests::IsComplete(const CMmsReqItem& item) const
{
    auto filled = [&](std::initializer_list<int> slots) {
        return std::all_of(slots.begin(), slots.end(), [&](int s) { return item.m_slots[s].used; });
    };
    // The control value is a leaf of its own, or the "i" of an analogue one.
    auto ctlVal = [&] { return item.m_slots[ReqSlot::kCtlVal].used || item.m_slots[ReqSlot::kCtlValInt].used; };
    using namespace ReqSlot;
    switch (item.GetServiceCode()) {
    case AcsiCode::kGetDataValues:
    case AcsiCode::kGetSgValues:
    case AcsiCode::kSetDataValues:
    case AcsiCode::kSetSgValues: return item.m_collected == item.m_expected;
    case AcsiCode::kSelectActiveSg: return filled({kActSG});
    case AcsiCode::kSelectEditSg:
    case AcsiCode::kCancelEditSg: return filled({kEditSG});
    case AcsiCode::kConfirmEditSgValues: return filled({kCnfEdit});
    case AcsiCode::kGetSgcbValues: {
        const struct {
            const char* marker;
            int slot;
        } one[] = {{"$NumOfSG", kNumOfSG}, {"$ActSG", kActSG}, {"$EditSG", kEditSG}, {"$CnfEdit", kCnfEdit},
                   {"$LActTm", kLActTm}};
        for (const auto& o : one)
            if (item.m_reference.find(o.marker) != std::string::npos) return item.m_slots[o.slot].used;
        return filled({kNumOfSG, kActSG, kEditSG, kCnfEdit, kLActTm});
    }
    case AcsiCode::kGetGocbValues:
    case AcsiCode::kSetGocbValues: return filled({kGoEna});
    case AcsiCode::kSelect: return filled({kSbo});
    case AcsiCode::kSelectWithValue:
    case AcsiCode::kOperate: return ctlVal() && filled({kOrCat, kOrIdent, kCtlNum, kT, kTest, kCheck});
    case AcsiCode::kCancel: return ctlVal() && filled({kOrCat, kOrIdent, kCtlNum, kT, kTest});
    case AcsiCode::kTimeActivatedOperate: return ctlVal() && filled({kOrCat, kOrIdent, kCtlNum, kOperTm, kT, kTest, kCheck});
    default: return false;
    }
}

void CMmsRequests::Submit(CMmsReqItem& item)
{
    item.m_timeoutMs =
        item.GetServiceCode() == AcsiCode::kOperate && item.m_synchroCheck != 0 ? kSynchroCheckMs : kAnswerMs;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        item.m_deadlineMs = Now() + static_cast<std::uint64_t>(item.m_timeoutMs);
        item.m_state = CMmsReqItem::eSubmitted;
        item.m_posted = false;
    }
    IEC61850::IServiceAccess* access = m_host.access != nullptr ? m_host.access : IEC61850::AcsiGetServiceAccess();
    if (access != nullptr && access->Submit(&item) == 0) return;
    // Refused (the dispatcher set the refusal into the response, or there
    // is no dispatcher): no answer will ever come, so the leaves learn it now.
    if (access == nullptr && item.GetResponseObject() != nullptr) item.GetResponseObject()->SetResult(11, true);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        item.m_state = CMmsReqItem::eAnswered;
        item.m_posted = true;
    }
    Finish(item);
}

} // namespace MMS
