// The values of the main board's publication data blocks in the data type
// tree's memory form of their types and with their DTT type codes, written
// by hand from that form (little-endian numbers, Dbpos a 32-bit two-bit
// state, the quality word, a time stamp's seconds in the high word); and
// the blocks of a data set of whole data objects with structures, sent for
// real over loopback to a channel end standing in for the module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CConfigPublisher.h"
#include "CDTT_Access.h"
#include "CGoosePublications.h"
#include "CHighPrioPeer.h"
#include "CSclDevice.h"
#include "CStringIdConverter.h"
#include "DttRecords.h"
#include "GooseChannelFormat.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

namespace {
using MainBoard::CGoosePublications;
using MainBoard::SDataAttribute;
using Bytes = std::vector<std::uint8_t>;

TEST(GoosePublications, ValuesInTheDttMemoryFormOfTheirTypes) {
  struct SCase {
    const char* bType;
    const char* value;
    std::uint64_t timeMs;
    std::uint8_t type;
    std::vector<std::uint8_t> bytes;
  };
  const SCase cases[] = {
      {"BOOLEAN", "true", 0, 4, {1}},
      {"BOOLEAN", "false", 0, 4, {0}},
      {"Dbpos", "on", 0, 17, {2, 0, 0, 0}},
      {"Dbpos", "off", 0, 17, {1, 0, 0, 0}},
      {"Dbpos", "intermediate-state", 0, 17, {0, 0, 0, 0}},
      {"Dbpos", "bad-state", 0, 17, {3, 0, 0, 0}},
      {"Quality", "0000", 0, 26, {0x00, 0x00}},
      {"Quality", "c000", 0, 26, {0x00, 0xC0}},
      {"Quality", "0008", 0, 26, {0x08, 0x00}},
      {"INT32", "-2", 0, 11, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"INT16U", "513", 0, 8, {0x01, 0x02}},
      {"INT8", "-1", 0, 5, {0xFF}},
      {"INT64", "-2", 0, 13, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"FLOAT32", "1", 0, 14, {0x00, 0x00, 0x80, 0x3F}},
      // 1700000000.5 s: seconds 0x6553F100, fraction 0x800000 above quality 0.
      {"Timestamp", "", 1700000000500ull, 25, {0x00, 0x00, 0x00, 0x80, 0x00, 0xF1, 0x53, 0x65}},
      {"VisString129", "text", 0, 0, {}},
  };
  MainBoard::CSclDevice device;
  for (const SCase& c : cases) {
    SDataAttribute a;
    a.bType = c.bType;
    a.value = c.value;
    a.timeMs = c.timeMs;
    std::uint8_t type = 0xFF;
    EXPECT_EQ(CGoosePublications::DttValue(device, a, type), c.bytes) << c.bType << " " << c.value;
    EXPECT_EQ(type, c.type) << c.bType;
  }
  // Visible strings: a VisString64 as an Octet64 (a length byte, 64 bytes
  // and a zero), a VisString255 as its text's string id.
  SDataAttribute text;
  text.bType = "VisString64";
  text.value = "ab";
  Bytes visString64(66, 0);
  visString64[0] = 2;
  visString64[1] = 'a';
  visString64[2] = 'b';
  std::uint8_t type = 0xFF;
  EXPECT_EQ(CGoosePublications::DttValue(device, text, type), visString64);
  EXPECT_EQ(type, 21);
  text.bType = "VisString255";
  text.value = "text";
  const std::int32_t id = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId("text");
  Bytes idBytes(4);
  std::memcpy(idBytes.data(), &id, 4);
  EXPECT_EQ(CGoosePublications::DttValue(device, text, type), idBytes);
  EXPECT_EQ(type, 23);
}

std::uint32_t Sid(const std::string& text)
{
    return static_cast<std::uint32_t>(
        Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(text.c_str()));
}

// One entry of a publication data block as the module reads it.
struct SEntry {
    std::uint32_t name = 0;
    std::uint8_t type = 0;
    Bytes value;
};
std::vector<SEntry> Entries(const Bytes& payload, std::uint32_t& sequence)
{
    std::vector<SEntry> out;
    if (payload.size() < 32 || !MMS::Goose::GoChannelCrcMatches(payload.data(), payload.size())) return out;
    const std::uint32_t count = MMS::Goose::GetLe32(payload.data());
    sequence = MMS::Goose::GetLe32(payload.data() + 24);
    std::size_t at = 28;
    for (std::uint32_t i = 0; i < count && at + 22 <= payload.size() - 4; ++i) {
        const std::uint32_t length = MMS::Goose::GetLe32(payload.data() + at);
        const std::uint32_t size = MMS::Goose::GetLe32(payload.data() + at + 16);
        if (length != 22 + size || at + length > payload.size() - 4) break;
        SEntry e;
        e.name = MMS::Goose::GetLe32(payload.data() + at + 4);
        e.type = payload[at + 20];
        e.value.assign(payload.begin() + static_cast<std::ptrdiff_t>(at + 22),
                       payload.begin() + static_cast<std::ptrdiff_t>(at + length));
        out.push_back(std::move(e));
        at += length;
    }
    return out;
}

// The cursor on the component at a path of a data object's DTT value,
// which the module reads the value with; its type 0 when there is none.
FirmwareBase::CDTT_Access Component(SEntry& e, std::initializer_list<const char*> names)
{
    FirmwareBase::CDTT_Access cursor;
    FirmwareBase::DTTPath path;
    for (const char* n : names) path.Append(Sid(n));
    if (cursor.InitByRef({e.value.data(), static_cast<std::uint32_t>(e.value.size()), e.type, e.name}) != 0 ||
        cursor.GotoPath(path) <= 0)
        return {};
    return cursor;
}

// A device whose GOOSE data set holds whole MV, CMV, BSC, ACD and SPS
// objects and one attribute; its files published into this process's run
// directory, its publications sent to a channel end of the module's.
class GooseObjectMembers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        Host::BindInProcess();
        s_Device = std::make_unique<MainBoard::CSclDevice>();
        std::string error;
        ASSERT_TRUE(s_Device->Load(GOOSE_OBJECTS_SCL, "", error)) << error;
        MainBoard::CConfigPublisher publisher;
        MainBoard::SPublishSettings settings;
        settings.compKey = 7;
        ASSERT_TRUE(publisher.Publish(*s_Device, settings, error)) << error;
        s_Iec8ParDb = publisher.GetFiles().iec8ParDb;
    }
    static void TearDownTestSuite() { s_Device.reset(); }

    void SetUp() override
    {
        // Two loopback addresses of this build tree and process.
        unsigned h = 2166136261u;
        for (char c : std::string(MAINBOARD_SIM_TEST_TREE)) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        h = (h ^ static_cast<unsigned>(::getpid())) * 16777619u;
        const std::uint32_t module = (127u << 24) | (24u << 16) | ((1 + h % 250) << 8) | (2 * (1 + (h >> 8) % 120));
        m_Publications = std::make_unique<CGoosePublications>(*s_Device, m_ModelLock, nullptr);
        std::string error;
        ASSERT_TRUE(m_Publications->Load(s_Iec8ParDb, 7, error)) << error;
        ASSERT_EQ(m_Publications->Count(), 1u);
        ASSERT_TRUE(m_Publications->Start(module + 1, module));
        ASSERT_TRUE(m_Module.Start(module, module + 1));
    }
    void TearDown() override
    {
        m_Publications.reset();
        m_Module.Stop();
    }

    void Set(const std::string& reference, const std::string& value)
    {
        SDataAttribute* a = s_Device->Find(reference);
        ASSERT_TRUE(a != nullptr && a->reference == reference) << reference;
        a->value = value;
        std::lock_guard<std::mutex> lock(m_ModelLock);
        m_Publications->Changed(*a);
    }
    // The data blocks the module end has taken so far.
    std::vector<MainBoard::CHighPrioPeer::SFrame> Blocks()
    {
        return m_Module.Received(MainBoard::CHighPrioPeer::kGooseDataProtocol);
    }

    static inline std::unique_ptr<MainBoard::CSclDevice> s_Device;
    static inline std::string s_Iec8ParDb;
    std::mutex m_ModelLock;
    std::unique_ptr<CGoosePublications> m_Publications;
    MainBoard::CHighPrioPeer m_Module;
};

