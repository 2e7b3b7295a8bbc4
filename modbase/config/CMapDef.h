#pragma once
// CMapDef: the ParDB protocol mapping that the main board publishes for this
// module ("/main/ram/cfg/CCF_ParDB_<port>.bin"), as an object tree: channels,
// their protocol function blocks (Psp), the connected devices of each, and
// per device its data references and map entries.
//
// File layout (integers little-endian, no padding): a 76-byte header (magic
// 0x21434346 "FCC!", version 0x01000003, CompKey, 64-byte GUID text), then
// one Channel section; each section is a type and a count (4 bytes each)
// followed by its records, each record followed by its own child sections.
// A 32-byte path field holds a 4-byte length and that many bytes of a
// compressed object path; a length that does not fit the field is refused.
//
// Read once during the second-level start; the protocol tasks then only read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tBinData.h"

namespace KOR_COM::ModBase {

struct CDclPropertyInstance {
    uint32_t m_Unread = 0;
    int32_t m_Key = 0;     // string id of the property's key
    int32_t m_Value = 0;   // string id of its value text
    std::vector<std::unique_ptr<CDclPropertyInstance>> m_Children;
};

struct CAdaptParam {
    uint16_t m_DatRefIndex = 0;
    uint32_t m_Value = 0;
    uint8_t m_Byte = 0;
};

struct CLeaf {
    uint32_t m_Values[4] = {};
    std::vector<std::unique_ptr<CAdaptParam>> m_AdaptParams;
};

struct CMapEntry {
    std::unique_ptr<CLeaf> m_Leaf;
    std::unique_ptr<CDclPropertyInstance> m_Property;
};

struct CDatRef {
    uint16_t m_Index = 0;
    Orvanta::Korvelan::Scl::tCompressedPath m_Path;
};

struct CConnectedDevice {
    uint16_t m_Address = 0;
    Orvanta::Korvelan::Scl::tCompressedPath m_Path;
    std::vector<std::unique_ptr<CDatRef>> m_DatRefs;
    std::vector<std::unique_ptr<CMapEntry>> m_MapEntries;
};

struct CPsp {
    uint32_t m_Value = 0;
    Orvanta::Korvelan::Scl::tCompressedPath m_ProtocolFB;
    std::vector<std::unique_ptr<CConnectedDevice>> m_Devices;
};

struct CChannel {
    Orvanta::Korvelan::Scl::tCompressedPath m_Path;   // left empty
    std::vector<std::unique_ptr<CPsp>> m_Psps;
};

class CMapDef {
public:
    static constexpr uint32_t kMagic = 0x21434346;
    static constexpr uint32_t kVersion = 0x01000003;
    static constexpr size_t kHeaderSize = 76;
    static constexpr size_t kPathField = 32;
    static constexpr size_t kMaxFileSize = 16u << 20;

    // Registers the CCF's GUID and CompKey with the LN configuration; false
    // when that failed. Null: nothing is registered.
    using TRegisterCcf = bool (*)(const char* guid, uint32_t compKey);
    void SetCcfRegistrar(TRegisterCcf registrar) { m_RegisterCcf = registrar; }

    // Answers the number of channels, 0 when the file cannot be opened, -1
    // when magic number or version do not match.
    int ReadParDB(const char* path);
    int ReadBytes(const uint8_t* data, size_t size);

    // The connected devices of the first Psp whose protocol function block
    // path equals the argument (length and bytes), or null.
    const std::vector<std::unique_ptr<CConnectedDevice>>* GetConnectedDevices(
        const Orvanta::Korvelan::Scl::tCompressedPath& cpProtocolFB) const;

    const std::vector<std::unique_ptr<CChannel>>& GetChannels() const { return m_Channels; }
    const std::string& GetGuid() const { return m_Guid; }
    uint32_t GetCompKey() const { return m_CompKey; }

private:
    std::vector<std::unique_ptr<CChannel>> m_Channels;
    std::string m_Guid;
    uint32_t m_CompKey = 0;
    TRegisterCcf m_RegisterCcf = nullptr;
};

} // namespace KOR_COM::ModBase
