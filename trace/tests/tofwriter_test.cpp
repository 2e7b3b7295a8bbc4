#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CDocument.h"
#include "CStringIdConverter.h"
#include "CTcfHWComponents.h"
#include "CTcfNode.h"
#include "CTcfStartConditions.h"
#include "CTcfStartPoint.h"
#include "CTcfTCF.h"
#include "CTcfTracePoint.h"
#include "CNameIdConverter.h"
#include "CTofDeviceInfo.h"
#include "CTofProcess.h"
#include "CTofStringVal.h"
#include "CTofTOF.h"
#include "CTofTraceMsg.h"
#include "CTofTraceMsgData.h"
#include "CTofTraceSession.h"
#include "CTofWriter.h"
#include "CTraceConfig.h"
#include "Platform.h"
#include "STraceMsg.h"
#include "TraceOs.h"
#include "TestHost.h"

using namespace ServiceSystem;
using namespace Orvanta::Korvelan::Scl;

namespace {
// A configuration with one component "COM1": trace point 40 that is also a start point.
bool WriteTcf(const char* path)
{
    Platform::mkdir("/main/hd2/trace");
    CDocument doc;
    auto* root = dynamic_cast<CTcfTCF*>(doc.CreateElementChildByNameId(CTcfTCF::kNameId, nullptr, -1, false));
    root->CreateBaseDclHeader();
    CTcfHWComponents* com1 = root->CreateHWComponents();
    com1->SetHwComponentPos(CStringIdConverter::GetInstance()->GetSclStringId("COM1"));
    com1->SetMaxSizeTOF(4096);
    com1->CreateTracePoint()->SetValue(40);
    com1->CreateStartConditions()->CreateStartPoint()->SetValue(40);
    return doc.WriteDclFile(path) == 0;
}

std::vector<CTofTraceMsg*> Messages(CDocument& doc)
{
    std::vector<CTofTraceMsg*> out;
    auto* root = dynamic_cast<CTofTOF*>(doc.GetChildByClassId(CTofTOF::kClassId, 0));
    auto* session = root ? dynamic_cast<CTofTraceSession*>(root->GetChildByClassId(CTofTraceSession::kClassId, 0)) : nullptr;
    for (int i = 0; session && i < session->GetChildCount(); ++i)
        if (auto* m = dynamic_cast<CTofTraceMsg*>(session->GetChildIfKindOf(CTofTraceMsg::kClassId, i)))
            out.push_back(m);
    return out;
}
} // namespace

TEST(TofWriter, FileAndComponentFollowTheModuleLocation)
{
    CTestHost host;
    struct { int32_t location; const char* file; int32_t component; const char* name; } cases[] = {
        {0, "/main/hd2/trace/COM1.tof", 90, "COM1"},
        {3, "/main/hd2/trace/COM4.tof", 93, "COM4"},
        {4, "/dynfs/hd2/trace/Main.tof", 387, "Mainboard"},
        {5, "/dynfs/hd2/trace/Main.tof", 387, "unknown"},
    };
    for (const auto& c : cases) {
        CTofWriter writer;
        writer.SetModuleLocation(c.location);
        EXPECT_EQ(writer.GetTofFileName(), c.file);
        EXPECT_EQ(writer.GetComponentStringId(), c.component);
        EXPECT_STREQ(writer.GetComponentName(), c.name);
    }
}

TEST(TcfNode, ReadsTheComponentsSettingsAndRefusesOtherComponents)
{
    CTestHost host;
    ASSERT_TRUE(WriteTcf("/main/hd2/trace/trace.tcf"));
    std::vector<uint8_t> region(CTraceConfig::kSize, 0);
    CTraceConfig config(region.data());

    CTofWriter com1;
    com1.SetModuleLocation(0);
    CTcfNode tcf;
    EXPECT_EQ(tcf.ReadConfig(com1, config), 0);
    EXPECT_EQ(config.GetEntry(40), eEntryTraced);   // start point and trace point
    EXPECT_EQ(com1.GetMaxSize(), 4096u);

    CTofWriter com2;
    com2.SetModuleLocation(1);
    CTcfNode other;
    EXPECT_EQ(other.ReadConfig(com2, config), -1);
    CTcfNode missing("/main/hd2/trace/none.tcf");
    EXPECT_EQ(missing.ReadConfig(com1, config), 1);
    CTraceConfig none;
    EXPECT_EQ(tcf.ReadConfig(com1, none), 5);
}