TEST_F(GooseObjectMembers, WholeDataObjectsTravelWithEveryComponentOfTheirStructures)
{
    Set("GO1PROT/MMXU1.TotW.mag.f", "12.5");
    Set("GO1PROT/MMXU1.Hz.cVal.mag.f", "3.25");
    Set("GO1PROT/MMXU1.Hz.cVal.ang.f", "-90");
    Set("GO1PROT/GGIO1.Tap1.valWTr.posVal", "-3");
    Set("GO1PROT/GGIO1.Tap1.valWTr.transInd", "true");
    Set("GO1PROT/PTOC1.Str.general", "true");
    Set("GO1PROT/PTOC1.Str.dirGeneral", "backward");
    Set("GO1PROT/GGIO1.Ind1.stVal", "true");
    Set("GO1PROT/PTOC1.Op.general", "true");
    Set("GO1PROT/MMXU1.A.phsB.cVal.mag.f", "7.5");
    Set("GO1PROT/MMXU1.A.phsA.cVal.ang.f", "2");
    // Each change sent a block of its own; the one SendAll sends must be
    // the last taken, not one of theirs still on its way.
    ASSERT_TRUE(m_Module.WaitFrames(MainBoard::CHighPrioPeer::kGooseDataProtocol, 11, 3000));
    const std::size_t before = Blocks().size();
    ASSERT_EQ(before, 11u);
    EXPECT_EQ(m_Publications->SendAll(), 1u);
    ASSERT_TRUE(m_Module.WaitFrames(MainBoard::CHighPrioPeer::kGooseDataProtocol, before + 1, 3000));
    std::uint32_t sequence = 0;
    std::vector<SEntry> entries = Entries(Blocks().back().payload, sequence);
    ASSERT_EQ(entries.size(), 8u);
    // The five objects and the sub-object (A.phsB) as their DOTypes' DTT
    // values, the structured attribute (A.phsA.cVal) as its DAType's, the
    // attribute as itself.
    const char* types[] = {"T_MV", "T_CMV", "T_BSC", "T_ACD", "T_SPS", "", "T_CMV", "T_Vector"};
    for (int i : {0, 1, 2, 3, 4, 6, 7}) {
        EXPECT_EQ(entries[i].type, i == 7 ? FirmwareBase::DTT_STRUCT : FirmwareBase::DTT_SDO) << types[i];
        EXPECT_EQ(entries[i].name, Sid(types[i]));
    }
    EXPECT_EQ(entries[5].type, FirmwareBase::DTT_BOOLEAN);
    EXPECT_EQ(entries[5].value, Bytes{1});

    // Each component at its place in its object's value, in the DTT memory
    // form written by hand: FLOAT32 little-endian, INT8, BOOLEAN one byte,
    // an enumeration a 32-bit ord.
    const struct {
        std::size_t entry;
        std::initializer_list<const char*> path;
        Bytes bytes;
    } components[] = {
        {0, {"mag", "f"}, {0x00, 0x00, 0x48, 0x41}},            // 12.5
        {1, {"cVal", "mag", "f"}, {0x00, 0x00, 0x50, 0x40}},    // 3.25
        {1, {"cVal", "ang", "f"}, {0x00, 0x00, 0xB4, 0xC2}},    // -90
        {2, {"valWTr", "posVal"}, {0xFD}},                      // -3
        {2, {"valWTr", "transInd"}, {0x01}},
        {3, {"general"}, {0x01}},
        {3, {"dirGeneral"}, {0x02, 0x00, 0x00, 0x00}},          // backward
        {4, {"stVal"}, {0x01}},
        {6, {"cVal", "mag", "f"}, {0x00, 0x00, 0xF0, 0x40}},    // 7.5
        {7, {"mag", "f"}, {0x00, 0x00, 0x00, 0x00}},
        {7, {"ang", "f"}, {0x00, 0x00, 0x00, 0x40}},            // 2
    };
    for (const auto& c : components) {
        const FirmwareBase::CDTT_Access at = Component(entries[c.entry], c.path);
        const auto* p = static_cast<const std::uint8_t*>(at.GetDataPtr());
        ASSERT_NE(p, nullptr) << *c.path.begin();
        EXPECT_EQ(Bytes(p, p + c.bytes.size()), c.bytes) << types[c.entry] << " " << *(c.path.end() - 1);
    }
}

