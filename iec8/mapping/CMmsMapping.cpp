#include "CMmsMapping.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "CUtcTimeStamp.h"
#include "CallError.h"
#include "MappingTrace.h"
#include "Stdio.h"

namespace MMS {

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;
using Orvanta::Korvelan::Scl::tNumIdPathElement;

namespace {

std::string Key(const std::uint8_t* bytes, std::uint32_t length)
{
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string();
}

std::string KeyOf(const Orvanta::Korvelan::Scl::tBinDataVarLength& path)
{
    return Key(path.GetData(), path.GetLength());
}

std::string PathText(const Orvanta::Korvelan::Scl::tCompressedPath& path)
{
    CNumIdPath ids;
    return path.GetLength() > 0 && ids.SetFromCompressedPath(path) ? ids.ToString() : std::string("?");
}

bool IsPrimitive(MmsKit::RtTag tag)
{
    return tag != MmsKit::RtTag::StructStart && tag != MmsKit::RtTag::StructEnd && tag != MmsKit::RtTag::ArrayStart &&
           tag != MmsKit::RtTag::ArrayEnd;
}

}  // namespace

CMmsMapping::CMmsMapping(IReportEnabler& enabler) : m_slots(enabler)
{
    // An ObjRef value is shown as the MMS reference of its object when the
    // object is mapped, else as its own path text.
    m_context.objRefText = [this](const Orvanta::Korvelan::Scl::tCompressedPath& path, std::string& text) {
        const SMappingEntry* entry = FindFirstEntry(path.GetData(), path.GetLength());
        return entry != nullptr && BuildObjectReference(*entry, text) == 0;
    };
    m_slots.SetQuestionableHandler([this](int slot) { MarkEntriesQuestionable(slot); });
    m_slots.SetGiRequestHandler([this](int slot, bool open) { SetGiOpen(slot, open); });
}

int CMmsMapping::MarkAllQuestionable()
{
    int written = 0;
    for (int i = 0; i < m_slots.GetCount(); ++i)
        if (m_slots.GetSlot(i).firstGiPending == 0) written += MarkEntriesQuestionable(i);
    if (m_flushHook) m_flushHook();
    // What changes while the link is down never reaches the report control
    // blocks: the entries after the marks are the first after a loss.
    if (m_lossHook) m_lossHook();
    return written;
}

int CMmsMapping::MarkEntriesQuestionable(int slot)
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_giEntries.size()) return 0;
    const CUtcTimeStamp now = CUtcTimeStamp::Now();
    std::uint32_t quality = now.GetQuality();
    if (m_context.edition == 1) quality = (quality & 0xE0u) | 0x0Au;
    const std::uint32_t time[3] = {now.GetSeconds(), now.GetFraction(), quality};
    int written = 0;
    for (std::int32_t index : m_giEntries[static_cast<std::size_t>(slot)]) {
        const SMappingEntry& entry = m_entries[static_cast<std::size_t>(index)];
        MmsKit::RtSpan type = entry.variable->type;
        bool qWritten = false;
        for (std::uint32_t i = entry.elementIndex; i < entry.elementIndex + entry.elementCount; ++i) {
            const MmsKit::SRuntimeElement& e = type[i];
            if (e.name == nullptr || e.dataOffset < 0 ||
                static_cast<std::size_t>(e.dataOffset) + entry.dataOffset + static_cast<std::size_t>(e.dataSize) >
                    entry.variable->dataSize)
                continue;
            std::uint8_t* at = entry.variable->data + entry.dataOffset + e.dataOffset;
            if (e.tag == MmsKit::RtTag::BitString && e.dataSize >= 4 && std::strcmp(e.name, "q") == 0) {
                qWritten = false;
                if ((at[2] & 0xC0u) != 0) continue;  // already not good: left as it is
                const std::int16_t bits = 13;
                std::memcpy(at, &bits, 2);
                at[2] = 0xC1;  // questionable, oldData
                at[3] = 0x00;
                qWritten = true;
                ++written;
                if (m_changeHook) m_changeHook(entry, i, 0x04);
            } else if (e.tag == MmsKit::RtTag::UtcTime && e.dataSize >= 12 && std::strcmp(e.name, "t") == 0 && qWritten) {
                std::memcpy(at, time, 12);
                if (m_changeHook) m_changeHook(entry, i, 0);
            }
        }
    }
    return written;
}

const SMappingEntry* CMmsMapping::FindFirstEntry(const std::uint8_t* path, std::uint32_t length) const
{
    const auto it = m_byPath.find(Key(path, length));
    if (it == m_byPath.end()) return nullptr;
    for (std::int32_t index : it->second)
        if (index >= 0 && m_entries[static_cast<std::size_t>(index)].variable != nullptr)
            return &m_entries[static_cast<std::size_t>(index)];
    return nullptr;
}

