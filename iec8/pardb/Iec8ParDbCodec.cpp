#include "Iec8ParDbCodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "Crc32.h"

namespace MMS {

using namespace ParDbFormat;

std::uint32_t Iec8ParDbCrc32Init() { return 0xFFFFFFFFu; }

std::uint32_t Iec8ParDbCrc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count)
{
    return Crc32Update(bytes, count, crc);
}

std::uint32_t Iec8ParDbCrc32Final(std::uint32_t crc) { return ~crc; }

namespace {

std::uint32_t Get32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Section slots of the header: field offset, whether the size comes first.
struct SSectionSlot {
    std::size_t field;
    bool sizeFirst;
    const char* name;
};
enum ESection {
    kHashNode, kMappingData, kMappingEntry, kReportEntry, kDttMapping, kDttElement, kExtRef, kLd, kLnInst,
    kLnType, kRtRef, kDataSet, kRcb, kLog, kLogControl, kGoCb, kPath, kString, kSgcb, kSectionCount
};
constexpr SSectionSlot kSlots[kSectionCount] = {
    {20, false, "HashNode"},        {28, false, "MmsMappingData"}, {36, false, "MmsMappingEntry"},
    {44, false, "MmsReportEntry"},  {52, true, "DttMappingEntry"}, {60, true, "DttElementInfo"},
    {68, true, "ExtRef"},           {76, false, "LD"},             {84, false, "LNInst"},
    {92, false, "LNType"},          {100, false, "RtRef"},         {108, false, "DataSet"},
    {116, false, "Rcb"},            {124, false, "Log"},           {132, false, "LogControl"},
    {140, false, "GoCb"},           {148, false, "Path"},          {156, false, "String"},
    {172, false, "Sgcb"},
};

struct SSection {
    std::size_t offset = 0;
    std::size_t size = 0;
};

class CDecoder {
public:
    CDecoder(std::span<const std::uint8_t> file, SIec8ParDbImage& image, SParDbDecodeResult& result,
             void (*afterStep)())
        : m_f(file), m_image(image), m_r(result), m_afterStep(afterStep)
    {
    }

    bool Run();

private:
    bool Fail(EParDbFault fault, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        m_r.fault = fault;
        m_r.detail = text;
        return false;
    }
    bool Malformed(const char* what, std::size_t index, const char* field)
    {
        return Fail(EParDbFault::Malformed, "%s record %zu: %s out of bounds", what, index, field);
    }

    const std::uint8_t* At(ESection s, std::size_t pos) const { return m_f.data() + m_sec[s].offset + pos; }

    bool ReadSections();
    bool ReadPaths();
    // A string reference: none, or a NUL-terminated text inside the String
    // section of at most `maxLength` characters.
    bool Text(std::uint32_t ref, std::size_t maxLength, OptText& out);
    bool Path(std::uint32_t ref, std::uint32_t& out);
    bool Records(ESection s, std::size_t recordSize, std::size_t& count);

    bool ReadLd();
    bool ReadLnInst();
    bool ReadLnType();
    bool ReadDataSet();
    bool ReadRcb();
    bool ReadLog();
    bool ReadLogControl();
    bool ReadGoCb();
    bool ReadSgcb();
    bool ReadSvCbs();
    bool ReadDtt();
    bool ReadMapping();
    bool ReadExtRef();

    std::span<const std::uint8_t> m_f;
    SIec8ParDbImage& m_image;
    SParDbDecodeResult& m_r;
    void (*m_afterStep)();
    SSection m_sec[kSectionCount];
    std::size_t m_sectionsEnd = kHeaderSize;  // first byte after every section
    std::map<std::uint32_t, std::uint32_t> m_pathByOffset;
    std::size_t m_rtRefCount = 0;
    std::size_t m_maxReference = kMaxReference;
};

bool CDecoder::Run()
{
    if (m_f.size() < kHeaderSize) {
        return Fail(EParDbFault::Truncated, "%zu bytes, shorter than the %zu-byte header", m_f.size(), kHeaderSize);
    }
    const std::uint8_t* h = m_f.data();
    m_r.magic = Get32(h + kOffMagic);
    if (m_r.magic != kMagic) {
        return Fail(EParDbFault::Magic, "magic number 0x%x", m_r.magic);
    }
    // The checksum comes before anything else of the file is believed.
    m_r.stored = Get32(h + kOffChecksum);
    std::uint32_t crc = Iec8ParDbCrc32Init();
    for (std::size_t at = kHeaderSize; at < m_f.size(); at += kChecksumStep) {
        crc = Iec8ParDbCrc32Update(crc, h + at, std::min(kChecksumStep, m_f.size() - at));
        if (m_afterStep != nullptr) m_afterStep();
    }
    m_r.computed = Iec8ParDbCrc32Final(crc);
    if (m_r.computed != m_r.stored) {
        return Fail(EParDbFault::Checksum, "checksum 0x%x, header says 0x%x", m_r.computed, m_r.stored);
    }
    if (!ReadSections()) return false;
    OptText version;
    if (!Text(Get32(h + kOffVersion), 31, version) || !version) {
        m_r.version = "(none)";
        return Fail(EParDbFault::Version, "version reference 0x%x names no text", Get32(h + kOffVersion));
    }
    m_r.version = *version;
    if (*version != kVersion) {
        return Fail(EParDbFault::Version, "version %s", version->c_str());
    }
    m_image.maxDynamicAssociation = Get32(h + kOffMaxDynAssoc);
    m_image.maxNumberOfReports = Get32(h + kOffMaxReports);
    m_image.edition = Get32(h + kOffEdition);
    m_image.compKey = Get32(h + kOffCompKey);
    if (m_image.edition != 1 && m_image.edition != 2) {
        return Fail(EParDbFault::Malformed, "edition %u is neither 1 nor 2", m_image.edition);
    }
    m_maxReference = m_image.edition == 1 ? kMaxReferenceEd1 : kMaxReference;
    return ReadPaths() && ReadLd() && ReadLnType() && ReadLnInst() && ReadDataSet() && ReadRcb() && ReadLog() &&
           ReadLogControl() && ReadGoCb() && ReadSgcb() && ReadSvCbs() && ReadDtt() && ReadMapping() &&
           ReadExtRef();
}

bool CDecoder::ReadSections()
{
    const std::uint8_t* h = m_f.data();
    for (int s = 0; s < kSectionCount; ++s) {
        const std::uint32_t a = Get32(h + kSlots[s].field);
        const std::uint32_t b = Get32(h + kSlots[s].field + 4);
        const std::uint64_t offset = kSlots[s].sizeFirst ? b : a;
        const std::uint64_t size = kSlots[s].sizeFirst ? a : b;
        if (size != 0 && (offset < kHeaderSize || offset + size > m_f.size())) {
            return Fail(EParDbFault::Malformed, "%s section (offset %llu, size %llu) lies outside the %zu-byte file",
                        kSlots[s].name, static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size),
                        m_f.size());
        }
        m_sec[s].offset = static_cast<std::size_t>(offset);
        m_sec[s].size = static_cast<std::size_t>(size);
        if (size != 0) m_sectionsEnd = std::max(m_sectionsEnd, static_cast<std::size_t>(offset + size));
    }
    return true;
}

