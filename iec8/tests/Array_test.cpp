// A data object whose sub data object is an array (harmonics: har with a
// count of 3) against the simulated main board over loopback: each element
// of the array has its own mapping entry under the object path followed by
// (har, index), and a value the main board reports for one element lands in
// that element's memory and nowhere else.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "CDocument.h"

#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "Iec8Build.h"
#include "MainBoardFixture.h"

using namespace MMS;
using ServiceTest::WaitFor;
using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;
using Orvanta::Korvelan::Scl::tNumIdPathElement;

namespace {

class HarmonicsReports : public MainBoardTest::CMainBoardReports {
protected:
    // Built here: har and the indexes' texts have dynamic string ids, which
    // the file, the main board and the mapping must share.
    HarmonicsReports() : CMainBoardReports("harmonics.scd", "E", 3, BuildHere) {}

    static bool BuildHere(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        Orvanta::Korvelan::Scl::CDocument document;
        Iec8Build::SResult result;
        std::string error;
        return document.ReadXmlString(text.str()) == Orvanta::Korvelan::Scl::XCL_OK &&
               Iec8Build::BuildIec8ParDb(document.GetRootElement(), {}, result, error) == 0;
    }

    // The packed path of harmonic m: the data object's path, then the name
    // with the index (the string id of its decimal text).
    std::string ElementPath(std::int32_t m)
    {
        const MainBoard::SDataObject* ha = m_device.FindObject("H1MEAS/MHAI1.HA");
        EXPECT_NE(ha, nullptr);
        if (ha == nullptr) return {};
        CNumIdPath path(ha->objectPath.c_str());
        CStringIdConverter* ids = CStringIdConverter::GetInstance();
        const std::int32_t element[2] = {ids->GetSclStringId("har"), ids->GetSclStringId(std::to_string(m).c_str())};
        EXPECT_TRUE(path.AppendElement(tNumIdPathElement::StringIds(element, 2)));
        const auto packed = path.GetCompressedPath();
        return std::string(reinterpret_cast<const char*>(packed.GetData()), packed.GetLength());
    }
    const SMappingEntry* EntryOf(std::int32_t m)
    {
        const std::string path = ElementPath(m);
        return m_mapping.FindEntry(reinterpret_cast<const std::uint8_t*>(path.data()),
                                   static_cast<std::uint32_t>(path.size()), "MX");
    }
    // mag.f of harmonic m in the MMS variable memory.
    float MagnitudeOf(const SMappingEntry& entry)
    {
        MmsKit::RtSpan type = entry.variable->type;
        bool inMag = false;
        for (std::uint32_t i = entry.elementIndex; i < entry.elementIndex + entry.elementCount; ++i) {
            const char* name = type[i].name;
            if (type[i].tag == MmsKit::RtTag::StructStart) inMag = name != nullptr && std::strcmp(name, "mag") == 0;
            if (inMag && name != nullptr && std::strcmp(name, "f") == 0) {
                float f = 0;
                std::memcpy(&f, entry.variable->data + entry.dataOffset + type[i].dataOffset, 4);
                return f;
            }
        }
        ADD_FAILURE() << "no mag.f in the entry";
        return -1;
    }
};

}  // namespace

TEST_F(HarmonicsReports, EachHarmonicHasItsEntryAndAReportedValueReachesItsElement)
{
    const SMappingEntry* entries[3] = {EntryOf(0), EntryOf(1), EntryOf(2)};
    for (const SMappingEntry* e : entries) ASSERT_NE(e, nullptr);
    EXPECT_EQ(EntryOf(3), nullptr);
    // One element each, of the same element type, the elements' data one
    // element size apart.
    EXPECT_EQ(entries[1]->elementIndex, entries[0]->elementIndex);
    EXPECT_EQ(entries[1]->elementCount, entries[0]->elementCount);
    EXPECT_EQ(entries[0]->dataOffset, 0u);
    EXPECT_GT(entries[1]->dataOffset, 0u);
    EXPECT_EQ(entries[2]->dataOffset, 2 * entries[1]->dataOffset);
    EXPECT_EQ(entries[0]->variable->type[entries[0]->elementIndex - 1].tag, MmsKit::RtTag::ArrayStart);

    ASSERT_TRUE(StartBoth());
    ASSERT_TRUE(WaitFor([&] { return m_Client.IsConnected(); }));
    EnableReports();
    // Every harmonic of the interrogation found its place.
    EXPECT_EQ(m_mapping.UnmappedReferenceCount(), 0u);

    m_changes.clear();
    Change("H1MEAS/MHAI1.HA.har[2].mag.f", "7.5");
    Exchange();
    EXPECT_FLOAT_EQ(MagnitudeOf(*entries[2]), 7.5f);
    EXPECT_FLOAT_EQ(MagnitudeOf(*entries[0]), 0.0f);
    EXPECT_FLOAT_EQ(MagnitudeOf(*entries[1]), 0.0f);
    ASSERT_EQ(m_changes.size(), 1u);
    EXPECT_EQ(m_changes[0].component, "H1MEAS/MHAI1:f");
    EXPECT_EQ(m_changes[0].reason & 0x02, 0x02);  // dchg

    Change("H1MEAS/MHAI1.HA.har[0].ang.f", "-30");
    Exchange();
    EXPECT_FLOAT_EQ(MagnitudeOf(*entries[2]), 7.5f);
    EXPECT_EQ(m_mapping.UnmappedValueCount(), 0u);
}

TEST_F(HarmonicsReports, AnEntryWhoseIndexTheArrayLacksIsNotBound)
{
    // A file whose entry of harmonic 2 names harmonic 7 of the three.
    SIec8ParDbImage image = m_sample.m_dir.ParDb().GetImage();
    const std::string two = ElementPath(2), seven = ElementPath(7);
    bool replaced = false;
    for (SParDbHashNode& node : image.hashNodes) {
        std::vector<std::uint8_t>& bytes = image.paths[node.path];
        if (std::string(bytes.begin(), bytes.end()) != two) continue;
        bytes.assign(seven.begin(), seven.end());
        replaced = true;
    }
    ASSERT_TRUE(replaced);
    CMmsMapping mapping{m_enabler};
    mapping.Build(image, m_sample.m_vmd);
    EXPECT_EQ(mapping.FindEntry(reinterpret_cast<const std::uint8_t*>(seven.data()),
                                static_cast<std::uint32_t>(seven.size()), "MX"),
              nullptr);
    // The other harmonics keep theirs.
    const std::string one = ElementPath(1);
    EXPECT_NE(mapping.FindEntry(reinterpret_cast<const std::uint8_t*>(one.data()),
                                static_cast<std::uint32_t>(one.size()), "MX"),
              nullptr);
}