int CMmsMapping::BuildObjectReference(const SMappingEntry& entry, std::string& text) const
{
    if (entry.variable == nullptr || entry.variable->domain == nullptr) return -1;
    text = std::string(entry.variable->domain->Name()) + "/" + std::string(entry.variable->Name());
    std::vector<const char*> open;  // enclosing structure starts, outermost first
    MmsKit::RtSpan type = entry.variable->type;
    for (std::uint32_t i = 1; i <= entry.elementIndex && i < type.size(); ++i) {
        if (type[i].tag == MmsKit::RtTag::StructStart || type[i].tag == MmsKit::RtTag::ArrayStart)
            open.push_back(type[i].name);
        else if ((type[i].tag == MmsKit::RtTag::StructEnd || type[i].tag == MmsKit::RtTag::ArrayEnd) && !open.empty())
            open.pop_back();
    }
    // The outermost one is the functional constraint's level.
    for (std::size_t k = 1; k < open.size(); ++k)
        if (open[k] != nullptr) text += std::string(".") + open[k];
    return 0;
}

int CMmsMapping::Build(const SIec8ParDbImage& image, MmsKit::CVmd& vmd)
{
    int bound = 0;
    m_entries.clear();
    m_byPath.clear();
    m_resolved.clear();
    std::vector<std::int32_t> entryIndex(image.mappingEntries.size(), -1);
    for (std::size_t i = 0; i < image.mappingEntries.size(); ++i) {
        const SParDbMappingEntry& e = image.mappingEntries[i];
        SMappingEntry entry;
        entry.name = e.variable.value_or("");
        entry.elementIndex = e.elementIndex;
        entry.elementCount = e.elementCount;
        entry.dttType = e.dttType.value_or("");
        const std::size_t slash = entry.name.find('/');
        if (slash != std::string::npos) {
            MmsKit::SDomain* domain = vmd.FindDomain(std::string_view(entry.name).substr(0, slash));
            const std::string var = entry.name.substr(slash + 1);
            entry.variable = domain != nullptr ? vmd.FindVariable(MmsKit::Scope::Domain, domain, var)
                                               : vmd.FindVariable(MmsKit::Scope::Vmd, nullptr, var);
        }
        if (entry.variable != nullptr &&
            static_cast<std::size_t>(entry.elementIndex) + entry.elementCount <= entry.variable->type.size() &&
            entry.elementCount > 0) {
            ++bound;
        } else {
            CallError(3983, 0, 100, "CIEC8ParDB: Unable to find base va for MappingEntry %s", entry.name.c_str());
            entry.variable = nullptr;
        }
        if (e.summaryPath < image.paths.size()) {
            const auto& bytes = image.paths[e.summaryPath];
            entry.summaryPath.assign(bytes.begin(), bytes.end());
        }
        entry.bitPosition = static_cast<std::int32_t>(e.bitPosition);
        entry.memberCount = e.memberCount;
        if (e.bitPosition == 0 && e.memberCount != 0) {
            entry.alarmBits.assign((e.memberCount + 7) / 8, 0);
            entry.warningBits.assign((e.memberCount + 7) / 8, 0);
        }
        entryIndex[i] = static_cast<std::int32_t>(m_entries.size());
        m_entries.push_back(std::move(entry));
    }
    m_sgcbs.clear();
    for (std::uint32_t p : image.sgcbs) {
        if (p >= image.paths.size()) continue;
        m_sgcbs.push_back(image.paths[p]);
        const auto& bytes = m_sgcbs.back();
        IEC61850::tCompressedPath path;
        if (!bytes.empty() && path.Set(static_cast<std::uint32_t>(bytes.size()), bytes.data()))
            Platform::printf("One sgcb Found at %s\n", PathText(path).c_str());
    }
    for (const SParDbHashNode& node : image.hashNodes) {
        if (node.path >= image.paths.size() || node.mappingData < 0 ||
            static_cast<std::size_t>(node.mappingData) >= image.mappingData.size())
            continue;
        std::array<std::int32_t, kMappingSlots> slots;
        slots.fill(-1);
        const SParDbMappingData& md = image.mappingData[static_cast<std::size_t>(node.mappingData)];
        for (std::size_t s = 0; s < kMappingSlots; ++s)
            if (md.slots[s] >= 0 && static_cast<std::size_t>(md.slots[s]) < entryIndex.size())
                slots[s] = entryIndex[static_cast<std::size_t>(md.slots[s])];
        const auto& bytes = image.paths[node.path];
        for (std::int32_t index : slots)
            if (index >= 0) PlaceArrayElement(m_entries[static_cast<std::size_t>(index)], bytes);
        m_byPath[Key(bytes.data(), static_cast<std::uint32_t>(bytes.size()))] = slots;
    }
    return bound;
}

void CMmsMapping::PlaceArrayElement(SMappingEntry& entry, const std::vector<std::uint8_t>& path)
{
    if (entry.variable == nullptr || entry.elementIndex == 0) return;
    MmsKit::RtSpan type = entry.variable->type;
    const MmsKit::SRuntimeElement& array = type[entry.elementIndex - 1];
    if (array.tag != MmsKit::RtTag::ArrayStart) return;
    // The entry's path ends in the array's name and the element's index (the
    // string id of its decimal text).
    CNumIdPath ids;
    long index = -1;
    if (ids.SetFromCompressedBytes(path.data(), static_cast<std::uint32_t>(path.size())) && ids.GetCount() > 0) {
        const tNumIdPathElement& last = ids.GetElement(ids.GetCount() - 1);
        const char* text =
            last.kind == 0 && last.count == 2 ? CStringIdConverter::GetInstance()->GetBufferFromStringId(last.ids[1])
                                              : nullptr;
        char* end = nullptr;
        if (text != nullptr && *text != '\0') index = std::strtol(text, &end, 10);
        if (end == nullptr || *end != '\0') index = -1;
    }
    const std::int64_t size = array.value > 0 ? array.dataSpan / array.value : 0;
    if (index < 0 || index >= array.value || size <= 0) {
        CallError(3983, 0, 100, "CIEC8ParDB: Unable to find base va for MappingEntry %s", entry.name.c_str());
        entry.variable = nullptr;
        return;
    }
    entry.dataOffset = static_cast<std::uint32_t>(index * size);
}