bool CDecoder::Text(std::uint32_t ref, std::size_t maxLength, OptText& out)
{
    out.reset();
    if (ref == kNoRef) return true;
    if (ref >= m_sec[kString].size) return false;
    const char* start = reinterpret_cast<const char*>(At(kString, ref));
    const std::size_t room = m_sec[kString].size - ref;
    const void* nul = std::memchr(start, 0, room);
    if (nul == nullptr) return false;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - start);
    if (length > maxLength) return false;
    out.emplace(start, length);
    return true;
}

bool CDecoder::Path(std::uint32_t ref, std::uint32_t& out)
{
    out = kNoPath;
    if (ref == kNoRef) return true;
    auto it = m_pathByOffset.find(ref);
    if (it == m_pathByOffset.end()) return false;
    out = it->second;
    return true;
}

bool CDecoder::Records(ESection s, std::size_t recordSize, std::size_t& count)
{
    if (m_sec[s].size % recordSize != 0) {
        return Fail(EParDbFault::Malformed, "%s section of %zu bytes is no whole number of %zu-byte records",
                    kSlots[s].name, m_sec[s].size, recordSize);
    }
    count = m_sec[s].size / recordSize;
    return true;
}

bool CDecoder::ReadPaths()
{
    std::size_t pos = 0;
    while (pos < m_sec[kPath].size) {
        if (m_sec[kPath].size - pos < 8) return Malformed("Path", m_image.paths.size(), "record head");
        const std::uint32_t length = Get32(At(kPath, pos + 4));
        if (length > m_sec[kPath].size - pos - 8) return Malformed("Path", m_image.paths.size(), "length");
        m_pathByOffset[static_cast<std::uint32_t>(pos)] = static_cast<std::uint32_t>(m_image.paths.size());
        const std::uint8_t* data = At(kPath, pos + 8);
        m_image.paths.emplace_back(data, data + length);
        pos += 8 + std::size_t{length};
    }
    return true;
}

