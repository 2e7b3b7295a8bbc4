#include "CGoosePublications.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CDTT_Access.h"
#include "CDTT_DataProcessor.h"
#include "CGoStatusMessages.h"
#include "CHighPrioPeer.h"
#include "CIEC8ParDB.h"
#include "CInternalReports.h"
#include "CStringIdConverter.h"
#include "DttLeaves.h"
#include "GooseChannelFormat.h"

namespace MainBoard {

namespace {

// "PTOC1$ST$Op$general" in "PR1PROT": "PR1PROT/PTOC1.Op.general" (the
// functional constraint, "ST", in fc).
std::string AttributeReference(const std::string& domain, const std::string& item, std::string& fc)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = item.find('$', from)) != std::string::npos; from = at + 1) parts.push_back(item.substr(from, at - from));
    parts.push_back(item.substr(from));
    if (parts.size() < 3) return "";
    fc = parts[1];
    std::string out = domain + "/" + parts[0];
    for (size_t i = 2; i < parts.size(); ++i) out += "." + parts[i];
    return out;
}

template <typename T>
std::vector<uint8_t> Native(T v)
{
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

} // namespace

CGoosePublications::CGoosePublications(CSclDevice& device, std::mutex& modelLock, TPrinter printer)
    : m_Device(device), m_ModelLock(modelLock), m_Printer(std::move(printer))
{
}

CGoosePublications::~CGoosePublications() { Stop(); }

bool CGoosePublications::Load(const std::string& iec8ParDb, uint32_t compKey, std::string& error)
{
    MMS::CIEC8ParDB file;
    if (file.Open(iec8ParDb.c_str(), compKey) != 0) {
        error = "cannot read " + iec8ParDb;
        return false;
    }
    const MMS::SIec8ParDbImage& im = file.GetImage();
    m_Blocks.clear();
    for (const MMS::SParDbGoCb& g : im.goCbs) {
        if (g.subscription != 0 || g.path == MMS::kNoPath || g.path >= im.paths.size() || !g.datSet) continue;
        const std::vector<uint8_t>& path = im.paths[g.path];
        if (path.size() > 12) continue;  // the module cannot address it either
        SBlock block;
        block.gocbRef = (g.domain ? *g.domain : "") + "/" + (g.name ? *g.name : "");
        block.address[0] = static_cast<uint8_t>(path.size());
        std::memcpy(block.address + 4, path.data(), path.size());
        const size_t slash = g.datSet->find('/');
        const std::string dsDomain = g.datSet->substr(0, slash);
        const std::string dsName = slash == std::string::npos ? "" : g.datSet->substr(slash + 1);
        for (const MMS::SParDbDataSet& d : im.dataSets) {
            if (d.domain != dsDomain || d.name != dsName) continue;
            for (const MMS::SParDbMember& m : d.members) {
                SMember member;
                const std::string ref =
                    AttributeReference(m.domain ? *m.domain : "", m.item ? *m.item : "", member.fc);
                const SDataAttribute* a = ref.empty() ? nullptr : m_Device.Find(ref);
                const SDataObject* o = ref.empty() ? nullptr : m_Device.FindObject(ref);
                if (a != nullptr && a->reference == ref) {
                    member.attribute = ref;
                } else if (o != nullptr) {
                    member.object = ref;
                    member.type = o->doType;
                } else if (!ref.empty() && !m_Device.StructTypeOf(ref).empty()) {
                    member.object = ref;
                    member.type = m_Device.StructTypeOf(ref);
                    member.structure = true;
                }
                block.members.push_back(std::move(member));
            }
        }
        m_Lines.push_back("goose: publishes " + block.gocbRef + " with " + std::to_string(block.members.size()) +
                          " members");
        m_Blocks.push_back(std::move(block));
    }
    return true;
}

bool CGoosePublications::Start(uint32_t address, uint32_t moduleAddress)
{
    m_Peer = std::make_unique<CHighPrioPeer>();
    if (!m_Peer->Start(address, moduleAddress)) {
        m_Peer.reset();
        return false;
    }
    m_Peer->SetHandler([this](const CHighPrioPeer::SFrame& f) {
        if (f.header.protocolId == CHighPrioPeer::kGooseDataProtocol) {
            PrintSubscriptionData(f.payload);
            return;
        }
        // The module's GOOSE GI: every block with its current values.
        if (f.header.protocolId == CHighPrioPeer::kGooseStatusProtocol &&
            f.payload.size() == MMS::Goose::kGoGiRequestPayload &&
            MMS::Goose::GetLe32(f.payload.data()) == MMS::Goose::kGoGiRequestType) {
            std::lock_guard<std::mutex> lock(m_ModelLock);
            SendAll();
        }
    });
    return true;
}

void CGoosePublications::Stop()
{
    if (m_Peer) m_Peer->Stop();
    m_Peer.reset();
}