int CMmsMapping::FcSlot(const char* fc) const
{
    if (fc == nullptr) return -1;
    for (std::size_t s = 0; s < kMappingSlots; ++s)
        if (std::strcmp(fc, kFcOrder[s]) == 0) return static_cast<int>(s);
    return -1;
}

const SMappingEntry* CMmsMapping::FindEntry(const std::uint8_t* path, std::uint32_t length, const char* fc) const
{
    return EntryAt(Key(path, length), FcSlot(fc));
}

const SMappingEntry* CMmsMapping::EntryAt(const std::string& key, int slot) const
{
    if (slot < 0) return nullptr;
    const auto it = m_byPath.find(key);
    if (it == m_byPath.end() || it->second[static_cast<std::size_t>(slot)] < 0) return nullptr;
    const SMappingEntry& e = m_entries[static_cast<std::size_t>(it->second[static_cast<std::size_t>(slot)])];
    return e.variable != nullptr ? &e : nullptr;
}

bool CMmsMapping::Resolve(const IEC61850::tCompressedPath& ref, const char* fc, SResolved& out) const
{
    const int slot = FcSlot(fc);
    if (slot < 0) return false;
    std::string key = KeyOf(ref);
    if (const SMappingEntry* entry = EntryAt(key, slot)) {
        out = {entry, entry->elementIndex, entry->elementCount, true};
        return true;
    }
    // A reference below a mapped object: the object's path followed by the
    // names of the components down to the reported one ("mag", "f"). Found
    // once per build: every later report of the component takes it from
    // m_resolved.
    if (ref.GetLength() == 0) return false;
    key += static_cast<char>(slot);
    if (const auto known = m_resolved.find(key); known != m_resolved.end()) {
        out = known->second;
        return true;
    }
    CNumIdPath ids;
    if (!ids.SetFromCompressedPath(ref)) return false;
    std::vector<std::int32_t> names;
    while (ids.GetCount() > 1) {
        const tNumIdPathElement& last = ids.GetElement(ids.GetCount() - 1);
        // Only component names are dropped: an array element's step (a name
        // with an index) has an entry of its own or none.
        if (last.kind != 0 || last.count != 1) return false;
        const std::int32_t name = last.ids[0];
        names.insert(names.begin(), name);
        if (!ids.RemoveLastElement()) return false;
        const auto shorter = ids.GetCompressedPath();
        const SMappingEntry* entry = FindEntry(shorter.GetData(), shorter.GetLength(), fc);
        if (entry == nullptr) continue;
        std::uint32_t first = 0, count = 0;
        if (!FindComponent(*entry, names, first, count)) return false;
        out = {entry, first, count, false};
        m_resolved.emplace(std::move(key), out);
        return true;
    }
    return false;
}

bool CMmsMapping::FindComponent(const SMappingEntry& entry, const std::vector<std::int32_t>& names,
                                std::uint32_t& first, std::uint32_t& count)
{
    MmsKit::RtSpan type = entry.variable->type;
    std::size_t at = entry.elementIndex;
    const std::size_t entryEnd = static_cast<std::size_t>(entry.elementIndex) + entry.elementCount;
    auto endOf = [&](std::size_t i) {
        if (type[i].tag != MmsKit::RtTag::StructStart && type[i].tag != MmsKit::RtTag::ArrayStart) return i;
        int depth = 0;
        for (std::size_t k = i; k < entryEnd; ++k) {
            if (type[k].tag == MmsKit::RtTag::StructStart || type[k].tag == MmsKit::RtTag::ArrayStart) ++depth;
            if ((type[k].tag == MmsKit::RtTag::StructEnd || type[k].tag == MmsKit::RtTag::ArrayEnd) && --depth == 0)
                return k;
        }
        return entryEnd - 1;
    };
    for (std::int32_t name : names) {
        if (type[at].tag != MmsKit::RtTag::StructStart) return false;
        const std::size_t end = endOf(at);
        std::size_t found = 0;
        for (std::size_t k = at + 1; k < end && found == 0; k = endOf(k) + 1) {
            if (type[k].name != nullptr && CStringIdConverter::GetInstance()->GetSclStringId(type[k].name) == name)
                found = k;
        }
        if (found == 0) return false;
        at = found;
    }
    first = static_cast<std::uint32_t>(at);
    count = static_cast<std::uint32_t>(endOf(at) - at + 1);
    return true;
}