// A TCF that cannot be read says which file and why: missing, empty, cut,
// a byte flipped, another document's root.
TEST(TcfNode, UnreadableConfigurationNamesTheFileAndTheReason)
{
    CTestHost host;
    const char* good = "/main/hd2/trace/good.tcf";
    ASSERT_TRUE(WriteTcf(good));
    std::string bytes;
    {
        Platform::FILE* f = Platform::fopen(good, "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        size_t n;
        while ((n = Platform::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        Platform::fclose(f);
    }
    ASSERT_GT(bytes.size(), 40u);
    auto write = [](const char* path, const std::string& content) {
        Platform::FILE* f = Platform::fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        Platform::fwrite(content.data(), 1, content.size(), f);
        Platform::fclose(f);
    };
    std::string flipped = bytes;
    flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x5a);
    write("/main/hd2/trace/empty.tcf", "");
    write("/main/hd2/trace/cut.tcf", bytes.substr(0, bytes.size() / 2));
    write("/main/hd2/trace/flipped.tcf", flipped);
    write("/main/hd2/trace/text.tcf", "<tcf:TCF/>\n");
    {
        CDocument doc;
        doc.CreateElementChildByNameId(CTofTOF::kNameId, nullptr, -1, false);
        ASSERT_EQ(doc.WriteDclFile("/main/hd2/trace/other.tcf"), 0u);
    }
    struct {
        const char* path;
        int code;
        const char* reason;
    } cases[] = {
        {"/main/hd2/trace/none.tcf", 1, "/main/hd2/trace/none.tcf: it cannot be found (errno"},
        {"/main/hd2/trace/empty.tcf", 1, "/main/hd2/trace/empty.tcf: it is empty"},
        {"/main/hd2/trace/cut.tcf", 1, "/main/hd2/trace/cut.tcf: it is not a readable Dcl document ("},
        {"/main/hd2/trace/flipped.tcf", 1, "/main/hd2/trace/flipped.tcf: it is not a readable Dcl document ("},
        {"/main/hd2/trace/text.tcf", 1, "/main/hd2/trace/text.tcf: it is not a readable Dcl document (11 bytes)"},
        {"/main/hd2/trace/other.tcf", 2, "/main/hd2/trace/other.tcf: it has no tcf:TCF root element"},
        {good, 0, ""},
    };
    std::vector<uint8_t> region(CTraceConfig::kSize, 0);
    CTraceConfig config(region.data());
    CTofWriter writer;
    writer.SetModuleLocation(0);
    for (const auto& c : cases) {
        CTcfNode tcf(c.path);
        EXPECT_EQ(tcf.ReadConfig(writer, config), c.code) << c.path;
        EXPECT_EQ(tcf.GetFailure().rfind(c.reason, 0), 0u) << c.path << ": " << tcf.GetFailure();
        if (c.code == 0) {
            EXPECT_TRUE(tcf.GetFailure().empty());
        }
    }
}

TEST(TofWriter, WritesMessagesWithDataOnlyWhenThereIsSomeToWrite)
{
    CTestHost host;
    Platform::mkdir("/main/hd2/trace");
    CTofWriter writer;
    writer.SetModuleLocation(0);
    EXPECT_TRUE(writer.IsFull());   // no document yet
    ASSERT_TRUE(writer.Create());
    ASSERT_TRUE(writer.WriteSessionHeader());
    bool ownList = false;
    TraceDeleteQueue("/tidList");
    ASSERT_TRUE(TracePublishTaskList(ownList));   // no other process keeps the list
    EXPECT_TRUE(ownList);
    ASSERT_TRUE(writer.WriteTaskList());
    EXPECT_TRUE(writer.FileExists());
    STraceMsg bare(1, "Test::Bare");
    writer.WriteMessage(bare);        // no arguments, no function info
    writer.SetFunctionInfo(true);
    STraceMsg text(2, "Test::Text");
    text.SetText("hello");
    writer.WriteMessage(text);
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    writer.WriteMessage(text);        // after close: ignored

    CDocument doc;
    ASSERT_EQ(doc.ReadDclFile("/main/hd2/trace/COM1.tof"), 0u);
    const auto messages = Messages(doc);

    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0]->GetTraceMsgDataCount(), 0);
    ASSERT_EQ(messages[1]->GetTraceMsgDataCount(), 1);
    auto* data = dynamic_cast<CTofTraceMsgData*>(messages[1]->GetChildIfKindOf(CTofTraceMsgData::kClassId, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*data->GetFunctionName(), "Test::Text");
    auto* value = dynamic_cast<CTofStringVal*>(data->GetChildIfKindOf(CTofStringVal::kClassId, 0));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value->GetValue(), "hello");

    // The file declares the namespaces tof and xsi; read back, the root also
    // declares base, whose header the tree holds (the reader declares every
    // prefix a document uses), and nothing else.
    auto* root = dynamic_cast<CTofTOF*>(doc.GetChildByClassId(CTofTOF::kClassId, 0));
    ASSERT_NE(root, nullptr);
    std::vector<std::string> declared;
    for (int i = 0; i < root->GetAttributeCount(); ++i) {
        const char* name = CNameIdConverter::GetInstance()->GetNameFromNameId(root->GetAttributeAt(i)->nameId);
        if (name != nullptr && std::string(name).rfind("xmlns:", 0) == 0)
            declared.emplace_back(name);
    }
    EXPECT_NE(std::find(declared.begin(), declared.end(), "xmlns:tof"), declared.end());
    EXPECT_NE(std::find(declared.begin(), declared.end(), "xmlns:base"), declared.end());
    EXPECT_EQ(std::find(declared.begin(), declared.end(), "xmlns:kor5"), declared.end());

    // This process with its tasks, from the list it published itself.
    auto* session = dynamic_cast<CTofTraceSession*>(root->GetChildByClassId(CTofTraceSession::kClassId, 0));
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->GetProcessCount(), 1);
    auto* process = dynamic_cast<CTofProcess*>(session->GetChildByClassId(CTofProcess::kClassId, 0));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(*process->GetProcName(), "DARU");
    EXPECT_GT(*process->GetProcId(), 0u);
}

