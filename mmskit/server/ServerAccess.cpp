// Read and Write: names resolved to runtime elements, every primitive leaf
// handed to its leaf function, the response built when the last is done.
#include "CMmsServer.h"

#include "MmsDataCodec.h"
#include "SPendingAccess.h"
#include "ServerResolve.h"

#include <cstring>
#include <utility>

namespace MmsKit::Server {

Mms::SVariableRef ToVariableRef(const MmsKit::SObjectName& m)
{
    Mms::SVariableRef r;
    r.name.scope = m.scope == MmsKit::Scope::Vmd ? Mms::Scope::Vmd
                                                 : (m.scope == MmsKit::Scope::Domain ? Mms::Scope::Domain : Mms::Scope::Aa);
    r.name.domain = m.domain;
    r.name.item = m.item;
    return r;
}

SNamedVariableList* FindList(CVmd& vmd, CServerConnection& c, const Mms::SObjectName& name)
{
    const SDomain* dom = nullptr;
    if (name.scope == Mms::Scope::Domain) {
        dom = vmd.FindDomain(name.domain);
        if (!dom) return nullptr;
    }
    return vmd.FindList(ToVmdScope(name.scope), dom, name.item, &c.aaObjects);
}

int ResolveVariable(CVmd& vmd, CServerConnection& c, const Mms::SVariableRef& ref, SVariable*& var,
                    std::size_t& element, std::int32_t& shift, std::int32_t* rangeCount)
{
    if (rangeCount != nullptr) *rangeCount = -1;
    const SDomain* dom = nullptr;
    if (ref.name.scope == Mms::Scope::Domain) {
        dom = vmd.FindDomain(ref.name.domain);
        if (!dom) return Mms::DataAccessError::kObjectNonExistent;
    }
    if (vmd.Resolve(ToVmdScope(ref.name.scope), dom, ref.name.item, var, element, &c.aaObjects) != 0 || !var)
        return Mms::DataAccessError::kObjectNonExistent;
    shift = 0;
    for (std::size_t step = 0; step < ref.alternate.size(); ++step) {
        const Mms::SAccessStep& s = ref.alternate[step];
        const SRuntimeElement& e = var->type[element];
        if (s.isRange) {
            // Served as the last step only: the elements of one array.
            if (rangeCount == nullptr || step + 1 != ref.alternate.size())
                return Mms::DataAccessError::kObjectAccessUnsupported;
            if (e.tag != RtTag::ArrayStart) return Mms::DataAccessError::kObjectAttributeInconsistent;
            const std::uint64_t size = e.value > 0 ? static_cast<std::uint64_t>(e.value) : 0;
            if (s.count == 0 || std::uint64_t{s.index} + s.count > size) return Mms::DataAccessError::kInvalidAddress;
            shift += static_cast<std::int32_t>(s.index) * ElementDataSize(var->type, element + 1);
            *rangeCount = static_cast<std::int32_t>(s.count);
        } else if (s.isIndex) {
            if (e.tag != RtTag::ArrayStart) return Mms::DataAccessError::kObjectAttributeInconsistent;
            if (s.index >= static_cast<std::uint32_t>(e.value)) return Mms::DataAccessError::kInvalidAddress;
            std::int32_t span = ElementDataSize(var->type, element + 1);
            shift += static_cast<std::int32_t>(s.index) * span;
            element += 1;
        } else {
            std::size_t found = 0;
            if (e.tag != RtTag::StructStart || FindComponent(var->type, element, s.component, found) != 0)
                return Mms::DataAccessError::kObjectNonExistent;
            element = found;
        }
    }
    return 0;
}

namespace {

// Visits every primitive leaf of the element at `index` (arrays once per
// array element, with the element's byte shift).
template <typename F>
void ForEachLeaf(RtSpan type, std::size_t index, std::int32_t shift, F&& f)
{
    const SRuntimeElement& e = type[index];
    if (IsLeaf(e.tag)) {
        f(index, shift);
        return;
    }
    if (e.tag == RtTag::StructStart) {
        std::size_t end = SkipElement(type, index) - 1;
        for (std::size_t i = index + 1; i < end; i = SkipElement(type, i)) ForEachLeaf(type, i, shift, f);
        return;
    }
    if (e.tag == RtTag::ArrayStart) {
        std::int32_t span = ElementDataSize(type, index + 1);
        for (std::int32_t n = 0; n < e.value; ++n) ForEachLeaf(type, index + 1, shift + n * span, f);
    }
}

// The leaves of an item: its element, or each element of its index range.
template <typename F>
void ForEachItemLeaf(RtSpan type, std::size_t index, std::int32_t shift, std::int32_t rangeCount, F&& f)
{
    if (rangeCount < 0) return ForEachLeaf(type, index, shift, f);
    const std::int32_t span = ElementDataSize(type, index + 1);
    for (std::int32_t n = 0; n < rangeCount; ++n) ForEachLeaf(type, index + 1, shift + n * span, f);
}

} // namespace

void CMmsServer::HandleRead(CServerConnection& c, const Mms::SMmsPdu& pdu)
{
    Mms::SReadRequest req;
    if (Mms::DecodeReadRequest(pdu, req) != BerStatus::Ok) {
        SendReject(c, true, pdu.invokeId, Mms::RejectKind::kConfirmedRequest, Mms::RejectCode::kInvalidArgument);
        return;
    }
    std::vector<Mms::SVariableRef> refs = std::move(req.access.variables);
    if (req.access.isListName) {
        SNamedVariableList* list = FindList(m_vmd, c, req.access.listName);
        if (!list) {
            SendError(c, pdu.invokeId, Mms::ErrorClass::kAccess, 2);   // object-non-existent
            return;
        }
        refs.clear();
        for (const auto& m : list->members) refs.push_back(ToVariableRef(m));
    }
    auto p = std::make_unique<SPendingAccess>();
    p->conn = c.id;
    p->generation = c.generation;
    p->invokeId = pdu.invokeId;
    p->items.reserve(refs.size());
    for (Mms::SVariableRef& ref : refs) {
        SPendingAccess::SItem item;
        item.error = ResolveVariable(m_vmd, c, ref, item.variable, item.element, item.shift, &item.rangeCount);
        if (item.error == 0) item.error = -1;
        item.domain = std::move(ref.name.domain);
        item.item = std::move(ref.name.item);
        p->items.push_back(std::move(item));
    }
    ++c.outstanding;
    SPendingAccess* raw = p.get();
    m_accesses.push_back(std::move(p));
    FinishAccess(*raw);
}

void CMmsServer::HandleWrite(CServerConnection& c, const Mms::SMmsPdu& pdu)
{
    Mms::SWriteRequest req;
    if (Mms::DecodeWriteRequest(pdu, req) != BerStatus::Ok) {
        SendReject(c, true, pdu.invokeId, Mms::RejectKind::kConfirmedRequest, Mms::RejectCode::kInvalidArgument);
        return;
    }
    std::vector<Mms::SVariableRef> refs = std::move(req.access.variables);
    if (req.access.isListName) {
        SNamedVariableList* list = FindList(m_vmd, c, req.access.listName);
        if (!list || list->members.size() != req.rawData.size()) {
            SendError(c, pdu.invokeId, Mms::ErrorClass::kAccess, 2);
            return;
        }
        refs.clear();
        for (const auto& m : list->members) refs.push_back(ToVariableRef(m));
    }
    auto p = std::make_unique<SPendingAccess>();
    p->conn = c.id;
    p->generation = c.generation;
    p->invokeId = pdu.invokeId;
    p->write = true;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        SPendingAccess::SItem item;
        item.error = ResolveVariable(m_vmd, c, refs[i], item.variable, item.element, item.shift, &item.rangeCount);
        item.domain = std::move(refs[i].name.domain);
        item.item = std::move(refs[i].name.item);
        if (item.error == 0) {
            // Decode into a copy of the variable, so that a value that does
            // not match the type leaves the variable untouched.
            item.scratch.assign(item.variable->data, item.variable->data + item.variable->dataSize);
            CBerReader r(req.rawData[i]);
            BerStatus st = BerStatus::Ok;
            if (item.rangeCount < 0) {
                st = MmsKit::DecodeData(item.variable->type, item.element, r, item.scratch.data(), item.scratch.size(),
                                        item.shift);
            } else {
                // An index range is written as an array of its elements.
                CBerReader elements;
                st = r.Enter(ContextTag(1, true), elements);
                const std::int32_t span = ElementDataSize(item.variable->type, item.element + 1);
                for (std::int32_t n = 0; st == BerStatus::Ok && n < item.rangeCount; ++n)
                    st = MmsKit::DecodeData(item.variable->type, item.element + 1, elements, item.scratch.data(),
                                            item.scratch.size(), item.shift + n * span);
                if (st == BerStatus::Ok && (!elements.AtEnd() || !r.AtEnd())) st = BerStatus::BadValue;
            }
            item.error = st == BerStatus::Ok ? -1 : Mms::DataAccessError::kTypeInconsistent;
        }
        p->items.push_back(std::move(item));
    }
    ++c.outstanding;
    SPendingAccess* raw = p.get();
    m_accesses.push_back(std::move(p));
    FinishAccess(*raw);
}