void CMmsMapping::ReportUnmapped(const IEC61850::tCompressedPath& ref, const char* fc, int index)
{
    ++m_unmappedValues;
    std::string key = KeyOf(ref);
    key += '\0';
    key += fc;
    if (!m_unmapped.insert(std::move(key)).second) return;
    // Once per reference and FC, with the names its string ids stand for:
    // later reports of it are only counted.
    std::string names;
    CNumIdPath ids;
    if (ref.GetLength() > 0 && ids.SetFromCompressedPath(ref)) {
        for (int i = 0; i < ids.GetCount(); ++i) {
            const tNumIdPathElement& e = ids.GetElement(i);
            for (std::uint8_t k = 0; e.kind == 0 && k < e.count && k < CNumIdPath::MAX_IDS; ++k) {
                const char* text = CStringIdConverter::GetInstance()->GetBufferFromStringId(e.ids[k]);
                names += names.empty() ? "" : ".";
                names += text != nullptr ? text : "?";
            }
        }
    }
    IEC8_TRACE(1, "UpdObjDir: %d. %s (%s) - NO MAPPING ENTRY FOUND! [%s] - traced once, further values are counted",
                index + 1, PathText(ref).c_str(), fc, names.c_str());
}

int CMmsMapping::UpdObjDir(IEC61850::CEntryData& data, SAppliedValue* applied, int index)
{
    SAppliedValue local;
    SAppliedValue& out = applied != nullptr ? *applied : local;
    const IEC61850::tCompressedPath& ref = data.GetDataReference();
    const std::uint32_t fcId = data.GetFcId();
    const char* fcText =
        fcId != 0 ? CStringIdConverter::GetInstance()->GetBufferFromStringId(static_cast<std::int32_t>(fcId)) : nullptr;
    const char* fc = fcText != nullptr ? fcText : "";
    SResolved at;
    if (!Resolve(ref, fc, at)) {
        ReportUnmapped(ref, fc, index);
        return -1;
    }
    const SMappingEntry* entry = at.entry;
    FirmwareBase::IDTT_Container* value = data.GetValue();
    FirmwareBase::CDTT_Access cursor;
    if (value == nullptr || cursor.Init(*value) != 0) return -1;
    // A structured value of the whole entry names its type: it must be the
    // entry's.
    std::uint32_t valueType = 0, key = 0;
    value->GetType(valueType);
    value->GetKey(key);
    if (at.whole &&
        (valueType == FirmwareBase::DTT_SDO || valueType == FirmwareBase::DTT_FC_PART ||
         valueType == FirmwareBase::DTT_STRUCT) &&
        !entry->dttType.empty()) {
        const char* name = CStringIdConverter::GetInstance()->GetBufferFromStringId(static_cast<std::int32_t>(key));
        if (name == nullptr || entry->dttType != name) {
            CallError(4078, 0, 100, "UpdObjDir: Type mismatched: expected %s got %s for path %s at fc %s",
                      entry->dttType.c_str(), name != nullptr ? name : "?", PathText(ref).c_str(), fc);
            return -1;
        }
    }
    const std::uint8_t entryReason = data.GetReasonCode()->GetValue();
    MmsKit::RtSpan type = entry->variable->type;
    auto convert = [&](const MmsKit::SRuntimeElement& element) {
        if (element.dataOffset < 0 ||
            static_cast<std::size_t>(element.dataOffset) + entry->dataOffset + static_cast<std::size_t>(element.dataSize) >
                entry->variable->dataSize)
            return;
        std::uint8_t reason = 0;
        std::uint8_t* const address = entry->variable->data + entry->dataOffset + element.dataOffset;
        if (MmsConvertValue(cursor, address, element, entryReason, reason, m_context) != 0) {
            ++out.changed;
            out.reasons |= reason;
            if (m_changeHook)
                m_changeHook(*entry, static_cast<std::uint32_t>(&element - type.data()), reason);
            if (element.name != nullptr && std::strcmp(element.name, "stVal") == 0)
                UpdateHealthSummary(static_cast<std::size_t>(entry - m_entries.data()), address,
                                    (entryReason & 0x20u) != 0);
        } else {
            ++out.unchanged;
        }
    };
    if (at.count == 1) {
        const MmsKit::SRuntimeElement& e = type[at.first];
        if (e.name != nullptr && std::strcmp(e.name, "t") == 0) NoteTimeStamp(cursor);
        convert(e);
        return 0;
    }
    // A structure: its leaves are located in the value through the slots of
    // its DTT type and FC, found once by the leaves' component names.
    SDttSlots once;
    const SDttSlots* slots = &once;
    if (at.whole) {
        SDttSlots& cached = m_dttSlots[entry->dttType + '\0' + fc];
        if (!cached.built) BuildDttSlots(type, at.first, at.count, cursor, cached, entry->name);
        slots = &cached;
    } else {
        BuildDttSlots(type, at.first, at.count, cursor, once, entry->name);
    }
    for (const SDttSlot& slot : slots->slots) {
        if (slot.time && cursor.GotoChild(slot.child) == static_cast<int>(slot.child)) NoteTimeStamp(cursor);
    }
    for (const SDttSlot& slot : slots->slots) {
        if (cursor.GotoChild(slot.child) == static_cast<int>(slot.child) && at.first + slot.offset < type.size())
            convert(type[at.first + slot.offset]);
    }
    cursor.GotoChild(0);
    return 0;
}