bool CGoosePublications::SMember::Holds(const SDataAttribute& a) const
{
    if (!attribute.empty()) return attribute == a.reference;
    // Any attribute of a whole data object member with the member's
    // constraint, in a sub-object or structure of it as well.
    return !object.empty() && a.fc == fc && a.reference.size() > object.size() &&
           a.reference.compare(0, object.size(), object) == 0 && a.reference[object.size()] == '.';
}

void CGoosePublications::Changed(const SDataAttribute& attribute)
{
    for (SBlock& b : m_Blocks) {
        if (std::any_of(b.members.begin(), b.members.end(), [&](const SMember& m) { return m.Holds(attribute); }))
            Send(b);
    }
}

CGoosePublications::SBlock* CGoosePublications::FindBlock(const std::vector<uint8_t>& path)
{
    if (path.empty() || path.size() > 12) return nullptr;
    for (SBlock& b : m_Blocks)
        if (b.address[0] == path.size() && std::memcmp(b.address + 4, path.data(), path.size()) == 0) return &b;
    return nullptr;
}

int CGoosePublications::GoEna(const std::vector<uint8_t>& path)
{
    std::lock_guard<std::mutex> lock(m_ModelLock);
    const SBlock* b = FindBlock(path);
    return b == nullptr ? -1 : b->enabled ? 1 : 0;
}

bool CGoosePublications::SetGoEna(const std::vector<uint8_t>& path, bool enabled)
{
    std::lock_guard<std::mutex> lock(m_ModelLock);
    SBlock* b = FindBlock(path);
    if (b == nullptr) return false;
    b->enabled = enabled;
    Send(*b);
    return true;
}

size_t CGoosePublications::SendAll()
{
    for (SBlock& b : m_Blocks) Send(b);
    return m_Blocks.size();
}

void CGoosePublications::Send(SBlock& block)
{
    std::lock_guard<std::mutex> lock(m_SendLock);
    if (!m_Peer) return;
    std::vector<std::vector<uint8_t>> values;
    std::vector<uint8_t> types;
    std::vector<uint32_t> names;
    size_t size = 28 + 4;
    for (const SMember& m : block.members) {
        const SDataAttribute* a = m.attribute.empty() ? nullptr : m_Device.Find(m.attribute);
        uint8_t type = 0;
        uint32_t key = 0;
        if (a != nullptr) {
            values.push_back(DttValue(m_Device, *a, type));
            // The element the value is: the attribute's name as a string id.
            const std::string name = a->reference.substr(a->reference.rfind('.') + 1);
            key = static_cast<uint32_t>(
                Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(name.c_str()));
        } else if (!m.object.empty()) {
            values.push_back(ObjectValue(m, key));
            type = values.back().empty() ? 0
                                         : static_cast<uint8_t>(m.structure ? FirmwareBase::DTT_STRUCT
                                                                            : FirmwareBase::DTT_SDO);
        } else {
            values.emplace_back();
        }
        types.push_back(type);
        names.push_back(key);
        size += 22 + values.back().size();
    }
    if (++block.sequence == 0) ++block.sequence;
    // N, address, flags (valid, transmission enabled), sequence, the entries
    // {L, element name id, selector A, selector B, value size, basic type,
    // a byte, value}, the check word.
    std::vector<uint8_t> payload(size, 0);
    uint8_t* p = payload.data();
    MMS::Goose::PutLe32(p, static_cast<uint32_t>(values.size()));
    std::memcpy(p + 4, block.address, sizeof block.address);
    MMS::Goose::PutLe32(p + 20, block.enabled ? 0x3 : 0x1);
    MMS::Goose::PutLe32(p + 24, block.sequence);
    size_t at = 28;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::vector<uint8_t>& v = values[i];
        MMS::Goose::PutLe32(p + at, static_cast<uint32_t>(22 + v.size()));
        MMS::Goose::PutLe32(p + at + 4, names[i]);
        MMS::Goose::PutLe32(p + at + 16, static_cast<uint32_t>(v.size()));
        p[at + 20] = types[i];
        if (!v.empty()) std::memcpy(p + at + 22, v.data(), v.size());
        at += 22 + v.size();
    }
    MMS::Goose::GoChannelSeal(p, at);
    m_Peer->SendPublicationData(payload);
}