TEST_F(GooseObjectMembers, AChangeOfAnyComponentOfAWholeObjectMemberSendsTheBlock)
{
    // In order; a change that sends nothing shows in the sequence of the
    // block the next change sends.
    const struct {
        const char* reference;
        const char* value;
        bool sends;
    } cases[] = {
        {"GO1PROT/MMXU1.TotW.mag.f", "1.5", true},
        {"GO1PROT/MMXU1.TotW.q", "4000", true},
        {"GO1PROT/MMXU1.Hz.cVal.ang.f", "45", true},
        {"GO1PROT/GGIO1.Tap1.valWTr.posVal", "4", true},
        {"GO1PROT/GGIO1.Tap1.valWTr.transInd", "false", true},
        {"GO1PROT/PTOC1.Str.general", "false", true},
        {"GO1PROT/PTOC1.Str.dirGeneral", "forward", true},
        {"GO1PROT/GGIO1.Ind1.stVal", "false", true},
        // Another constraint of a member object, an object whose name
        // begins with a member's, an attribute beside an attribute member.
        {"GO1PROT/GGIO1.Tap1.ctlModel", "status-only", false},
        {"GO1PROT/MMXU1.TotW.db", "5", false},
        {"GO1PROT/GGIO1.Ind10.stVal", "true", false},
        {"GO1PROT/PTOC1.Op.q", "4000", false},
        {"GO1PROT/PTOC1.Op.general", "false", true},
        // A sub-object member, and the sub-object beside it.
        {"GO1PROT/MMXU1.A.phsB.cVal.ang.f", "120", true},
        {"GO1PROT/MMXU1.A.phsB.q", "4000", true},
        {"GO1PROT/MMXU1.A.phsA.q", "4000", false},
        {"GO1PROT/MMXU1.A.phsB.cVal.mag.f", "4", true},
        // Within the structured attribute member.
        {"GO1PROT/MMXU1.A.phsA.cVal.mag.f", "3", true},
    };
    std::uint32_t last = 0;
    m_Publications->SendAll();
    ASSERT_TRUE(m_Module.WaitFrames(MainBoard::CHighPrioPeer::kGooseDataProtocol, 1, 3000));
    Entries(Blocks().back().payload, last);
    std::uint32_t expected = last;
    for (const auto& c : cases) {
        const std::size_t before = Blocks().size();
        Set(c.reference, c.value);
        if (!c.sends) continue;
        ASSERT_TRUE(m_Module.WaitFrames(MainBoard::CHighPrioPeer::kGooseDataProtocol, before + 1, 3000))
            << c.reference << " sent no block";
        std::uint32_t sequence = 0;
        EXPECT_EQ(Entries(Blocks().back().payload, sequence).size(), 8u);
        EXPECT_EQ(sequence, ++expected) << "a change before " << c.reference << " sent a block";
        expected = sequence;
    }
}

}  // namespace