void CMmsMapping::BuildDttSlots(MmsKit::RtSpan type, std::uint32_t first, std::uint32_t count,
                                FirmwareBase::CDTT_Access& cursor, SDttSlots& out, const std::string& name)
{
    out.built = true;
    out.slots.clear();
    // The path of component names of every leaf below the structure (at
    // most eight levels).
    std::uint32_t names[FirmwareBase::DTTPath::kMaxElements] = {};
    std::uint32_t depth = 0;
    bool tooDeep = false;
    for (std::uint32_t i = first + 1; i + 1 < first + count; ++i) {
        const MmsKit::SRuntimeElement& e = type[i];
        if (e.tag == MmsKit::RtTag::StructEnd || e.tag == MmsKit::RtTag::ArrayEnd) {
            if (depth > 0) --depth;
            continue;
        }
        if (depth >= FirmwareBase::DTTPath::kMaxElements) {
            tooDeep = true;
            if (!IsPrimitive(e.tag)) ++depth;
            continue;
        }
        names[depth] = e.name != nullptr ? static_cast<std::uint32_t>(
                                               CStringIdConverter::GetInstance()->GetSclStringId(e.name))
                                         : 0;
        if (!IsPrimitive(e.tag)) {
            ++depth;
            continue;
        }
        FirmwareBase::DTTPath path;
        for (std::uint32_t d = 0; d <= depth; ++d) path.Append(names[d]);
        const int child = cursor.GotoPath(path);
        if (child > 0)
            out.slots.push_back({static_cast<std::uint32_t>(child), i - first,
                                 depth == 0 && e.name != nullptr && std::strcmp(e.name, "t") == 0});
        cursor.GotoChild(0);
    }
    if (tooDeep)
        TracePrintf("UpdObjDir: %s: components nested deeper than eight levels are not written", name.c_str());
}

int CMmsMapping::Init(const TAppSettings& settings, std::uint64_t nowMs)
{
    const int count = m_slots.Configure(settings);
    m_slotReferences.clear();
    for (int i = 0; i < count; ++i) {
        CNumIdPath ids(m_slots.GetSlot(i).reference.c_str());
        m_slotReferences.push_back(KeyOf(ids.GetCompressedPath()));
    }
    if (count > 0) m_slots.Start(nowMs);
    return 0;
}

int CMmsMapping::RptProcess(const IEC61850::tCompressedPath& rcbReference,
                            General::TAutoPtr<IEC61850::EntryContainer>& report)
{
    const std::string key = KeyOf(rcbReference);
    int slot = static_cast<int>(m_slotReferences.size());
    for (std::size_t i = 0; i < m_slotReferences.size(); ++i)
        if (m_slotReferences[i] == key) {
            slot = static_cast<int>(i);
            break;
        }
    IEC61850::EntryContainer* r = report.Release();
    if (r == nullptr) return 0;
    r->SetUserValue(static_cast<std::uint32_t>(slot));
    bool wake = false;
    QueueReport(slot, r, wake);
    if (wake && m_queuedHook) m_queuedHook();
    return 0;
}

void CMmsMapping::SetGiOpen(int slot, bool open)
{
    if (slot < 0 || slot >= CMmsReportSlots::kMaxSlots) return;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_giOpen[slot] = open;
    m_giSeen[slot] = false;
}

void CMmsMapping::DropReport(int slot, IEC61850::EntryContainer* r)
{
    delete r;
    ++m_dropped;
    if (slot < 0 || slot >= CMmsReportSlots::kMaxSlots || slot >= static_cast<int>(m_slotReferences.size())) {
        IEC8_TRACE(1, "RpProcess: Error, cbRef not found in list");
        return;
    }
    // The place of the loss in the slot's stream; one for a run of drops
    // with no report of the slot queued between them. A report dropped
    // before the first segment of the GI asked for came before that GI,
    // which brings its values: the slot needs no further GI, but the
    // changes it carried are lost to the report control blocks all the
    // same.
    if (m_lossQueued[slot]) return;
    m_lossQueued[slot] = true;
    m_queue.push_back({slot, nullptr, !(m_giOpen[slot] && !m_giSeen[slot])});
}

bool CMmsMapping::QueueReport(int slot, IEC61850::EntryContainer* r, bool& wake)
{
    // The GI reason of the report's first data (a report without data
    // counts as a GI's while one is open, as the main task takes it).
    IEC61850::CEntryData* first = r->GetReportEntry().GetEntryData(0);
    const bool gi = first != nullptr && first->GetReasonCode()->IsGi() == 1;
    const bool known = slot >= 0 && slot < CMmsReportSlots::kMaxSlots && slot < static_cast<int>(m_slotReferences.size());
    std::lock_guard<std::mutex> lock(m_queueLock);
    wake = m_queue.empty();
    ++m_arrived;
    if (known && m_giOpen[slot] && (gi || first == nullptr)) {
        // The answer of a GI asked for is never dropped: dropping it would
        // only ask for the next one. It is as long as the GI, so the queue
        // stays bounded.
        m_giSeen[slot] = true;
        if (r->GetRptSeqInfo()->m_MoreSegmentsFollow == 0) m_giOpen[slot] = false;
        m_lossQueued[slot] = false;
        m_queue.push_back({slot, r});
        ++m_reports;
        return true;
    }
    const bool full = m_reports >= kQueueLimit;
    if (m_discarding) {
        if (full) {
            DropReport(slot, r);
            IEC8_TRACE(1, "Still discarding");
            wake = false;
            return false;
        }
        // Room again: queuing restarts at once, not only once the main task
        // has emptied the queue, so an overload loses what does not fit
        // and no more.
        if (!m_restartTraced) TracePrintf("Message discarded - restart queuing");
        m_restartTraced = true;
        m_discarding = false;
    }
    if (full) {
        DropReport(slot, r);
        // Once per overload (until the queue has run empty): under a flood
        // the discarding starts and ends at every report that finds it full.
        if (!m_overload) TracePrintf("Pipe to main full");
        m_overload = true;
        m_discarding = true;
        wake = false;
        return false;
    }
    if (known) m_lossQueued[slot] = false;
    m_queue.push_back({slot, r});
    ++m_reports;
    return true;
}

