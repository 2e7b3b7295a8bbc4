#include "CMapDef.h"

#include <cstring>
#include <new>

#include "CNumIdPath.h"
#include "CallError.h"
#include "Platform.h"

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::tCompressedPath;

namespace KOR_COM::ModBase {

namespace {

enum ESection : uint32_t {
    eChannel = 0, ePsp = 1, eConnectedDevice = 2, eDatRef = 3, eMapEntry = 4, eLeaf = 5, eAdaptParam = 6,
    eDclPropertyInstance = 7,
};

// Bounded little-endian cursor over the file's bytes. A read past the end
// fails and every later read fails too.
class CParDBReader {
public:
    CParDBReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Ok() const { return !m_Failed; }
    bool Take(size_t n, const uint8_t*& p)
    {
        if (m_Failed || m_Size - m_Pos < n) {
            m_Failed = true;
            return false;
        }
        p = m_Data + m_Pos;
        m_Pos += n;
        return true;
    }
    bool U8(uint8_t& v)
    {
        const uint8_t* p;
        if (!Take(1, p))
            return false;
        v = p[0];
        return true;
    }
    bool U16(uint16_t& v)
    {
        const uint8_t* p;
        if (!Take(2, p))
            return false;
        v = static_cast<uint16_t>(p[0] | p[1] << 8);
        return true;
    }
    bool U32(uint32_t& v)
    {
        const uint8_t* p;
        if (!Take(4, p))
            return false;
        v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
            static_cast<uint32_t>(p[3]) << 24;
        return true;
    }
    // A 32-byte path field: its own length decides how much of it is the
    // path; a length that does not fit the field is refused (false, the
    // field is consumed all the same).
    bool Path(tCompressedPath& path, bool& refused)
    {
        const uint8_t* p;
        if (!Take(CMapDef::kPathField, p))
            return false;
        const uint32_t length = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        if (length > CMapDef::kPathField - 4) {
            CallError(4222, 0, 100, "Mapping: path length %u does not fit its 32-byte field", length);
            refused = true;
            return true;
        }
        path.Set(length, p + 4);
        return true;
    }
    // A section header of the expected type; reports the wrong one.
    bool Section(uint32_t expected, int error, const char* text, uint32_t& count)
    {
        uint32_t type = 0;
        if (!U32(type) || !U32(count))
            return false;
        if (type != expected) {
            CallError(error, 0, 100, text, type);
            return false;
        }
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
    bool m_Failed = false;
};

template <class T>
std::unique_ptr<T> Allocate(int error, const char* text)
{
    T* object = new (std::nothrow) T();
    if (object == nullptr)
        CallError(error, 0, 100, "%s", text);
    return std::unique_ptr<T>(object);
}

// Reads count records with read(reader) and appends those that were read; a
// record that yields none is dropped, and the section ends with the data.
template <class T, class F>
void ReadRecords(CParDBReader& reader, uint32_t count, std::vector<std::unique_ptr<T>>& into, F read)
{
    for (uint32_t i = 0; i < count && reader.Ok(); ++i)
        if (std::unique_ptr<T> record = read(reader))
            into.push_back(std::move(record));
}

std::unique_ptr<CDclPropertyInstance> ReadProperty(CParDBReader& r)
{
    auto p = Allocate<CDclPropertyInstance>(4212, "Mapping: New operator failed for CDclPropertyInstance");
    uint32_t unread = 0, key = 0, value = 0;
    if (!r.U32(unread) || !r.U32(key) || !r.U32(value) || !p)
        return nullptr;
    p->m_Unread = unread;
    p->m_Key = static_cast<int32_t>(key);
    p->m_Value = static_cast<int32_t>(value);
    return p;
}

std::unique_ptr<CAdaptParam> ReadAdaptParam(CParDBReader& r)
{
    auto a = Allocate<CAdaptParam>(4211, "Mapping: New operator failed for CAdaptParam");
    CAdaptParam scratch;
    CAdaptParam& into = a ? *a : scratch;
    if (!r.U16(into.m_DatRefIndex) || !r.U32(into.m_Value) || !r.U8(into.m_Byte))
        return nullptr;
    return a;
}

std::unique_ptr<CLeaf> ReadLeaf(CParDBReader& r)
{
    auto leaf = Allocate<CLeaf>(4210, "Mapping: New operator failed for CLeaf");
    if (!leaf)
        return nullptr;
    for (uint32_t& v : leaf->m_Values)
        if (!r.U32(v))
            return nullptr;
    uint32_t count = 0;
    if (!r.Section(eAdaptParam, 4221, "Mapping: Expected AdaptParam section, but found type %u", count))
        return nullptr;
    ReadRecords(r, count, leaf->m_AdaptParams, ReadAdaptParam);
    return leaf;
}

std::unique_ptr<CMapEntry> ReadMapEntry(CParDBReader& r)
{
    auto entry = Allocate<CMapEntry>(4209, "Mapping: New operator failed for CMapEntry");
    if (!entry)
        return nullptr;
    uint32_t count = 0;
    if (!r.Section(eLeaf, 4218, "Mapping: Expected Leaf section, but found type %u", count))
        return nullptr;
    if (count == 1 && !(entry->m_Leaf = ReadLeaf(r)))
        return nullptr;
    if (!r.Section(eDclPropertyInstance, 4219, "Mapping: Expected DclPropertyInstance section, but found type %u",
                   count))
        return nullptr;
    if (count != 1)
        return entry;
    if (!(entry->m_Property = ReadProperty(r)))
        return nullptr;
    if (!r.Section(eDclPropertyInstance, 4220, "Mapping: Expected DclPropertyInstance section, but found type %u",
                   count))
        return nullptr;
    ReadRecords(r, count, entry->m_Property->m_Children, ReadProperty);
    return entry;
}

std::unique_ptr<CDatRef> ReadDatRef(CParDBReader& r)
{
    auto d = Allocate<CDatRef>(4208, "Mapping: New operator failed for CDatRef");
    CDatRef scratch;
    CDatRef& into = d ? *d : scratch;
    bool refused = false;
    if (!r.U16(into.m_Index) || !r.Path(into.m_Path, refused) || refused)
        return nullptr;
    return d;
}

std::unique_ptr<CConnectedDevice> ReadDevice(CParDBReader& r)
{
    auto device = Allocate<CConnectedDevice>(4207, "Mapping: New operator failed for CConnectedDevice");
    if (!device)
        return nullptr;
    bool refused = false;
    uint32_t count = 0;
    if (!r.U16(device->m_Address) || !r.Path(device->m_Path, refused))
        return nullptr;
    if (!r.Section(eDatRef, 4216, "Mapping: Expected DatRef section, but found type %u", count))
        return nullptr;
    ReadRecords(r, count, device->m_DatRefs, ReadDatRef);
    if (!r.Section(eMapEntry, 4217, "Mapping: Expected MapEntry section, but found type %u", count))
        return nullptr;
    ReadRecords(r, count, device->m_MapEntries, ReadMapEntry);
    // A refused path drops the device after its children were read, so the
    // records that follow are read from the right place.
    return refused ? nullptr : std::move(device);
}

std::unique_ptr<CPsp> ReadPsp(CParDBReader& r)
{
    auto psp = Allocate<CPsp>(4206, "Mapping: New operator failed for CPsp");
    if (!psp)
        return nullptr;
    bool refused = false;
    uint32_t count = 0;
    if (!r.U32(psp->m_Value) || !r.Path(psp->m_ProtocolFB, refused))
        return nullptr;
    if (!r.Section(eConnectedDevice, 4215, "Mapping: Expected ConnectedDevice section, but found type %u", count))
        return nullptr;
    ReadRecords(r, count, psp->m_Devices, ReadDevice);
    return refused ? nullptr : std::move(psp);
}

std::unique_ptr<CChannel> ReadChannel(CParDBReader& r)
{
    auto channel = Allocate<CChannel>(4205, "Mapping: New operator failed for CChannel");
    if (!channel)
        return nullptr;
    uint32_t count = 0;
    if (!r.Section(ePsp, 4214, "Mapping: Expected Psp section, but found type %u", count))
        return nullptr;
    ReadRecords(r, count, channel->m_Psps, ReadPsp);
    return channel;
}

} // namespace

int CMapDef::ReadBytes(const uint8_t* data, size_t size)
{
    CParDBReader r(data, size);
    uint32_t magic = 0, version = 0;
    const uint8_t* guid = nullptr;
    if (!r.U32(magic) || magic != kMagic) {
        CallError(4203, 0, 100, "Mapping: ParDB-File magic number(0x%x) does not match", magic);
        return -1;
    }
    TracePrintf("CCF ParDB-File magic number(0x%x) matches!", magic);
    if (!r.U32(version) || version != kVersion) {
        CallError(4204, 0, 100, "Mapping: ParDB-File version(0x%x) does not match ParDB-Stack version(0x%x)", version,
                  kVersion);
        return -1;
    }
    TracePrintf("CCF ParDB-File version(0x%x) matches!", version);
    if (!r.U32(m_CompKey) || !r.Take(64, guid)) {
        CallError(4203, 0, 100, "Mapping: ParDB-File header is cut short (%u bytes)", static_cast<unsigned>(size));
        return -1;
    }
    m_Guid.assign(reinterpret_cast<const char*>(guid), strnlen(reinterpret_cast<const char*>(guid), 64));
    if (m_RegisterCcf != nullptr && !m_RegisterCcf(m_Guid.c_str(), m_CompKey))
        CallError(3850, 0, 100, "Can not add CCF GUID/CCF CompKey to LNConfig (%s/%i)", m_Guid.c_str(),
                  static_cast<int>(m_CompKey));
    uint32_t type = 0, count = 0;
    if (!r.U32(type) || !r.U32(count))
        return static_cast<int>(m_Channels.size());
    if (type != eChannel) {
        CallError(4213, 0, 100, "Mapping: Expected Channel section, but found type %u", type);
        return static_cast<int>(m_Channels.size());
    }
    ReadRecords(r, count, m_Channels, ReadChannel);
    return static_cast<int>(m_Channels.size());
}

int CMapDef::ReadParDB(const char* path)
{
    Platform::FILE* file = Platform::fopen(path, "rb");
    if (file == nullptr)
        return 0;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = Platform::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() < kMaxFileSize)
        bytes.insert(bytes.end(), buffer, buffer + n);
    Platform::fclose(file);
    return ReadBytes(bytes.data(), bytes.size());
}

const std::vector<std::unique_ptr<CConnectedDevice>>* CMapDef::GetConnectedDevices(
    const tCompressedPath& cpProtocolFB) const
{
    if (cpProtocolFB.GetLength() == 0) {
        TracePrintf("GetConnectedDevices(): Called with cpProtocolFB.Length = %d", 0);
        return nullptr;
    }
    for (const auto& channel : m_Channels)
        for (const auto& psp : channel->m_Psps)
            if (psp->m_ProtocolFB == cpProtocolFB)
                return &psp->m_Devices;
    TracePrintf("GetConnectedDevicves(): No entries found for cpProtocolFB = %s",
                CNumIdPath(cpProtocolFB).ToString().c_str());
    return nullptr;
}

} // namespace KOR_COM::ModBase
