#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CComObjParser.h"
#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "ConfigTestSupport.h"
#include "InProcessHost.h"

using namespace KOR_COM::ModBase;
using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;

namespace {

// Written by hand from the file format: two and four blanks of indentation,
// the optional lines only where the entry has a path or a value.
const std::string kTwoObjects =
    "<ComObj>\n"
    "  Type=DynProt\n"
    "  Key=IEC61850\n"
    "  Channel=1\n"
    "  <Entry>\n"
    "    Type=FB\n"
    "    NumIdPath=3/12:4711\n"
    "    Key=ProtName\n"
    "    Value=IEC61850_8_1 extra\n"
    "  </Entry>\n"
    "  <Entry>\n"
    "    Type=DO\n"
    "    Key=Health\n"
    "  </Entry>\n"
    "</ComObj>\n"
    "<ComObj>\n"
    "  Type=ModuleConfig\n"
    "  Key=IP\n"
    "  Channel=1\n"
    "  <Entry>\n"
    "    Type=FBAttrib\n"
    "    Key=IPAddress\n"
    "    Value=192.168.0.5\n"
    "  </Entry>\n"
    "</ComObj>\n";

class ComObj : public ::testing::Test {
protected:
    void SetUp() override { kernel = &Host::BindInProcess(); }
    int32_t Id(const char* text) { return CStringIdConverter::GetInstance()->GetSclStringId(text); }
    std::string Real(const char* path)
    {
        std::string real;
        kernel->ResolvePath(path, real, true);
        return real;
    }
    std::string ReadAll(const char* path)
    {
        std::ifstream in(Real(path));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const char* path, const std::string& text) { std::ofstream(Real(path)) << text; }
    Host::CKernel* kernel = nullptr;
    CReportCapture reports;
};

TEST_F(ComObj, ReadsObjectsAndEntriesAndWritesTheSameLinesBack)
{
    CComObjParser parser;
    ASSERT_EQ(parser.ReadText(kTwoObjects.data(), kTwoObjects.size()), 2);
    CComObject* prot = parser.FindObject(Id("IEC61850"), 1);
    ASSERT_NE(prot, nullptr);
    EXPECT_EQ(prot->m_Type, CComObject::eDynProt);
    ASSERT_EQ(prot->GetEntryCount(), 2u);
    const CComObject::SEntry* health = parser.GetEntry(Id("IEC61850"), 1, Id("Health"));
    ASSERT_NE(health, nullptr);
    EXPECT_EQ(health->NumIdPath, 0);
    EXPECT_EQ(health->Value, 0);
    EXPECT_EQ(health->type, CComObject::eDO);
    EXPECT_NE(parser.FindEntryOfType(Id("IEC61850"), 1, Id("ProtName"), CComObject::eFB), nullptr);
    EXPECT_EQ(parser.FindEntryOfType(Id("IEC61850"), 1, Id("ProtName"), CComObject::eDO), nullptr);
    EXPECT_EQ(parser.GetNextObject(parser.GetNextObject(nullptr)), parser.FindObject(Id("IP"), 1));

    ASSERT_EQ(parser.WriteFile("/tffs0/com/ComObj.out"), 0);
    EXPECT_EQ(ReadAll("/tffs0/com/ComObj.out"), kTwoObjects);
}

// A damaged file keeps the objects before the damage, and the line that
// stops the reading is reported with its number: a failure never passes as
// a file read whole. What the unread rest names as protocols is kept, so
// that the start can say which configured protocol it cannot start.
TEST_F(ComObj, BrokenAndUnknownPartsAreReadAsTheFormatSaysAndTheStoppingLineIsReported)
{
    std::string flipped = kTwoObjects;
    flipped[flipped.find("<ComObj>", 1) + 1] = 'D';  // "<DomObj>": line 16
    // The protocol object behind the IP object, damaged in several ways.
    const std::string ip = kTwoObjects.substr(kTwoObjects.find("<ComObj>", 1));
    const std::string prot = kTwoObjects.substr(0, kTwoObjects.find("<ComObj>", 1));
    std::string protFlipped = ip + prot;
    protFlipped[ip.size() + 1] = 'x';  // "<xomObj>": line 11
    std::string protNameFlipped = ip + prot;
    protNameFlipped.replace(protNameFlipped.find("Key=ProtName"), 12, "Kez=ProtName");
    std::string dnp = prot;
    dnp.replace(dnp.find("IEC61850_8_1 extra"), 18, "DNP");
    const std::vector<std::string> none;
    const std::vector<std::string> iec = {"IEC61850_8_1 extra"};
    struct SCase {
        const char* name;
        std::string text;
        int objects;
        const char* report;  // nullptr: none
        size_t breakLine;
        size_t objectLine;
        std::vector<std::string> unread;
    } cases[] = {
        {"second object without its channel line",
         kTwoObjects.substr(0, kTwoObjects.find("<ComObj>", 1)) + "<ComObj>\n  Type=None\n  Key=x\n</ComObj>\n", 1,
         "line 19 cannot be read: \"</ComObj>\"", 19, 16, none},
        {"object cut in the middle", kTwoObjects.substr(0, kTwoObjects.size() - 30), 1, "ends inside an object at line",
         23, 16, none},
        {"a byte flipped in the second object's first line", flipped, 1, "line 16 cannot be read: \"<DomObj>\"", 16, 16, none},
        {"empty file", "", 0, nullptr, 0, 0, none},
        {"garbage", std::string("\0\xff<ComObj\n=\n", 12), 0, "line 1 cannot be read", 1, 1, none},
        {"a line of 600 characters", "<ComObj>\n  Type=" + std::string(600, 'D') + "\n", 0, "line 2 cannot be read", 2,
         1, none},
        {"the whole file", kTwoObjects, 2, nullptr, 0, 0, none},
        {"the protocol object's first line flipped", protFlipped, 1, "line 11 cannot be read", 11, 11, iec},
        {"its ProtName entry damaged: named by its key", protNameFlipped, 1, "cannot be read", 18, 11, {"IEC61850"}},
        {"cut after its type line", ip + "<ComObj>\n  Type=DynProt\n", 1, "ends inside an object", 13, 11, none},
        {"cut after its key line", ip + "<ComObj>\n  Type=DynProt\n  Key=DNP\n", 1, "ends inside an object", 14,
         11, {"DNP"}},
        {"two protocols after the break, one of them twice", protFlipped + dnp + prot, 1, "line 11 cannot be read", 11,
         11, {"IEC61850_8_1 extra", "DNP"}},
    };
    for (const SCase& c : cases) {
        CReportCapture captured;
        CComObjParser parser;
        EXPECT_EQ(parser.ReadText(c.text.data(), c.text.size()), c.objects) << c.name;
        if (c.report == nullptr) {
            EXPECT_TRUE(captured.ids.empty()) << c.name;
        } else {
            EXPECT_TRUE(captured.Has(CComObjParser::kUnreadableLine) && captured.HasText(c.report))
                << c.name << ": " << (captured.texts.empty() ? std::string("no report") : captured.texts.back());
        }
        EXPECT_EQ(parser.GetBreakLine(), c.breakLine) << c.name;
        EXPECT_EQ(parser.GetBrokenObjectLine(), c.objectLine) << c.name;
        EXPECT_EQ(parser.GetUnreadProtocols(), c.unread) << c.name;
    }
    // A read whole after a broken one forgets the break.
    CComObjParser again;
    again.ReadText(protFlipped.data(), protFlipped.size());
    again.ReadText(kTwoObjects.data(), kTwoObjects.size());
    EXPECT_EQ(again.GetBreakLine(), 0u);
    EXPECT_TRUE(again.GetUnreadProtocols().empty());

    const std::string unknown = "<ComObj>\n  Type=Other\n  Key=k\n  Channel=3\n  <Entry>\n    Type=XY\n"
                                "    Key=e\n  </Entry>\n</ComObj>\n";
    CReportCapture captured;
    CComObjParser parser;
    ASSERT_EQ(parser.ReadText(unknown.data(), unknown.size()), 1);
    EXPECT_EQ(parser.FindObject(Id("k"), 3)->m_Type, CComObject::eNone);
    EXPECT_EQ(parser.GetEntry(Id("k"), 3, Id("e"))->type, CComObject::eNoType);
    EXPECT_TRUE(captured.ids.empty());
}

TEST_F(ComObj, TypedReadersConvertExactlyAsSpecified)
{
    const std::string text = "<ComObj>\n  Type=StaticProt\n  Key=P\n  Channel=0\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=b1\n    Value=1\n  </Entry>\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=b0\n    Value=0\n  </Entry>\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=btrue\n    Value=true\n  </Entry>\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=bsp\n    Value= 1\n  </Entry>\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=b10\n    Value=10\n  </Entry>\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=u\n    Value=102abc\n  </Entry>\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=ua\n    Value=abc\n  </Entry>\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=i\n    Value=-42\n  </Entry>\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=s\n    Value=  LongProtocolName second\n  </Entry>\n"
                             "  <Entry>\n    Type=FBAttrib\n    Key=none\n  </Entry>\n"
                             "</ComObj>\n";
    CComObjParser p;
    ASSERT_EQ(p.ReadText(text.data(), text.size()), 1);
    const int32_t key = Id("P");
    bool b = false;
    EXPECT_EQ(p.getSettingValueBool(key, 0, "b1", b), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(p.getSettingValueBool(key, 0, "b0", b), 0);
    EXPECT_FALSE(b);
    for (const char* bad : {"btrue", "bsp", "b10", "none"})
        EXPECT_EQ(p.getSettingValueBool(key, 0, bad, b), -1) << bad;
    EXPECT_TRUE(reports.HasText("getSettingValueBool failed btrue"));
    EXPECT_TRUE(reports.Has(2766));
    uint32_t u = 0;
    EXPECT_EQ(p.getSettingValueUint32(key, 0, "u", u), 0);
    EXPECT_EQ(u, 102u);
    EXPECT_EQ(p.getSettingValueUint32(key, 0, "ua", u), -1);
    EXPECT_TRUE(reports.Has(2763));
    int32_t i = 0;
    EXPECT_EQ(p.getSettingValueInt32(key, 0, "i", i), 0);
    EXPECT_EQ(i, -42);
    EXPECT_EQ(p.getSettingValueInt32(key, 0, nullptr, i), -1);
    EXPECT_TRUE(reports.Has(4259));
    EXPECT_EQ(p.getSettingValueInt32(key, 0, "missing", i), -1);
    EXPECT_EQ(p.getSettingValueInt32(key, 1, "i", i), -1);

    // The word is cut to the caller's buffer and always ended.
    char wide[64];
    EXPECT_EQ(p.getSettingValue_tStringId(key, 0, "s", wide, sizeof wide), 0);
    EXPECT_STREQ(wide, "LongProtocolName");
    char narrow[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(p.getSettingValue_tStringId(key, 0, "s", narrow, sizeof narrow), 0);
    EXPECT_STREQ(narrow, "Long");
    EXPECT_EQ(p.getSettingValue_tStringId(key, 0, "none", wide, sizeof wide), -1);
    EXPECT_TRUE(reports.Has(4234));
}

TEST_F(ComObj, EntriesAreFoundAndChangedByTheirPath)
{
    CComObjParser p;
    ASSERT_EQ(p.ReadText(kTwoObjects.data(), kTwoObjects.size()), 2);
    uint32_t type = 9;
    int32_t key = 0, channel = -1;
    CComObject::SEntry* e = p.FindEntryByPath(CNumIdPath("3/12:4711"), &type, &key, &channel);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Key, Id("ProtName"));
    EXPECT_EQ(type, CComObject::eDynProt);
    EXPECT_EQ(key, Id("IEC61850"));
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(p.SetEntryValueByPath(CNumIdPath("3/12:4711"), Id("changed")), 0);
    char word[32];
    EXPECT_EQ(p.getSettingValue_tStringId(Id("IEC61850"), 1, "ProtName", word, sizeof word), 0);
    EXPECT_STREQ(word, "changed");
    // A path in no entry: not found, its text registered as a side effect.
    EXPECT_FALSE(CStringIdConverter::GetInstance()->IsKnownString("3/13"));
    EXPECT_EQ(p.SetEntryValueByPath(CNumIdPath("3/13"), Id("x")), -1);
    EXPECT_TRUE(CStringIdConverter::GetInstance()->IsKnownString("3/13"));
    EXPECT_EQ(p.SetEntryValue(Id("IP"), 1, Id("IPAddress"), Id("10.0.0.1")), 0);
    EXPECT_EQ(p.SetEntryValue(Id("IP"), 2, Id("IPAddress"), Id("10.0.0.1")), -1);
}

TEST_F(ComObj, FilesAreRetriedTruncatedAndBackedUp)
{
    CComObjParser missing;
    EXPECT_EQ(missing.ReadFile("/main/ram/cfg/ComObj_F.cfg"), 0);
    EXPECT_TRUE(reports.Has(905));
    EXPECT_TRUE(reports.Has(4703));

    Write("/main/ram/cfg/ComObj_F.cfg", kTwoObjects);
    CComObjParser settings;
    ASSERT_EQ(settings.ReadFile("/main/ram/cfg/ComObj_F.cfg"), 2);
    // Writing truncates a file that was longer.
    Write("/tffs0/com/three.cfg", std::string(5000, '#'));
    ASSERT_EQ(settings.WriteFile("/tffs0/com/three.cfg"), 0);
    EXPECT_EQ(ReadAll("/tffs0/com/three.cfg"), kTwoObjects);

    // IP backup: written while the settings have ("IP", 1), restored when not.
    ASSERT_EQ(HandleIpBackupFile(settings, "/tffs0/com/ComObj.bak"), 0);
    EXPECT_EQ(ReadAll("/tffs0/com/ComObj.bak"), kTwoObjects.substr(kTwoObjects.find("<ComObj>", 1)));
    const std::string noIp = kTwoObjects.substr(0, kTwoObjects.find("<ComObj>", 1));
    CComObjParser without;
    ASSERT_EQ(without.ReadText(noIp.data(), noIp.size()), 1);
    ASSERT_EQ(HandleIpBackupFile(without, "/tffs0/com/ComObj.bak"), 1);
    EXPECT_TRUE(reports.Has(4033));
    char address[20];
    EXPECT_EQ(without.getSettingValue_tStringId(Id("IP"), 1, "IPAddress", address, sizeof address), 0);
    EXPECT_STREQ(address, "192.168.0.5");
    CComObjParser empty;
    EXPECT_EQ(HandleIpBackupFile(empty, "/tffs0/com/none.bak"), -1);
    EXPECT_TRUE(reports.Has(4034));
}

TEST_F(ComObj, ReportedValuesAreReadFromSetVal)
{
    class CSetVal : public IReportValueSource {
    public:
        CSetVal(bool ok, int32_t v) : m_Ok(ok), m_Value(v) {}
        bool ReadSetValUint32(uint32_t& value) const override
        {
            value = static_cast<uint32_t>(m_Value);
            return m_Ok;
        }
        bool ReadSetValInt32(int32_t& value) const override
        {
            value = m_Value;
            return m_Ok;
        }
        bool m_Ok;
        int32_t m_Value;
    };
    const CSetVal zero(true, 0), seven(true, 7), unreadable(false, 0);
    uint32_t u = 0;
    int32_t i = 0;
    EXPECT_EQ(CComObjParser::getReportValueUint32(&seven, u), 0);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(CComObjParser::getReportValueInt32Min1(&zero, i), 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(CComObjParser::getReportValueInt32(&zero, i), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(CComObjParser::getReportValueInt32(&unreadable, i), -1);
    EXPECT_EQ(CComObjParser::getReportValueUint32(nullptr, u), -1);
}

} // namespace