std::size_t CMmsMapping::QueuedCount()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_reports;
}

bool CMmsMapping::GiForLostDue(std::uint64_t nowMs)
{
    std::uint64_t dropped = 0, arrived = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        dropped = m_dropped;
        arrived = m_arrived;
    }
    if (dropped != m_droppedSeen) {
        m_droppedSeen = dropped;
        m_lastDropMs = nowMs;
    }
    if (nowMs >= m_windowStartMs + kLostGiQuietMs) {
        // Busy: more than kBusyReports per kLostGiQuietMs in the window.
        m_windowBusy = (arrived - m_windowArrived) * kLostGiQuietMs > kBusyReports * (nowMs - m_windowStartMs);
        m_windowArrived = arrived;
        m_windowStartMs = nowMs;
    }
    return nowMs >= m_lastDropMs + kLostGiQuietMs && !m_windowBusy;
}

int CMmsMapping::NextServiceInMs(std::uint64_t nowMs)
{
    if (!m_slots.AnyLostReady()) return -1;
    // The next look: when the quiet time after the last drop is over, or
    // when the current window of arrivals closes.
    std::uint64_t due = std::max(m_lastDropMs, m_windowStartMs) + kLostGiQuietMs;
    if (GiForLostDue(nowMs)) due = nowMs;
    return due > nowMs ? static_cast<int>(due - nowMs) : 0;
}

std::uint64_t CMmsMapping::DroppedCount()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_dropped;
}

int CMmsMapping::ProcessQueued(std::uint64_t nowMs)
{
    m_slots.Service(nowMs);
    int taken = 0;
    for (;;) {
        SQueued q{-1, nullptr};
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (!m_queue.empty()) {
                q = m_queue.front();
                m_queue.pop_front();
                if (q.report != nullptr) --m_reports;
                else m_lossQueued[q.slot] = false;
            } else {
                // The overload is over once the queue has run empty.
                m_overload = m_discarding;
                m_restartTraced = false;
            }
        }
        if (q.slot < 0) break;
        if (q.report == nullptr) {
            // Reports of the slot were dropped here: the reports before
            // were applied, the ones after are. The changes they carried
            // never reach the report control blocks, also where a GI
            // brings the values back: the blocks are told here, between
            // the changes before and after.
            if (q.slotLost) m_slots.MarkLost(q.slot);
            if (m_lossHook) m_lossHook();
            continue;
        }
        ++taken;
        ProcessReport(q.slot, *q.report, nowMs);  // flushes at its end
        delete q.report;
    }
    // The queue has run empty: the lost slots ask for their GI, one each,
    // once the overload is over.
    if (m_slots.AnyLost() && GiForLostDue(nowMs)) {
        m_slots.RequestGiForLost();
        if (m_flushHook) m_flushHook();
    }
    return taken;
}

void CMmsMapping::CollectGiEntries(int slot, IEC61850::CEntry& entry)
{
    if (m_giEntries.size() < static_cast<std::size_t>(m_slots.GetCount())) m_giEntries.resize(static_cast<std::size_t>(m_slots.GetCount()));
    std::vector<std::int32_t>& list = m_giEntries[static_cast<std::size_t>(slot)];
    for (std::uint32_t i = 0; i < entry.GetEntryDataCount(); ++i) {
        IEC61850::CEntryData* d = entry.GetEntryData(i);
        if (d == nullptr) continue;
        const char* fc = CStringIdConverter::GetInstance()->GetBufferFromStringId(static_cast<std::int32_t>(d->GetFcId()));
        if (fc == nullptr || (std::strcmp(fc, "MX") != 0 && std::strcmp(fc, "ST") != 0)) continue;
        SResolved at;
        if (!Resolve(d->GetDataReference(), fc, at)) continue;
        const std::int32_t index = static_cast<std::int32_t>(at.entry - m_entries.data());
        if (std::find(list.begin(), list.end(), index) == list.end()) list.push_back(index);
    }
}