// Hands out the leaves of every resolved item (first call), then, once no
// leaf is open, sends the response and frees the request.
void CMmsServer::FinishAccess(SPendingAccess& p)
{
    if (!p.started) {
        for (std::size_t i = 0; i < p.items.size(); ++i) {
            SPendingAccess::SItem& item = p.items[i];
            if (item.error != -1) continue;
            SVariable* var = item.variable;
            item.leafElements.clear();
            ForEachItemLeaf(var->type, item.element, item.shift, item.rangeCount,
                            [&](std::size_t leaf, std::int32_t) { item.leafElements.push_back(leaf); });
            const std::size_t leafCount = item.leafElements.size();
            ForEachItemLeaf(var->type, item.element, item.shift, item.rangeCount, [&](std::size_t leaf, std::int32_t shift) {
                auto call = std::make_unique<CLeafCall>();
                call->server = this;
                call->connection = p.conn;
                call->write = p.write;
                call->variable = var;
                call->domain = item.domain;
                call->item = item.item;
                call->element = leaf;
                call->rt = &var->type[leaf];
                std::size_t off = static_cast<std::size_t>(call->rt->dataOffset + shift);
                call->data = var->data + off;
                call->written = p.write ? item.scratch.data() + off : nullptr;
                call->leafCount = leafCount;
                call->accessedLeaves = item.leafElements;
                call->owner = &p;
                p.leaves.push_back(std::move(call));
                p.leafItem.push_back(i);
            });
        }
        p.open = p.leaves.size();
        // Calls may complete synchronously, which re-enters LeafDone; the
        // response is held until every leaf has been handed out.
        for (std::size_t i = 0; i < p.leaves.size(); ++i) {
            CLeafCall& call = *p.leaves[i];
            std::int16_t index = p.write ? call.rt->writeLeaf : call.rt->readLeaf;
            const std::vector<LeafFunction>& table = p.write ? m_writeLeaves : m_readLeaves;
            if (index >= 0 && static_cast<std::size_t>(index) < table.size() && table[static_cast<std::size_t>(index)]) {
                table[static_cast<std::size_t>(index)](call);
            } else {
                // No leaf function: plain memory variable.
                if (p.write) std::memcpy(call.data, call.written, static_cast<std::size_t>(call.rt->dataSize));
                call.done = true;
                --p.open;
            }
        }
        p.started = true;
    }
    if (p.open != 0) return;

    if (p.scanDone) {
        for (const auto& item : p.items) p.scanMember(item.variable, item.element, item.shift, item.error == -1);
        auto done = std::move(p.scanDone);
        for (auto it = m_accesses.begin(); it != m_accesses.end(); ++it)
            if (it->get() == &p) {
                m_accesses.erase(it);
                break;
            }
        done();
        return;
    }
    if (!p.orphaned) {
        CServerConnection* c = Connection(p.conn);
        if (c && c->generation == p.generation) {
            if (c->outstanding > 0) {
                --c->outstanding;
                UpdateFlow(*c);
            }
            if (p.write) {
                std::vector<Mms::SWriteResult> results;
                for (const auto& item : p.items)
                    results.push_back({item.error == -1, item.error == -1 ? 0 : item.error});
                SendResponse(p.conn, p.invokeId, [&](CBerWriter& w) { Mms::EncodeWriteResponse(w, results); });
            } else {
                SendResponse(p.conn, p.invokeId, [&](CBerWriter& w) {
                    std::size_t m = w.Begin(ContextTag(Mms::Service::kRead, true));
                    std::size_t l = w.Begin(ContextTag(1, true));
                    for (const auto& item : p.items) {
                        if (item.error != -1) {
                            w.WriteInteger(ContextTag(0), item.error);
                        } else if (item.rangeCount >= 0) {
                            // The range's elements as one array.
                            const std::int32_t span = ElementDataSize(item.variable->type, item.element + 1);
                            std::size_t a = w.Begin(ContextTag(1, true));
                            for (std::int32_t n = 0; n < item.rangeCount; ++n)
                                MmsKit::EncodeData(item.variable->type, item.element + 1, item.variable->data,
                                                   item.variable->dataSize, w, item.shift + n * span);
                            w.End(a);
                        } else {
                            MmsKit::EncodeData(item.variable->type, item.element, item.variable->data,
                                               item.variable->dataSize, w, item.shift);
                        }
                    }
                    w.End(l);
                    w.End(m);
                });
            }
        }
    }
    for (auto it = m_accesses.begin(); it != m_accesses.end(); ++it) {
        if (it->get() == &p) {
            m_accesses.erase(it);
            break;
        }
    }
}

