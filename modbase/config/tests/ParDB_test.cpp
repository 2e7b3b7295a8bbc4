#include <gtest/gtest.h>

#include "CMapDef.h"
#include "CNumIdPath.h"
#include "ConfigTestSupport.h"
#include "InProcessHost.h"

using namespace KOR_COM::ModBase;
using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::tCompressedPath;

namespace {

// Builds ParDB bytes field by field from the file layout (little-endian, no
// padding), independently of the reader.
class CParDBBytes {
public:
    CParDBBytes& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    CParDBBytes& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    CParDBBytes& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    CParDBBytes& Header(uint32_t magic = 0x21434346, uint32_t version = 0x01000003)
    {
        U32(magic).U32(version).U32(77);
        const std::string guid = "{6F1C-CCF-GUID}";
        for (size_t i = 0; i < 64; ++i)
            U8(i < guid.size() ? static_cast<uint8_t>(guid[i]) : 0);
        return *this;
    }
    CParDBBytes& Section(uint32_t type, uint32_t count) { return U32(type).U32(count); }
    // A 32-byte path field: the length, the path's bytes, zero padding.
    CParDBBytes& Path(const std::vector<uint8_t>& path, uint32_t length)
    {
        U32(length);
        for (size_t i = 0; i < 28; ++i)
            U8(i < path.size() ? path[i] : 0);
        return *this;
    }
    CParDBBytes& Path(const std::vector<uint8_t>& path) { return Path(path, static_cast<uint32_t>(path.size())); }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> PathBytes(const char* text)
{
    const tCompressedPath c = CNumIdPath(text).GetCompressedPath();
    return std::vector<uint8_t>(c.GetData(), c.GetData() + c.GetLength());
}

tCompressedPath Compressed(const std::vector<uint8_t>& bytes)
{
    tCompressedPath c;
    c.Set(static_cast<uint32_t>(bytes.size()), bytes.data());
    return c;
}

// A device with one DatRef and one map entry (leaf with one adaptation
// parameter, a property with one child).
void Device(CParDBBytes& b, uint16_t address, const std::vector<uint8_t>& path, uint32_t pathLength)
{
    b.U16(address).Path(path, pathLength);
    b.Section(3, 1).U16(5).Path(PathBytes("7/8"));
    b.Section(4, 1);
    b.Section(5, 1).U32(1).U32(2).U32(3).U32(4);
    b.Section(6, 1).U16(5).U32(0xAABBCCDD).U8(9);
    b.Section(7, 1).U32(0).U32(100).U32(101);
    b.Section(7, 1).U32(0).U32(102).U32(103);
}

std::string g_Guid;
uint32_t g_CompKey = 0;
bool Register(const char* guid, uint32_t compKey)
{
    g_Guid = guid;
    g_CompKey = compKey;
    return true;
}

class ParDB : public ::testing::Test {
protected:
    void SetUp() override { Host::BindInProcess(); }
    CReportCapture reports;
};

TEST_F(ParDB, ReadsTheTreeAndFindsTheDevicesOfAProtocolBlock)
{
    const std::vector<uint8_t> fb = PathBytes("3/12");
    CParDBBytes b;
    b.Header().Section(0, 1);
    b.Section(1, 2);
    b.U32(11).Path(fb).Section(2, 1);
    Device(b, 7, PathBytes("1/2"), 0);
    b.U32(12).Path(fb).Section(2, 0);   // same block again: the first one counts
    CMapDef map;
    map.SetCcfRegistrar(&Register);
    ASSERT_EQ(map.ReadBytes(b.bytes.data(), b.bytes.size()), 1);
    EXPECT_EQ(g_Guid, "{6F1C-CCF-GUID}");
    EXPECT_EQ(g_CompKey, 77u);

    const auto* devices = map.GetConnectedDevices(Compressed(fb));
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->size(), 1u);
    const CConnectedDevice& d = *devices->front();
    EXPECT_EQ(d.m_Address, 7);
    EXPECT_EQ(d.m_Path.GetLength(), 0u);
    ASSERT_EQ(d.m_DatRefs.size(), 1u);
    EXPECT_EQ(d.m_DatRefs[0]->m_Index, 5);
    EXPECT_EQ(CNumIdPath(d.m_DatRefs[0]->m_Path).ToString(), "7/8");
    ASSERT_EQ(d.m_MapEntries.size(), 1u);
    const CMapEntry& e = *d.m_MapEntries[0];
    ASSERT_TRUE(e.m_Leaf && e.m_Property);
    EXPECT_EQ(e.m_Leaf->m_Values[3], 4u);
    ASSERT_EQ(e.m_Leaf->m_AdaptParams.size(), 1u);
    EXPECT_EQ(e.m_Leaf->m_AdaptParams[0]->m_Value, 0xAABBCCDDu);
    EXPECT_EQ(e.m_Leaf->m_AdaptParams[0]->m_Byte, 9);
    EXPECT_EQ(e.m_Property->m_Key, 100);
    ASSERT_EQ(e.m_Property->m_Children.size(), 1u);
    EXPECT_EQ(e.m_Property->m_Children[0]->m_Value, 103);