void CMmsMapping::ProcessReport(int slot, IEC61850::EntryContainer& report, std::uint64_t nowMs)
{
    IEC61850::CEntry& entry = report.GetReportEntry();
    SReportSequence seq;
    const IEC61850::tRptSeqInfo* info = report.GetRptSeqInfo();
    seq.seqNum = info->m_SeqNum;
    seq.subSeqNum = info->m_SubSeqNum;
    seq.moreSegmentsFollow = info->m_MoreSegmentsFollow;
    seq.bufferOverflow = report.GetBufOvfl() == 1;
    seq.dataCount = entry.GetEntryDataCount();
    // A report without data carries no reason: while its slot is in a GI it
    // is taken as the GI's (a GI of a report with nothing to send is one
    // empty report), else as an ordinary one.
    IEC61850::CEntryData* first = entry.GetEntryData(0);
    seq.gi = first != nullptr ? first->GetReasonCode()->IsGi() == 1
                              : slot < m_slots.GetCount() && m_slots.GetSlot(slot).inGi == 1;
    if (slot < m_slots.GetCount())
        IEC8_TRACE(1, seq.gi ? "Receive %s GI Report nr %d with %d elements" : "Receive %s nr %d with %d elements",
                    m_slots.GetSlot(slot).name.c_str(), seq.seqNum, static_cast<int>(seq.dataCount));
    const bool firstGiPending = slot < m_slots.GetCount() && m_slots.GetSlot(slot).firstGiPending != 0;
    const EReportVerdict verdict = m_slots.Accept(slot, seq, nowMs);
    if (firstGiPending && verdict != EReportVerdict::Unknown) CollectGiEntries(slot, entry);
    // Values that are not applied are changes lost to the report control
    // blocks (the GI asked for brings the values, not the changes).
    if ((verdict == EReportVerdict::Skip || verdict == EReportVerdict::Resync) && seq.dataCount > 0 && m_lossHook)
        m_lossHook();
    if (verdict == EReportVerdict::Apply) {
        m_lastTime = 0;
        for (std::uint32_t i = 0; i < seq.dataCount; ++i)
            if (IEC61850::CEntryData* d = entry.GetEntryData(i)) UpdObjDir(*d, nullptr, static_cast<int>(i));
    }
    // The Health summaries of the logical devices after a complete status report.
    if (!m_healthList.empty() && slot < m_slots.GetCount() && m_slots.GetSlot(slot).name == "Rp_Status" &&
        seq.moreSegmentsFollow == 0)
        WriteHealthSummaries();
    if (m_flushHook) m_flushHook();
}

void CMmsMapping::NoteTimeStamp(FirmwareBase::CDTT_Access& cursor)
{
    std::uint64_t t = 0;
    if (cursor.GetType() != FirmwareBase::DTT_TIMESTAMP || cursor.GetTimeStamp(t) != 0 || t <= m_lastTime) return;
    const bool first = m_lastTime == 0;
    m_lastTime = t;
    if (first) return;  // nothing of this report was offered under an older time
    IEC8_TRACE(1, "NewTimeStamp detected - FlushReport");
    if (m_flushHook) m_flushHook();
}

}  // namespace MMS

namespace MMS {

void CMmsMapping::UpdateHealthSummary(std::size_t index, const std::uint8_t* address, bool gi)
{
    SMappingEntry& e = m_entries[index];
    if (e.summaryPath.empty() || address == nullptr) return;
    if (e.summaryIndex == -2) {
        const SMappingEntry* s = FindEntry(reinterpret_cast<const std::uint8_t*>(e.summaryPath.data()),
                                           static_cast<std::uint32_t>(e.summaryPath.size()), "ST");
        e.summaryIndex = s != nullptr ? static_cast<std::int32_t>(s - m_entries.data()) : -1;
    }
    if (e.summaryIndex < 0) return;
    const std::size_t summary = static_cast<std::size_t>(e.summaryIndex);
    SMappingEntry& sum = m_entries[summary];
    if (sum.alarmBits.empty() || sum.warningBits.empty()) return;
    auto listIt = [&] {
        if (std::find(m_healthList.begin(), m_healthList.end(), summary) == m_healthList.end())
            m_healthList.push_back(summary);
    };
    if (summary == index) {
        if (gi) listIt();
        return;
    }
    listIt();
    if (e.bitPosition < 0 || static_cast<std::uint32_t>(e.bitPosition) >= sum.memberCount) return;
    const std::size_t byte = static_cast<std::size_t>(e.bitPosition) / 8;
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (e.bitPosition % 8));
    switch (address[0]) {
    case 1:  // ok
        sum.alarmBits[byte] &= static_cast<std::uint8_t>(~mask);
        sum.warningBits[byte] &= static_cast<std::uint8_t>(~mask);
        break;
    case 2:  // warning
        sum.alarmBits[byte] &= static_cast<std::uint8_t>(~mask);
        sum.warningBits[byte] |= mask;
        break;
    case 3:  // alarm
        sum.warningBits[byte] &= static_cast<std::uint8_t>(~mask);
        sum.alarmBits[byte] |= mask;
        break;
    default:
        break;
    }
}

std::int32_t CMmsMapping::HealthSummaryValue(const SMappingEntry& entry) const
{
    if (entry.alarmBits.empty() || entry.warningBits.empty() || entry.summaryPath.empty()) return 0;
    auto any = [](const std::vector<std::uint8_t>& bits) {
        return std::any_of(bits.begin(), bits.end(), [](std::uint8_t b) { return b != 0; });
    };
    return any(entry.alarmBits) ? 3 : any(entry.warningBits) ? 2 : 1;
}