TEST(TofWriter, WithoutTheTaskListTheSessionIsNotWritten)
{
    CTestHost host;
    Platform::mkdir("/main/hd2/trace");
    CTofWriter writer;
    writer.SetModuleLocation(2);   // a file no other test writes
    ASSERT_TRUE(writer.Create());
    ASSERT_TRUE(writer.WriteSessionHeader());
    TraceDeleteQueue("/tidList");           // the host kernel outlives a test
    EXPECT_FALSE(writer.WriteTaskList());
    EXPECT_FALSE(writer.FileExists());
    EXPECT_FALSE(writer.IsOpen());

    // The next activation starts a document of its own.
    bool ownList = false;
    ASSERT_TRUE(TracePublishTaskList(ownList));
    ASSERT_TRUE(writer.Create());
    ASSERT_TRUE(writer.WriteSessionHeader());
    ASSERT_TRUE(writer.WriteTaskList());
    writer.Close();
    CDocument doc;
    ASSERT_EQ(doc.ReadDclFile("/main/hd2/trace/COM3.tof"), 0u);
    auto* root = dynamic_cast<CTofTOF*>(doc.GetChildByClassId(CTofTOF::kClassId, 0));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetTraceSessionCount(), 1);
    auto* session = dynamic_cast<CTofTraceSession*>(root->GetChildByClassId(CTofTraceSession::kClassId, 0));
    ASSERT_NE(session, nullptr);
    int infos = 0;
    for (int i = 0; i < session->GetChildCount(); ++i)
        infos += session->GetChildIfKindOf(CTofDeviceInfo::kClassId, i) != nullptr ? 1 : 0;
    EXPECT_EQ(infos, 1);
}