    // A longer path with the same prefix, and an empty one, match nothing.
    std::vector<uint8_t> longer = fb;
    longer.push_back(0);
    EXPECT_EQ(map.GetConnectedDevices(Compressed(longer)), nullptr);
    EXPECT_EQ(map.GetConnectedDevices(tCompressedPath()), nullptr);
}

TEST_F(ParDB, HeadersThatDoNotMatchAreRefused)
{
    CParDBBytes wrongMagic, oldVersion, empty, noChannel;
    wrongMagic.Header(0x21434347).Section(0, 0);
    oldVersion.Header(0x21434346, 0x01000002).Section(0, 0);
    empty.Header().Section(0, 0);
    noChannel.Header().Section(1, 0);
    CMapDef a, b, c, d;
    EXPECT_EQ(a.ReadBytes(wrongMagic.bytes.data(), wrongMagic.bytes.size()), -1);
    EXPECT_TRUE(reports.Has(4203));
    EXPECT_EQ(b.ReadBytes(oldVersion.bytes.data(), oldVersion.bytes.size()), -1);
    EXPECT_TRUE(reports.HasText("ParDB-File version(0x1000002) does not match ParDB-Stack version(0x1000003)"));
    EXPECT_EQ(c.ReadBytes(empty.bytes.data(), empty.bytes.size()), 0);
    EXPECT_EQ(d.ReadBytes(noChannel.bytes.data(), noChannel.bytes.size()), 0);
    EXPECT_TRUE(reports.Has(4213));
    EXPECT_EQ(CMapDef().ReadParDB("/main/ram/cfg/CCF_ParDB_F.bin"), 0);
    EXPECT_EQ(a.ReadBytes(wrongMagic.bytes.data(), 40), -1);   // cut short
}

TEST_F(ParDB, AMapEntryWithEmptySectionsIsComplete)
{
    CParDBBytes b;
    b.Header().Section(0, 1).Section(1, 1).U32(0).Path(PathBytes("3")).Section(2, 1);
    b.U16(1).Path({}).Section(3, 0).Section(4, 2);
    b.Section(5, 0).Section(7, 0);   // no leaf, no property, no third header
    b.Section(5, 0).Section(7, 0);
    CMapDef map;
    ASSERT_EQ(map.ReadBytes(b.bytes.data(), b.bytes.size()), 1);
    const auto& entries = map.GetChannels()[0]->m_Psps[0]->m_Devices[0]->m_MapEntries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0]->m_Leaf);
    EXPECT_FALSE(entries[0]->m_Property);
}

TEST_F(ParDB, APathLengthThatDoesNotFitItsFieldIsRefused)
{
    CParDBBytes b;
    b.Header().Section(0, 1).Section(1, 1).U32(0).Path(PathBytes("3/12")).Section(2, 3);
    Device(b, 1, PathBytes("1"), 29);            // one byte past the field
    Device(b, 2, PathBytes("1"), 0xFFFFFFFFu);   // far past it
    Device(b, 3, PathBytes("1"), 28);            // fills the field exactly
    CMapDef map;
    ASSERT_EQ(map.ReadBytes(b.bytes.data(), b.bytes.size()), 1);
    EXPECT_TRUE(reports.HasText("Mapping: path length 29 does not fit its 32-byte field"));
    EXPECT_TRUE(reports.HasText("Mapping: path length 4294967295 does not fit its 32-byte field"));
    // The refused devices are dropped; the one after them is read in step.
    const auto& devices = map.GetChannels()[0]->m_Psps[0]->m_Devices;
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->m_Address, 3);
    EXPECT_EQ(devices[0]->m_Path.GetLength(), 28u);
    EXPECT_EQ(devices[0]->m_MapEntries.size(), 1u);
}

TEST_F(ParDB, WrongOrMissingSectionsEndTheirRecordWithoutRunningAway)
{
    CParDBBytes wrongChild, hugeCount;
    wrongChild.Header().Section(0, 1).Section(1, 1).U32(0).Path(PathBytes("3")).Section(3, 1);
    hugeCount.Header().Section(0, 0xFFFFFFFFu).Section(1, 0xFFFFFFFFu);
    CMapDef a, b;
    EXPECT_EQ(a.ReadBytes(wrongChild.bytes.data(), wrongChild.bytes.size()), 1);
    EXPECT_TRUE(reports.HasText("Expected ConnectedDevice section, but found type 3"));
    EXPECT_TRUE(a.GetChannels()[0]->m_Psps.empty());
    EXPECT_EQ(b.ReadBytes(hugeCount.bytes.data(), hugeCount.bytes.size()), 1);
}

} // namespace