int CMmsServer::ScanDataSet(const SNamedVariableList& list, ScanMember perMember, std::function<void()> done)
{
    auto p = std::make_unique<SPendingAccess>();
    for (const auto& m : list.members) {
        SPendingAccess::SItem item;
        const SDomain* dom = nullptr;
        if (m.scope == MmsKit::Scope::Domain && !(dom = m_vmd.FindDomain(m.domain))) return -1;
        if (m_vmd.Resolve(m.scope, dom, m.item, item.variable, item.element) != 0 || !item.variable) return -1;
        item.domain = m.domain;
        item.item = m.item;
        p->items.push_back(std::move(item));
    }
    p->scanMember = std::move(perMember);
    p->scanDone = done ? std::move(done) : [] {};
    SPendingAccess* raw = p.get();
    m_accesses.push_back(std::move(p));
    FinishAccess(*raw);
    return 0;
}

void CMmsServer::LeafDone(CLeafCall& call, bool success)
{
    if (call.done) return;          // a second completion is ignored
    call.done = true;
    auto* p = static_cast<SPendingAccess*>(call.owner);
    for (std::size_t i = 0; i < p->leaves.size(); ++i) {
        if (p->leaves[i].get() == &call) {
            auto& item = p->items[p->leafItem[i]];
            if (!success && item.error == -1)
                item.error = call.errorCode != 0 ? call.errorCode : Mms::DataAccessError::kHardwareFault;
            break;
        }
    }
    --p->open;
    if (p->started && p->open == 0) FinishAccess(*p);
}

} // namespace MmsKit::Server