void CMmsMapping::WriteHealthSummaries()
{
    for (std::size_t s : m_healthList) {
        const SMappingEntry& e = m_entries[s];
        // Only an entry that is its own summary is written.
        if (e.summaryIndex != static_cast<std::int32_t>(s)) continue;
        const std::int32_t value = HealthSummaryValue(e);
        if (value == 0 || !m_healthWriter) continue;
        CNumIdPath ids;
        if (!ids.SetFromCompressedBytes(reinterpret_cast<const std::uint8_t*>(e.summaryPath.data()),
                                        static_cast<std::uint32_t>(e.summaryPath.size())))
            continue;
        m_healthWriter(ids.ToString(), value);
    }
    m_healthList.clear();
}

int CMmsMapping::PollSettingGroups(std::uint64_t nowMs)
{
    if (m_sgcbPolled && nowMs - m_lastSgcbPollMs < kSgcbPollMs) return 0;
    m_sgcbPolled = true;
    m_lastSgcbPollMs = nowMs;
    if (!m_sgcbRequester) return 0;
    int asked = 0;
    for (const auto& bytes : m_sgcbs) {
        IEC61850::tCompressedPath path;
        if (bytes.empty() || !path.Set(static_cast<std::uint32_t>(bytes.size()), bytes.data())) continue;
        m_sgcbRequester(path);
        ++asked;
    }
    return asked;
}

int CMmsMapping::ApplySgcbValues(const IEC61850::tCompressedPath& sgcb, const IEC61850::CGetSGCBValuesResp& values)
{
    const SMappingEntry* entry = FindEntry(sgcb.GetData(), sgcb.GetLength(), "SP");
    if (entry == nullptr) {
        IEC8_TRACE(1, "GetSGCB:  %s (%s) - NO MAPPING ENTRY FOUND!", PathText(sgcb).c_str(), "SP");
        return -1;
    }
    MmsKit::RtSpan type = entry->variable->type;
    int written = 0;
    for (std::uint32_t i = entry->elementIndex; i < entry->elementIndex + entry->elementCount && i < type.size(); ++i) {
        const MmsKit::SRuntimeElement& e = type[i];
        if (e.name == nullptr || !IsPrimitive(e.tag) || e.dataOffset < 0 ||
            static_cast<std::size_t>(e.dataOffset) + static_cast<std::size_t>(e.dataSize) > entry->variable->dataSize)
            continue;
        std::uint8_t* at = entry->variable->data + e.dataOffset;
        const std::string name = e.name;
        auto byte = [&](std::uint8_t v) {
            if (e.dataSize < 1 || at[0] == v) return;
            at[0] = v;
            ++written;
        };
        if (name == "ActSG") {
            byte(values.GetActSG());
        } else if (name == "EditSG") {
            byte(values.GetEditSG());
        } else if (name == "NumOfSG") {
            byte(values.GetNumOfSG());
        } else if (name == "LActTm" && e.dataSize >= 12) {
            const CUtcTimeStamp& t = values.GetLActTm();
            std::uint32_t quality = t.GetQuality();
            if (m_context.edition == 1) quality = (quality & 0xE0u) | 0x0Au;
            const std::uint32_t time[3] = {t.GetSeconds(), t.GetFraction(), quality};
            if (std::memcmp(at, time, sizeof time) != 0) {
                std::memcpy(at, time, sizeof time);
                ++written;
            }
        }
    }
    if (written > 0) NotifySettingGroupChange(sgcb);
    return written;
}

int CMmsMapping::NotifySettingGroupChange(const IEC61850::tCompressedPath& sgcb)
{
    return NotifySettingGroupChange(sgcb.GetData(), sgcb.GetLength());
}

int CMmsMapping::NotifySettingGroupChange(const std::uint8_t* path, std::uint32_t length)
{
    const SMappingEntry* entry = FindEntry(path, length, "SP");
    if (entry == nullptr) return -1;
    // The block as a whole, as a data change; sent now, as no internal
    // report's end flushes it.
    if (m_changeHook) m_changeHook(*entry, entry->elementIndex, 0x02);
    if (m_flushHook) m_flushHook();
    return 0;
}

int CMmsMapping::UpdateChannelLive(bool linkUp, bool stateRead, const TAppSettings& settings)
{
    if (m_channelLive.empty()) {
        for (const SAppSetting& s : settings) {
            if (s.name != "ChLiv" || s.path.empty()) continue;
            CNumIdPath ids(s.path.c_str());
            const auto packed = ids.GetCompressedPath();
            if (packed.GetLength() > 0) m_channelLive.assign(packed.GetData(), packed.GetData() + packed.GetLength());
            break;
        }
        if (m_channelLive.empty()) return -1;
    }
    if (!m_channelLiveWriter) return -1;
    IEC61850::tCompressedPath path;
    if (!path.Set(static_cast<std::uint32_t>(m_channelLive.size()), m_channelLive.data())) return -1;
    return m_channelLiveWriter(linkUp, path, kChannelLiveSession, stateRead ? 0u : 3u, 50u);
}

}  // namespace MMS