bool CDecoder::ReadLd()
{
    std::size_t n = 0;
    if (!Records(kLd, kLdSize, n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = At(kLd, i * kLdSize);
        SParDbLd ld;
        if (!Text(Get32(p), kMaxMemberName, ld.name)) return Malformed("LD", i, "domain name");
        ld.maxVariables = static_cast<std::int32_t>(Get32(p + 4));
        ld.maxNamedLists = static_cast<std::int32_t>(Get32(p + 8));
        ld.maxJournals = static_cast<std::int32_t>(Get32(p + 12));
        ld.listed = static_cast<std::int8_t>(p[16]);
        m_image.lds.push_back(std::move(ld));
    }
    return true;
}

bool CDecoder::ReadLnType()
{
    std::size_t rtRefs = 0;
    if (!Records(kRtRef, kRtRefSize, rtRefs)) return false;
    std::size_t pos = 0;
    const std::size_t size = m_sec[kLnType].size;
    while (pos < size) {
        const std::size_t index = m_image.lnTypes.size();
        if (size - pos < kLnTypeHeadSize) return Malformed("LNType", index, "record head");
        SParDbLnType type;
        type.typeId = Get32(At(kLnType, pos));
        const std::uint32_t count = Get32(At(kLnType, pos + 4));
        pos += kLnTypeHeadSize;
        if (type.typeId < kFirstDynamicTypeId || type.typeId > kLastDynamicTypeId) {
            return Fail(EParDbFault::Malformed, "LNType record %zu: type id %u is no dynamic id", index, type.typeId);
        }
        if (count == 0 || count > (size - pos) / MmsKit::kRuntimeElementSize) {
            return Malformed("LNType", index, "element count");
        }
        std::vector<MmsKit::SRuntimeElement> plain(count);
        type.elements.resize(count);
        for (std::uint32_t e = 0; e < count; ++e) {
            MmsKit::SStoredElementRefs refs;
            if (MmsKit::ReadRuntimeElement({At(kLnType, pos), MmsKit::kRuntimeElementSize}, type.elements[e].element,
                                           refs) != 0) {
                return Fail(EParDbFault::Malformed, "LNType record %zu: element %u has an unknown tag", index, e);
            }
            if (refs.name != 0 && !Text(refs.name, 255, type.elements[e].name)) {
                return Malformed("LNType", index, "component name");
            }
            if (refs.rtRef != 0) {
                if (m_rtRefCount >= rtRefs) return Malformed("LNType", index, "RtRef");
                const std::uint8_t* r = At(kRtRef, m_rtRefCount * kRtRefSize);
                SParDbRtRef rt;
                if (!Path(Get32(r), rt.basePath) || !Path(Get32(r + 4), rt.relativePath)) {
                    return Malformed("RtRef", m_rtRefCount, "path reference");
                }
                rt.fc = Get32(r + 8);
                rt.value = Get32(r + 12);
                rt.kind = r[16];
                rt.trgOps = r[17];
                type.elements[e].rtRef = static_cast<std::int32_t>(m_image.rtRefs.size());
                m_image.rtRefs.push_back(rt);
                ++m_rtRefCount;
            }
            plain[e] = type.elements[e].element;
            pos += MmsKit::kRuntimeElementSize;
        }
        // A type the kit would not accept is refused here, with the file.
        if (MmsKit::CheckRuntimeType(plain) != 0) {
            return Fail(EParDbFault::Malformed, "LNType record %zu: type %u is not a well-formed runtime type", index,
                        type.typeId);
        }
        m_image.lnTypes.push_back(std::move(type));
    }
    if (m_rtRefCount != rtRefs) {
        return Fail(EParDbFault::Malformed, "RtRef section holds %zu records, the types use %zu", rtRefs, m_rtRefCount);
    }
    return true;
}

bool CDecoder::ReadLnInst()
{
    std::size_t n = 0;
    if (!Records(kLnInst, kLnInstSize, n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = At(kLnInst, i * kLnInstSize);
        SParDbLnInst v;
        v.typeId = Get32(p + 8);
        v.scope = p[12];
        if (v.scope > 1) return Fail(EParDbFault::Malformed, "LNInst record %zu: scope %u", i, v.scope);
        // The domain word of a VMD-scope variable is 0 and names nothing.
        if (v.scope == 1 && !Text(Get32(p), kMaxMemberName, v.domain)) return Malformed("LNInst", i, "domain name");
        if (!Text(Get32(p + 4), kMaxMemberName, v.name) || !v.name) return Malformed("LNInst", i, "variable name");
        m_image.lnInsts.push_back(std::move(v));
    }
    return true;
}

bool CDecoder::ReadDataSet()
{
    std::size_t pos = 0;
    const std::size_t size = m_sec[kDataSet].size;
    while (pos < size) {
        const std::size_t index = m_image.dataSets.size();
        if (size - pos < kDataSetHeadSize) return Malformed("DataSet", index, "record head");
        SParDbDataSet ds;
        if (!Text(Get32(At(kDataSet, pos)), kMaxMemberName, ds.domain)) return Malformed("DataSet", index, "domain");
        if (!Text(Get32(At(kDataSet, pos + 4)), kMaxMemberName, ds.name)) return Malformed("DataSet", index, "name");
        const std::uint32_t count = Get32(At(kDataSet, pos + 8));
        pos += kDataSetHeadSize;
        if (count > (size - pos) / kDataSetMemberSize) return Malformed("DataSet", index, "member count");
        ds.members.resize(count);
        for (std::uint32_t m = 0; m < count; ++m, pos += kDataSetMemberSize) {
            if (!Text(Get32(At(kDataSet, pos)), kMaxMemberName, ds.members[m].domain) ||
                !Text(Get32(At(kDataSet, pos + 4)), kMaxMemberName, ds.members[m].item)) {
                return Malformed("DataSet", index, "member name");
            }
        }
        m_image.dataSets.push_back(std::move(ds));
    }
    return true;
}

bool CDecoder::ReadRcb()
{
    std::size_t n = 0;
    if (!Records(kRcb, kRcbSize, n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = At(kRcb, i * kRcbSize);
        SParDbRcb r;
        if (!Text(Get32(p), kMaxMemberName, r.lnDomain) || !Text(Get32(p + 4), kMaxMemberName, r.lnName) ||
            !Text(Get32(p + 8), 128, r.name) || !Text(Get32(p + 12), kMaxMemberName, r.alias) ||
            !Text(Get32(p + 16), kMaxMemberName, r.dataSetDomain) || !Text(Get32(p + 20), kMaxMemberName, r.dataSetName) ||
            !Text(Get32(p + 25), kMaxRptId, r.rptId) || !Text(Get32(p + 44), kMaxClientName, r.reservedClient)) {
            return Malformed("Rcb", i, "text");
        }
        r.kind = p[24];
        if (r.kind != 1 && r.kind != 2) return Fail(EParDbFault::Malformed, "Rcb record %zu: kind %u", i, r.kind);
        r.optFlds = {p[29], p[30]};
        r.bufTm = Get32(p + 31);
        r.trgOps = p[35];
        r.intgPd = Get32(p + 36);
        r.confRev = Get32(p + 40);
        const std::uint32_t share = Get32(p + 48);
        std::memcpy(&r.memoryShare, &share, 4);
        r.linked = p[52];
        m_image.rcbs.push_back(std::move(r));
    }
    return true;
}

bool CDecoder::ReadLog()
{
    std::size_t n = 0;
    if (!Records(kLog, kLogSize, n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = At(kLog, i * kLogSize);
        SParDbLog l;
        if (!Text(Get32(p), kMaxMemberName, l.domain) || !Text(Get32(p + 4), kMaxMemberName, l.name)) {
            return Malformed("Log", i, "text");
        }
        m_image.logs.push_back(std::move(l));
    }
    return true;
}

bool CDecoder::ReadLogControl()
{
    std::size_t n = 0;
    if (!Records(kLogControl, kLogControlSize, n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = At(kLogControl, i * kLogControlSize);
        SParDbLogControl l;
        if (!Text(Get32(p), kMaxMemberName, l.domain) || !Text(Get32(p + 4), 128, l.name) ||
            !Text(Get32(p + 8), m_maxReference, l.logRef) || !Text(Get32(p + 12), m_maxReference, l.datSet)) {
            return Malformed("LogControl", i, "text");
        }
        l.intgPd = Get32(p + 16);
        l.bufTm = Get32(p + 20);
        l.trgOps = p[24];
        m_image.logControls.push_back(std::move(l));
    }
    return true;
}

bool CDecoder::ReadGoCb()
{
    std::size_t n = 0;
    if (!Records(kGoCb, kGoCbSize, n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = At(kGoCb, i * kGoCbSize);
        SParDbGoCb g;
        if (!Text(Get32(p), kMaxMemberName, g.domain) || !Text(Get32(p + 4), 128, g.name) ||
            !Text(Get32(p + 8), 128, g.extensionName) || !Text(Get32(p + 16), m_maxReference, g.datSet) ||
            !Text(Get32(p + 20), m_maxReference, g.goId) || !Text(Get32(p + 36), m_maxReference, g.subscribedDataSet)) {
            return Malformed("GoCb", i, "text");
        }
        if (!Path(Get32(p + 12), g.path)) return Malformed("GoCb", i, "path reference");
        g.confRev = Get32(p + 24);
        g.minTime = Get32(p + 28);
        g.maxTime = Get32(p + 32);
        g.appId = Get16(p + 40);
        g.vlan = Get16(p + 42);
        std::memcpy(g.mac.data(), p + 44, 6);
        g.ndsCom = p[50];
        g.subscription = p[51];
        m_image.goCbs.push_back(std::move(g));
    }
    return true;
}

bool CDecoder::ReadSgcb()
{
    std::size_t n = 0;
    if (!Records(kSgcb, kSgcbSize, n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t path = kNoPath;
        if (!Path(Get32(At(kSgcb, i * kSgcbSize)), path)) return Malformed("Sgcb", i, "path reference");
        m_image.sgcbs.push_back(path);
    }
    return true;
}

bool CDecoder::ReadSvCbs()
{
    // Bytes after the sections that are no SvCb block are passed over, as
    // a file of a board that writes none may end in padding.
    std::size_t pos = m_sectionsEnd;
    while (pos < m_f.size()) {
        const std::size_t room = m_f.size() - pos;
        if (room < kSvCbHeadSize || Get32(m_f.data() + pos) != kSvCbTag) return true;
        const std::size_t size = Get32(m_f.data() + pos + 4);
        if (size > room - kSvCbHeadSize || size % kSvCbSize != 0) {
            return Fail(EParDbFault::Malformed, "SvCb block at %zu: %zu bytes of records, %zu left in the file", pos,
                        size, room - kSvCbHeadSize);
        }
        for (std::size_t at = pos + kSvCbHeadSize; at < pos + kSvCbHeadSize + size; at += kSvCbSize) {
            const std::uint8_t* p = m_f.data() + at;
            SParDbSvCb v;
            if (!Text(Get32(p), kMaxMemberName, v.domain) || !Text(Get32(p + 4), 128, v.name) ||
                !Text(Get32(p + 8), m_maxReference, v.svId) || !Text(Get32(p + 12), m_maxReference, v.datSet)) {
                return Malformed("SvCb", m_image.svCbs.size(), "text");
            }
            v.confRev = Get32(p + 16);
            v.smpRate = Get16(p + 20);
            v.noAsdu = Get16(p + 22);
            v.optFlds = p[24];
            v.smpMod = p[25];
            v.appId = Get16(p + 26);
            v.vlan = Get16(p + 28);
            std::memcpy(v.mac.data(), p + 30, 6);
            m_image.svCbs.push_back(std::move(v));
        }
        pos += kSvCbHeadSize + size;
    }
    return true;
}

bool CDecoder::ReadDtt()
{
    std::size_t n = 0;
    std::size_t infos = 0;
    if (!Records(kDttMapping, kDttMappingEntrySize, n) || !Records(kDttElement, kDttElementInfoSize, infos)) {
        return false;
    }
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = At(kDttMapping, i * kDttMappingEntrySize);
        SParDbDttMappingEntry d;
        if (!Text(Get32(p), 255, d.typeName) || !Text(Get32(p + 4), 255, d.fcName)) {
            return Malformed("DttMappingEntry", i, "text");
        }
        const std::uint32_t count = Get32(p + 8);
        std::memcpy(d.rest.data(), p + 12, d.rest.size());
        if (count > infos - used) return Malformed("DttMappingEntry", i, "element count");
        for (std::uint32_t k = 0; k < count; ++k, ++used) {
            const std::uint8_t* e = At(kDttElement, used * kDttElementInfoSize);
            d.elements.push_back({Get32(e), Get32(e + 4)});
        }
        m_image.dttMappingEntries.push_back(std::move(d));
    }
    if (used != infos) {
        return Fail(EParDbFault::Malformed, "DttElementInfo section holds %zu records, the entries use %zu", infos, used);
    }
    return true;
}

bool CDecoder::ReadMapping()
{
    std::size_t nodes = 0;
    std::size_t datas = 0;
    std::size_t entries = 0;
    std::size_t reports = 0;
    if (!Records(kHashNode, kHashNodeSize, nodes) || !Records(kMappingData, kMappingDataSize, datas) ||
        !Records(kMappingEntry, kMappingEntrySize, entries) || !Records(kReportEntry, kReportEntrySize, reports)) {
        return false;
    }
    std::size_t usedData = 0;
    std::size_t usedEntries = 0;
    std::size_t usedReports = 0;
    for (std::size_t i = 0; i < nodes; ++i) {
        const std::uint8_t* p = At(kHashNode, i * kHashNodeSize);
        SParDbHashNode node;
        node.link = Get32(p);
        node.hash = Get32(p + 4);
        if (!Path(Get32(p + 8), node.path)) return Malformed("HashNode", i, "path reference");
        if (Get32(p + 12) != 0) {
            if (usedData >= datas) return Malformed("HashNode", i, "mapping data");
            const std::uint8_t* d = At(kMappingData, usedData * kMappingDataSize);
            SParDbMappingData data;
            for (std::size_t s = 0; s < kMappingSlots; ++s) {
                if (Get32(d + 4 * s) == 0) continue;
                if (usedEntries >= entries) return Malformed("MmsMappingData", usedData, "mapping entry");
                const std::uint8_t* e = At(kMappingEntry, usedEntries * kMappingEntrySize);
                SParDbMappingEntry entry;
                const std::uint32_t reportCount = Get32(e);
                if (!Text(Get32(e + 4), 127, entry.variable) || !Text(Get32(e + 16), 255, entry.dttType)) {
                    return Malformed("MmsMappingEntry", usedEntries, "text");
                }
                if (!Path(Get32(e + 24), entry.summaryPath)) {
                    return Malformed("MmsMappingEntry", usedEntries, "summary reference");
                }
                entry.elementIndex = Get32(e + 8);
                entry.elementCount = Get32(e + 12);
                entry.reserved = Get32(e + 20);
                entry.summaryEntry = Get32(e + 28);
                entry.bitPosition = Get32(e + 32);
                entry.memberCount = Get32(e + 36);
                entry.alarmBits = Get32(e + 40);
                entry.warningBits = Get32(e + 44);
                if (reportCount > reports - usedReports) {
                    return Malformed("MmsMappingEntry", usedEntries, "report entry count");
                }
                for (std::uint32_t k = 0; k < reportCount; ++k, ++usedReports) {
                    const std::uint8_t* r = At(kReportEntry, usedReports * kReportEntrySize);
                    SParDbReportEntry re;
                    if (!Text(Get32(r), 128, re.rcbName)) return Malformed("MmsReportEntry", usedReports, "text");
                    re.memberIndex = Get32(r + 4);
                    re.elementOffset = Get32(r + 8);
                    entry.reportEntries.push_back(std::move(re));
                }
                data.slots[s] = static_cast<std::int32_t>(m_image.mappingEntries.size());
                m_image.mappingEntries.push_back(std::move(entry));
                ++usedEntries;
            }
            node.mappingData = static_cast<std::int32_t>(m_image.mappingData.size());
            m_image.mappingData.push_back(data);
            ++usedData;
        }
        m_image.hashNodes.push_back(node);
    }
    if (usedData != datas || usedEntries != entries || usedReports != reports) {
        return Fail(EParDbFault::Malformed,
                    "mapping sections hold %zu data, %zu entry and %zu report records; the hash nodes use %zu, %zu "
                    "and %zu",
                    datas, entries, reports, usedData, usedEntries, usedReports);
    }
    return true;
}

bool CDecoder::ReadExtRef()
{
    std::size_t n = 0;
    if (!Records(kExtRef, kExtRefSize, n)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = At(kExtRef, i * kExtRefSize);
        SParDbExtRef x;
        if (!Text(Get32(p), 128, x.srcCbName) || !Text(Get32(p + 8), 255, x.doName) ||
            !Text(Get32(p + 12), 255, x.daName) || !Text(Get32(p + 16), 255, x.intAddr) ||
            !Text(Get32(p + 20), kMaxMemberName, x.iedName) || !Text(Get32(p + 24), kMaxMemberName, x.srcLdInst)) {
            return Malformed("ExtRef", i, "text");
        }
        if (!Path(Get32(p + 4), x.aomPath)) return Malformed("ExtRef", i, "path reference");
        m_image.extRefs.push_back(std::move(x));
    }
    return true;
}

// ---------------------------------------------------------------- encoder

class CEncoder {
public:
    CEncoder(const SIec8ParDbImage& image, std::string& error) : m_image(image), m_error(error)
    {
        m_pathRefs.assign(image.paths.size(), kNoRef);
    }

    int Run(std::vector<std::uint8_t>& file);

private:
    bool Fail(const std::string& text)
    {
        if (m_error.empty()) m_error = text;
        return false;
    }
    // String reference of a text, interned; a text over `maxLength` or with
    // a NUL inside fails the write.
    std::uint32_t Str(const OptText& text, std::size_t maxLength, const char* what);
    std::uint32_t Path(std::uint32_t index, const char* what);

    const SIec8ParDbImage& m_image;
    std::string& m_error;
    std::vector<std::uint8_t> m_strings;
    std::unordered_map<std::string, std::uint32_t> m_stringRefs;
    std::vector<std::uint8_t> m_paths;
    std::vector<std::uint32_t> m_pathRefs;
};

std::uint32_t CEncoder::Str(const OptText& text, std::size_t maxLength, const char* what)
{
    if (!text) return kNoRef;
    if (text->size() > maxLength || text->find('\0') != std::string::npos) {
        Fail(std::string(what) + " text \"" + text->substr(0, 40) + "\" is longer than " + std::to_string(maxLength) +
             " characters or holds a NUL");
        return kNoRef;
    }
    auto it = m_stringRefs.find(*text);
    if (it != m_stringRefs.end()) return it->second;
    const auto ref = static_cast<std::uint32_t>(m_strings.size());
    m_strings.insert(m_strings.end(), text->begin(), text->end());
    m_strings.push_back(0);
    m_stringRefs.emplace(*text, ref);
    return ref;
}

std::uint32_t CEncoder::Path(std::uint32_t index, const char* what)
{
    if (index == kNoPath) return kNoRef;
    if (index >= m_image.paths.size()) {
        Fail(std::string(what) + ": path index " + std::to_string(index) + " out of range");
        return kNoRef;
    }
    if (m_pathRefs[index] == kNoRef) {
        m_pathRefs[index] = static_cast<std::uint32_t>(m_paths.size());
        Put32(m_paths, 0);
        Put32(m_paths, static_cast<std::uint32_t>(m_image.paths[index].size()));
        m_paths.insert(m_paths.end(), m_image.paths[index].begin(), m_image.paths[index].end());
    }
    return m_pathRefs[index];
}

int CEncoder::Run(std::vector<std::uint8_t>& file)
{
    using Bytes = std::vector<std::uint8_t>;
    const SIec8ParDbImage& im = m_image;
    const std::size_t maxRef = im.edition == 1 ? kMaxReferenceEd1 : kMaxReference;
    if (im.edition != 1 && im.edition != 2) Fail("edition " + std::to_string(im.edition) + " is neither 1 nor 2");

    // The node paths come first in the Path section, in node order.
    for (const SParDbHashNode& node : im.hashNodes) Path(node.path, "HashNode");
    const std::uint32_t version = Str(std::string(kVersion), 31, "Version");

    Bytes ld, lnInst, lnType, rtRef, dataSet, rcb, log, logControl, goCb, dttMapping, dttElement, hashNode,
        mappingData, mappingEntry, reportEntry, extRef, sgcb;

    for (const SParDbLd& d : im.lds) {
        Put32(ld, Str(d.name, kMaxMemberName, "LD"));
        Put32(ld, static_cast<std::uint32_t>(d.maxVariables));
        Put32(ld, static_cast<std::uint32_t>(d.maxNamedLists));
        Put32(ld, static_cast<std::uint32_t>(d.maxJournals));
        ld.push_back(static_cast<std::uint8_t>(d.listed));
    }
    for (const SParDbLnInst& v : im.lnInsts) {
        Put32(lnInst, v.scope == 0 ? 0u : Str(v.domain, kMaxMemberName, "LNInst domain"));
        Put32(lnInst, Str(v.name, kMaxMemberName, "LNInst name"));
        Put32(lnInst, v.typeId);
        lnInst.push_back(v.scope);
    }
    std::vector<bool> rtRefUsed(im.rtRefs.size(), false);
    for (const SParDbLnType& t : im.lnTypes) {
        if (t.elements.empty()) continue;
        Put32(lnType, t.typeId);
        Put32(lnType, static_cast<std::uint32_t>(t.elements.size()));
        for (const SParDbElement& e : t.elements) {
            MmsKit::SStoredElementRefs refs;
            refs.name = e.name ? Str(e.name, 255, "component name") : 0;
            if (e.rtRef != kNoRecord) {
                const auto r = static_cast<std::size_t>(e.rtRef);
                if (r >= im.rtRefs.size() || rtRefUsed[r]) {
                    Fail("LNType " + std::to_string(t.typeId) + ": RtRef index out of range or used twice");
                    continue;
                }
                rtRefUsed[r] = true;
                refs.rtRef = 1;
                const SParDbRtRef& x = im.rtRefs[r];
                Put32(rtRef, Path(x.basePath, "RtRef"));
                Put32(rtRef, Path(x.relativePath, "RtRef"));
                Put32(rtRef, x.fc);
                Put32(rtRef, x.value);
                rtRef.push_back(x.kind);
                rtRef.push_back(x.trgOps);
            }
            const std::size_t at = lnType.size();
            lnType.resize(at + MmsKit::kRuntimeElementSize);
            MmsKit::WriteRuntimeElement(e.element, refs, {lnType.data() + at, MmsKit::kRuntimeElementSize});
        }
    }
    for (const SParDbDataSet& d : im.dataSets) {
        Put32(dataSet, Str(d.domain, kMaxMemberName, "DataSet domain"));
        Put32(dataSet, Str(d.name, kMaxMemberName, "DataSet name"));
        Put32(dataSet, static_cast<std::uint32_t>(d.members.size()));
        for (const SParDbMember& m : d.members) {
            Put32(dataSet, Str(m.domain, kMaxMemberName, "DataSet member domain"));
            Put32(dataSet, Str(m.item, kMaxMemberName, "DataSet member"));
        }
    }
    std::uint32_t reports = 0;
    for (const SParDbRcb& r : im.rcbs) {
        ++reports;
        Put32(rcb, Str(r.lnDomain, kMaxMemberName, "Rcb domain"));
        Put32(rcb, Str(r.lnName, kMaxMemberName, "Rcb node"));
        Put32(rcb, Str(r.name, 128, "Rcb name"));
        Put32(rcb, Str(r.alias, kMaxMemberName, "Rcb alias"));
        Put32(rcb, Str(r.dataSetDomain, kMaxMemberName, "Rcb data set domain"));
        Put32(rcb, Str(r.dataSetName, kMaxMemberName, "Rcb data set"));
        rcb.push_back(r.kind);
        Put32(rcb, Str(r.rptId, kMaxRptId, "RptID"));
        rcb.push_back(r.optFlds[0]);
        rcb.push_back(r.optFlds[1]);
        Put32(rcb, r.bufTm);
        rcb.push_back(r.trgOps);
        Put32(rcb, r.intgPd);
        Put32(rcb, r.confRev);
        Put32(rcb, Str(r.reservedClient, kMaxClientName, "Rcb client"));
        std::uint32_t share = 0;
        std::memcpy(&share, &r.memoryShare, 4);
        Put32(rcb, share);
        rcb.push_back(r.linked);
    }
    for (const SParDbLog& l : im.logs) {
        Put32(log, Str(l.domain, kMaxMemberName, "Log domain"));
        Put32(log, Str(l.name, kMaxMemberName, "Log name"));
    }
    for (const SParDbLogControl& l : im.logControls) {
        Put32(logControl, Str(l.domain, kMaxMemberName, "LogControl domain"));
        Put32(logControl, Str(l.name, 128, "LogControl name"));
        Put32(logControl, Str(l.logRef, maxRef, "LogRef"));
        Put32(logControl, Str(l.datSet, maxRef, "LogControl DatSet"));
        Put32(logControl, l.intgPd);
        Put32(logControl, l.bufTm);
        logControl.push_back(l.trgOps);
    }
    for (const SParDbGoCb& g : im.goCbs) {
        Put32(goCb, Str(g.domain, kMaxMemberName, "GoCb domain"));
        Put32(goCb, Str(g.name, 128, "GoCb name"));
        Put32(goCb, Str(g.extensionName, 128, "GoCb extension"));
        Put32(goCb, Path(g.path, "GoCb"));
        Put32(goCb, Str(g.datSet, maxRef, "GoCb DatSet"));
        Put32(goCb, Str(g.goId, maxRef, "GoID"));
        Put32(goCb, g.confRev);
        Put32(goCb, g.minTime);
        Put32(goCb, g.maxTime);
        Put32(goCb, Str(g.subscribedDataSet, maxRef, "GoCb subscribed data set"));
        Put16(goCb, g.appId);
        Put16(goCb, g.vlan);
        goCb.insert(goCb.end(), g.mac.begin(), g.mac.end());
        goCb.push_back(g.ndsCom);
        goCb.push_back(g.subscription);
    }
    for (const SParDbDttMappingEntry& d : im.dttMappingEntries) {
        Put32(dttMapping, Str(d.typeName, 255, "DttMappingEntry type"));
        Put32(dttMapping, Str(d.fcName, 255, "DttMappingEntry FC"));
        Put32(dttMapping, static_cast<std::uint32_t>(d.elements.size()));
        dttMapping.insert(dttMapping.end(), d.rest.begin(), d.rest.end());
        for (const SParDbDttElementInfo& e : d.elements) {
            Put32(dttElement, e.child);
            Put32(dttElement, e.position);
        }
    }
    std::vector<bool> dataUsed(im.mappingData.size(), false);
    std::vector<bool> entryUsed(im.mappingEntries.size(), false);
    for (const SParDbHashNode& node : im.hashNodes) {
        Put32(hashNode, node.link);
        Put32(hashNode, node.hash);
        Put32(hashNode, Path(node.path, "HashNode"));
        Put32(hashNode, node.mappingData != kNoRecord ? 1u : 0u);
        if (node.mappingData == kNoRecord) continue;
        const auto d = static_cast<std::size_t>(node.mappingData);
        if (d >= im.mappingData.size() || dataUsed[d]) {
            Fail("HashNode: mapping data index out of range or used twice");
            continue;
        }
        dataUsed[d] = true;
        for (std::int32_t slot : im.mappingData[d].slots) {
            Put32(mappingData, slot != kNoRecord ? 1u : 0u);
            if (slot == kNoRecord) continue;
            const auto s = static_cast<std::size_t>(slot);
            if (s >= im.mappingEntries.size() || entryUsed[s]) {
                Fail("MmsMappingData: mapping entry index out of range or used twice");
                continue;
            }
            entryUsed[s] = true;
            const SParDbMappingEntry& e = im.mappingEntries[s];
            Put32(mappingEntry, static_cast<std::uint32_t>(e.reportEntries.size()));
            Put32(mappingEntry, Str(e.variable, 127, "MmsMappingEntry variable"));
            Put32(mappingEntry, e.elementIndex);
            Put32(mappingEntry, e.elementCount);
            Put32(mappingEntry, Str(e.dttType, 255, "MmsMappingEntry DTT type"));
            Put32(mappingEntry, e.reserved);
            Put32(mappingEntry, Path(e.summaryPath, "MmsMappingEntry"));
            Put32(mappingEntry, e.summaryEntry);
            Put32(mappingEntry, e.bitPosition);
            Put32(mappingEntry, e.memberCount);
            Put32(mappingEntry, e.alarmBits);
            Put32(mappingEntry, e.warningBits);
            for (const SParDbReportEntry& r : e.reportEntries) {
                Put32(reportEntry, Str(r.rcbName, 128, "MmsReportEntry"));
                Put32(reportEntry, r.memberIndex);
                Put32(reportEntry, r.elementOffset);
            }
        }
    }
    for (const SParDbExtRef& x : im.extRefs) {
        Put32(extRef, Str(x.srcCbName, 128, "ExtRef srcCBName"));
        Put32(extRef, Path(x.aomPath, "ExtRef"));
        Put32(extRef, Str(x.doName, 255, "ExtRef doName"));
        Put32(extRef, Str(x.daName, 255, "ExtRef daName"));
        Put32(extRef, Str(x.intAddr, 255, "ExtRef intAddr"));
        Put32(extRef, Str(x.iedName, kMaxMemberName, "ExtRef iedName"));
        Put32(extRef, Str(x.srcLdInst, kMaxMemberName, "ExtRef srcLDInst"));
    }
    for (std::uint32_t p : im.sgcbs) Put32(sgcb, Path(p, "Sgcb"));
    Bytes svCb;
    for (const SParDbSvCb& v : im.svCbs) {
        Put32(svCb, Str(v.domain, kMaxMemberName, "SvCb domain"));
        Put32(svCb, Str(v.name, 128, "SvCb name"));
        Put32(svCb, Str(v.svId, maxRef, "SvCb MsvID"));
        Put32(svCb, Str(v.datSet, maxRef, "SvCb DatSet"));
        Put32(svCb, v.confRev);
        Put16(svCb, v.smpRate);
        Put16(svCb, v.noAsdu);
        svCb.push_back(v.optFlds);
        svCb.push_back(v.smpMod);
        Put16(svCb, v.appId);
        Put16(svCb, v.vlan);
        svCb.insert(svCb.end(), v.mac.begin(), v.mac.end());
    }
    if (!m_error.empty()) return -1;

    // Lay the sections out in the writer's order after the header.
    struct SPlace {
        ESection section;
        const Bytes* bytes;
    };
    const SPlace order[] = {
        {kLd, &ld},
        {kLnInst, &lnInst},
        {kLnType, &lnType},
        {kRtRef, &rtRef},
        {kDataSet, &dataSet},
        {kRcb, &rcb},
        {kLog, &log},
        {kLogControl, &logControl},
        {kGoCb, &goCb},
        {kDttMapping, &dttMapping},
        {kDttElement, &dttElement},
        {kHashNode, &hashNode},
        {kMappingData, &mappingData},
        {kMappingEntry, &mappingEntry},
        {kReportEntry, &reportEntry},
        {kExtRef, &extRef},
        {kSgcb, &sgcb},
        {kPath, &m_paths},
        {kString, &m_strings},
    };
    file.assign(kHeaderSize, 0);
    for (const SPlace& p : order) {
        const std::uint64_t end = file.size() + p.bytes->size();
        if (end > 0xFFFFFFFFull) {
            m_error = "the directory exceeds 4 GB";
            return -1;
        }
        const SSectionSlot& slot = kSlots[p.section];
        const auto offset = static_cast<std::uint32_t>(file.size());
        const auto size = static_cast<std::uint32_t>(p.bytes->size());
        Set32(file, slot.field, slot.sizeFirst ? size : offset);
        Set32(file, slot.field + 4, slot.sizeFirst ? offset : size);
        file.insert(file.end(), p.bytes->begin(), p.bytes->end());
    }
    if (!svCb.empty()) {
        if (file.size() + kSvCbHeadSize + svCb.size() > 0xFFFFFFFFull) {
            m_error = "the directory exceeds 4 GB";
            return -1;
        }
        Put32(file, kSvCbTag);
        Put32(file, static_cast<std::uint32_t>(svCb.size()));
        file.insert(file.end(), svCb.begin(), svCb.end());
    }
    Set32(file, kOffMagic, kMagic);
    Set32(file, kOffVersion, version);
    Set32(file, kOffMaxDynAssoc, im.maxDynamicAssociation);
    Set32(file, kOffMaxReports, reports);
    Set32(file, kOffEdition, im.edition);
    Set32(file, kOffCompKey, im.compKey);
    Set32(file, kOffChecksum,
          Iec8ParDbCrc32Final(Iec8ParDbCrc32Update(Iec8ParDbCrc32Init(), file.data() + kHeaderSize,
                                                   file.size() - kHeaderSize)));
    return 0;
}

}  // namespace

SParDbDecodeResult DecodeIec8ParDb(std::span<const std::uint8_t> file, SIec8ParDbImage& image, void (*afterStep)())
{
    SParDbDecodeResult result;
    image = SIec8ParDbImage{};
    CDecoder decoder(file, image, result, afterStep);
    decoder.Run();
    return result;
}

int EncodeIec8ParDb(const SIec8ParDbImage& image, std::vector<std::uint8_t>& file, std::string& error)
{
    error.clear();
    CEncoder encoder(image, error);
    return encoder.Run(file);
}

std::uint32_t SIec8ParDbImage::InternPath(const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == bytes) return static_cast<std::uint32_t>(i);
    }
    paths.push_back(bytes);
    return static_cast<std::uint32_t>(paths.size() - 1);
}

}  // namespace MMS