std::vector<uint8_t> CGoosePublications::ObjectValue(const SMember& member, uint32_t& key) const
{
    using namespace FirmwareBase;
    key = static_cast<uint32_t>(
        Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(member.type.c_str()));
    std::uint16_t index = 0, size = 0;
    if (member.structure) {
        SDTT_DAType type;
        if (!member.type.empty() && CDTT_DataProcessor::GetInstance()->FindDAType(key, type, index))
            size = type.m_InstanceSize;
    } else {
        SDTT_DOType type;
        if (!member.type.empty() && CDTT_DataProcessor::GetInstance()->FindDOType(key, type, index))
            size = type.m_InstanceSize;
    }
    if (size == 0 || size > 1400) return {};
    std::vector<uint8_t> value(size, 0);
    CDTT_Access root;
    if (root.InitByRef(SDTT_ElementRef{value.data(), size, member.structure ? DTT_STRUCT : DTT_SDO, key}) != 0)
        return {};
    // Every basic component below the object, by its "."-joined name.
    FirmwareBase::ForEachDttLeaf(root, '.', [&](const CDTT_Access& leaf, const std::string& name) {
        const std::string reference = member.object + "." + name;
        const SDataAttribute* a = m_Device.Find(reference);
        uint8_t basic = 0;
        const std::vector<uint8_t> bytes =
            a != nullptr && a->reference == reference ? DttValue(m_Device, *a, basic) : std::vector<uint8_t>{};
        auto* place = static_cast<uint8_t*>(leaf.GetDataPtr());
        if (place != nullptr && !bytes.empty() && bytes.size() <= leaf.GetSize())
            std::memcpy(place, bytes.data(), bytes.size());
    });
    return value;
}

void CGoosePublications::PrintSubscriptionData(const std::vector<uint8_t>& b)
{
    if (!m_Printer) return;
    const uint8_t* p = b.data();
    if (b.size() < 16 || !MMS::Goose::GoChannelCrcMatches(p, b.size())) {
        m_Printer("goose: subscription data block refused (" + std::to_string(b.size()) + " bytes, bad check word)");
        return;
    }
    const uint32_t count = MMS::Goose::GetLe32(p);
    std::string line = "goose: subscription data handle " + std::to_string(MMS::Goose::GetLe32(p + 8)) + " sequence " +
                       std::to_string(MMS::Goose::GetLe32(p + 4)) + ":";
    size_t at = 12;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 29 > b.size() - 4) break;
        const uint32_t size = MMS::Goose::GetLe32(p + at + 24);
        if (at + 29 + size > b.size() - 4) break;
        static const char* hex = "0123456789abcdef";
        line += " ";
        for (uint32_t k = 0; k < size; ++k) {
            line += hex[p[at + 29 + k] >> 4];
            line += hex[p[at + 29 + k] & 15];
        }
        at += 29 + size;
    }
    m_Printer(line);
}

std::vector<uint8_t> CGoosePublications::DttValue(const CSclDevice& device, const SDataAttribute& a, uint8_t& type)
{
    const std::string& t = a.bType;
    const std::string& v = a.value;
    type = static_cast<uint8_t>(CInternalReports::DttTypeOf(t));
    auto le = [](uint64_t value, size_t n) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    if (t == "BOOLEAN") return {static_cast<uint8_t>(v == "true" || v == "1" ? 1 : 0)};
    if (t == "Dbpos" || t == "Tcmd") {
        // The two-bit state as a 32-bit number: intermediate 0, off 1, on 2, bad 3.
        const unsigned ord = v == "off" ? 1 : v == "on" ? 2 : v == "bad-state" ? 3 : std::strtoul(v.c_str(), nullptr, 10) & 3;
        return le(ord, 4);
    }
    if (t == "Quality") {
        // The 16-bit quality word, validity in bits 15-14 (the text is its hex form).
        return le(std::strtoul(v.c_str(), nullptr, 16) & 0xFFFF, 2);
    }
    if (t == "Timestamp") {
        // Seconds since 1970 in the high half, the 24-bit fraction above the
        // time-quality byte in the low half.
        const uint64_t seconds = a.timeMs / 1000;
        const uint64_t fraction = ((a.timeMs % 1000) << 24) / 1000;
        return le((seconds << 32) | (fraction << 8), 8);
    }
    if (t == "VisString255")  // the text's string id
        return le(static_cast<uint32_t>(
                      Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(v.c_str())),
                  4);
    if (t == "Octet64" || t == "VisString64") {
        // A length byte, 64 bytes and a terminating zero.
        std::vector<uint8_t> b(66, 0);
        const size_t n = std::min<size_t>(v.size(), 64);
        b[0] = static_cast<uint8_t>(n);
        std::memcpy(b.data() + 1, v.data(), n);
        return b;
    }
    if (t == "Enum") {
        int32_t ord = 0;
        if (!device.EnumOrd(a.enumType, v, ord)) ord = static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
        return le(static_cast<uint32_t>(ord), 4);
    }
    if (t == "FLOAT32") {
        const float f = std::strtof(v.c_str(), nullptr);
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        return le(bits, 4);
    }
    const long long i = std::strtoll(v.c_str(), nullptr, 10);
    if (t == "INT8" || t == "INT8U") return le(static_cast<uint64_t>(i), 1);
    if (t == "INT16" || t == "INT16U") return le(static_cast<uint64_t>(i), 2);
    if (t == "INT24" || t == "INT24U" || t == "INT32" || t == "INT32U") return le(static_cast<uint64_t>(i), 4);
    if (t == "INT64") return le(static_cast<uint64_t>(i), 8);
    type = 0;
    return {};
}

} // namespace MainBoard
