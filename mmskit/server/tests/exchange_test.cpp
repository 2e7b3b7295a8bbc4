// The kit's client against a kit-only server over loopback, every service,
// captured with dumpcap and decoded by tshark.
#include "CMmsClient.h"
#include "CCapture.h"
#include "CTestServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using MmsKit::Mms::Scope;
namespace KitTest = MmsKit::KitTest;
namespace Client = MmsKit::Client;
namespace Server = MmsKit::Server;
namespace Mms = MmsKit::Mms;
using MmsKit::CBerWriter;
using namespace MmsKit::Mms;

using KitTest::CCapture;
using KitTest::Shell;

namespace {

// dumpcap on the loopback interface for one host and port.
void AllServices(Client::CMmsClient& c, std::vector<std::uint8_t>& file)
{
    SIdentifyResponse id;
    ASSERT_EQ(c.Identify(id), 0) << c.LastError();
    EXPECT_EQ(id.vendor, "ORVANTA");
    SStatusResponse st;
    ASSERT_EQ(c.Status(st), 0) << c.LastError();

    std::vector<std::string> names;
    ASSERT_EQ(c.GetAllNames({ObjectClass::kDomain, Scope::Vmd, {}, {}}, names), 0) << c.LastError();
    EXPECT_EQ(names, std::vector<std::string>{"LD0"});
    ASSERT_EQ(c.GetAllNames({ObjectClass::kNamedVariable, Scope::Domain, "LD0", {}}, names), 0) << c.LastError();
    EXPECT_NE(std::find(names.begin(), names.end(), "GGIO1$MX$AnIn$mag$f"), names.end());
    ASSERT_EQ(c.GetAllNames({ObjectClass::kNamedVariableList, Scope::Domain, "LD0", {}}, names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"DS1"});
    ASSERT_EQ(c.GetAllNames({ObjectClass::kJournal, Scope::Domain, "LD0", {}}, names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"LOG1"});
    ASSERT_EQ(c.GetAllNames({ObjectClass::kNamedVariable, Scope::Vmd, {}, {}}, names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"Temperature"});

    SGetVarAttrResponse attr;
    ASSERT_EQ(c.GetVariableAccessAttributes({Scope::Domain, "LD0", "GGIO1$MX"}, attr), 0) << c.LastError();
    EXPECT_EQ(attr.type.kind, 2);
    ASSERT_EQ(attr.type.names.size(), 1u);
    EXPECT_EQ(attr.type.names[0], "AnIn");

    SWriteResult wr;
    ASSERT_EQ(c.Write({Scope::Domain, "LD0", "GGIO1$MX$AnIn$mag$f"}, SMmsData::Float(12.5f), wr), 0);
    EXPECT_TRUE(wr.success);
    ASSERT_EQ(c.Write({Scope::Domain, "LD0", "GGIO1$MX$AnIn$cnt"}, SMmsData::Int(-77), wr), 0);
    EXPECT_TRUE(wr.success);
    ASSERT_EQ(c.Write({Scope::Domain, "LD0", "GGIO1$MX$AnIn$cnt"}, SMmsData::Text("x"), wr), 0);
    EXPECT_FALSE(wr.success);
    EXPECT_EQ(wr.error, DataAccessError::kTypeInconsistent);

    SAccessResult r;
    ASSERT_EQ(c.Read({Scope::Domain, "LD0", "GGIO1$MX$AnIn"}, r), 0) << c.LastError();
    ASSERT_TRUE(r.success);
    ASSERT_EQ(r.data.children.size(), 2u);
    EXPECT_EQ(r.data.children[0].children[0], SMmsData::Float(12.5f));
    EXPECT_EQ(r.data.children[1], SMmsData::Int(-77));
    ASSERT_EQ(c.Read({Scope::Domain, "LD0", "GGIO1$XX"}, r), 0);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, DataAccessError::kObjectNonExistent);

    // Alternate access to one array element, then the whole array.
    SReadRequest elem;
    elem.access.variables.push_back({{Scope::Domain, "LD0", "ARR1"}, {{true, "", 2}}});
    SWriteRequest welem;
    welem.access = elem.access;
    welem.data = {SMmsData::Int(31337)};
    std::vector<SWriteResult> wres;
    ASSERT_EQ(c.Write(welem, wres), 0) << c.LastError();
    ASSERT_EQ(wres.size(), 1u);
    EXPECT_TRUE(wres[0].success);
    SReadResponse er;
    ASSERT_EQ(c.Read(elem, er), 0) << c.LastError();
    ASSERT_EQ(er.results.size(), 1u);
    EXPECT_EQ(er.results[0].data, SMmsData::Int(31337));
    ASSERT_EQ(c.Read({Scope::Domain, "LD0", "ARR1"}, r), 0);
    ASSERT_EQ(r.data.children.size(), 4u);
    EXPECT_EQ(r.data.children[2], SMmsData::Int(31337));
    elem.access.variables[0].alternate[0].index = 4;   // beyond the array
    ASSERT_EQ(c.Read(elem, er), 0);
    EXPECT_FALSE(er.results[0].success);
    // A value larger than a 1024-byte TPDU goes out in several DTs.
    ASSERT_EQ(c.Read({Scope::Domain, "LD0", "Blob"}, r), 0) << c.LastError();
    ASSERT_EQ(r.data.bytes.size(), 1500u);
    EXPECT_EQ(r.data.bytes[1499], static_cast<std::uint8_t>(1499));

    SReadRequest byList;
    byList.access.isListName = true;
    byList.access.listName = {Scope::Domain, "LD0", "DS1"};
    SReadResponse lr;
    ASSERT_EQ(c.Read(byList, lr), 0) << c.LastError();
    EXPECT_EQ(lr.results.size(), 2u);

    SDefineNvlRequest def{{Scope::Domain, "LD0", "DS2"}, {{{Scope::Domain, "LD0", "GGIO1$CF$name"}, {}}}};
    ASSERT_EQ(c.DefineNamedVariableList(def), 0) << c.LastError();
    EXPECT_EQ(c.DefineNamedVariableList(def), -1);
    EXPECT_EQ(c.LastServiceError().errorClass, ErrorClass::kDefinition);
    EXPECT_EQ(c.LastServiceError().code, 5);
    SNvlAttributes na;
    ASSERT_EQ(c.GetNamedVariableListAttributes({Scope::Domain, "LD0", "DS2"}, na), 0) << c.LastError();
    ASSERT_EQ(na.variables.size(), 1u);
    EXPECT_EQ(na.variables[0].name.item, "GGIO1$CF$name");
    SDeleteNvlResponse del;
    ASSERT_EQ(c.DeleteNamedVariableList({0, {{Scope::Domain, "LD0", "DS2"}}, {}}, del), 0) << c.LastError();
    EXPECT_EQ(del.deleted, 1u);

    SDomainAttributes da;
    ASSERT_EQ(c.GetDomainAttributes("LD0", da), 0) << c.LastError();
    SJournalStatus js;
    ASSERT_EQ(c.ReportJournalStatus({Scope::Domain, "LD0", "LOG1"}, js), 0) << c.LastError();
    EXPECT_EQ(js.entries, 3u);
    SReadJournalResponse rj;
    ASSERT_EQ(c.ReadJournal({{Scope::Domain, "LD0", "LOG1"}, {}, {}, {}, {}, {}, {}}, rj), 0) << c.LastError();
    EXPECT_EQ(rj.entries.size(), 3u);
    std::uint32_t deleted = 0;
    ASSERT_EQ(c.InitializeJournal({Scope::Domain, "LD0", "LOG1"}, deleted), 0) << c.LastError();
    EXPECT_EQ(deleted, 3u);

    SCapabilityList caps;
    ASSERT_EQ(c.GetCapabilityList(caps), 0) << c.LastError();
    EXPECT_EQ(caps.capabilities.size(), 4u);

    SFileDirectoryResponse dir;
    ASSERT_EQ(c.FileDirectory({std::string("/COMTRADE/"), {}}, dir), 0) << c.LastError();
    ASSERT_EQ(dir.entries.size(), 1u);
    EXPECT_EQ(dir.entries[0].attributes.modified, 1700000000u);
    ASSERT_EQ(c.GetFile("/COMTRADE/REC00001.cfg", file), 0) << c.LastError();
}

} // namespace

TEST(MmsKitExchange, ServesEveryServiceAtTpdu1024And8192AndTsharkDecodesItClean)
{
    const std::string host = KitTest::ProcessAddress(1);
    KitTest::CTestServer server(host);
    server.user.file.resize(1000);
    for (std::size_t i = 0; i < server.user.file.size(); ++i) server.user.file[i] = static_cast<std::uint8_t>(i * 7);
    const std::string pcap = "/tmp/mmskit_exchange_" + std::to_string(::getpid()) + ".pcapng";
    CCapture cap(host, server.Port(), pcap);

    for (std::uint32_t size : {1024u, 8192u}) {
        Client::SClientConfig cfg;
        cfg.tpduSize = size;
        server.Sync([&](Server::CMmsServer&) { server.journal->entries.resize(3); });
        Client::CMmsClient c(cfg);
        ASSERT_EQ(c.Connect(host, server.Port()), 0) << c.LastError();
        EXPECT_EQ(c.NegotiatedTpduSize(), size);
        std::vector<std::uint8_t> file;
        AllServices(c, file);
        EXPECT_EQ(file, server.user.file);
        // An InformationReport from the server side, as the report engine sends it.
        std::vector<Mms::SInformationReport> reports;
        c.OnReport([&](const Mms::SInformationReport& r) { reports.push_back(r); });
        server.OnServiceThread([](Server::CMmsServer& s) {
            Mms::SVariableAccess va;
            va.isListName = true;
            va.listName = {Scope::Vmd, "", "RPT"};
            for (int conn = 0; conn < 4; ++conn)
                if (s.IsAssociated(conn) && s.FreeSendBuffers(conn) > 0)
                    s.SendInformationReport(conn, va, [](CBerWriter& w) {
                        Mms::EncodeAccessResult(w, {true, 0, Mms::SMmsData::Text("urcb01")});
                        Mms::EncodeAccessResult(w, {true, 0, Mms::SMmsData::Int(4242)});
                    });
        });
        ASSERT_EQ(c.WaitReport(2000), 0) << c.LastError();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].access.listName.item, "RPT");
        EXPECT_EQ(reports[0].results[1].data, Mms::SMmsData::Int(4242));
        ASSERT_EQ(c.Release(), 0) << c.LastError();
    }
    cap.Stop();
    if (!cap.Ok()) GTEST_SKIP() << "no loopback capture possible here (dumpcap missing or not permitted)";
    if (Shell("command -v tshark").empty()) GTEST_SKIP() << "tshark is not installed; the capture cannot be decoded";

    const std::string decode = "tshark -r " + pcap + " -d tcp.port==" + std::to_string(server.Port()) + ",tpkt ";
    std::string bad = Shell(decode + "-Y '" + KitTest::kMarkedFrames + "' 2>/dev/null");
    EXPECT_EQ(bad, "") << "tshark marks:\n" << Shell(decode + "-z expert -q 2>&1");
    std::string mmsCount = Shell(decode + "-Y mms 2>/dev/null | wc -l");
    EXPECT_GT(std::atoi(mmsCount.c_str()), 60);
    std::string services = Shell(decode + "-Y mms.servicesSupportedCalled -T fields -e mms.servicesSupportedCalled 2>/dev/null");
    EXPECT_NE(services.find("ee1c000004000000"), std::string::npos) << services;
    std::string ids = Shell(decode + "-Y mms.confirmed_ResponsePDU_element -T fields -e mms.invokeID 2>/dev/null");
    EXPECT_NE(ids.find("\n1\n"), std::string::npos);
    EXPECT_NE(ids.find("\n20\n"), std::string::npos) << ids;
    // The long read at TPDU size 1024 was reassembled by tshark from several DTs.
    std::string segments = Shell(decode + "-Y 'cotp.segments' 2>/dev/null | wc -l");
    EXPECT_GE(std::atoi(segments.c_str()), 1);
    std::string values = Shell(decode + "-Y 'mms.floating_point' -T fields -e mms.floating_point 2>/dev/null");
    EXPECT_NE(values.find("41480000"), std::string::npos) << values;
    std::string ints = Shell(decode + "-Y 'mms.integer' -T fields -e mms.integer 2>/dev/null");
    EXPECT_NE(ints.find("-77"), std::string::npos) << ints;
    EXPECT_NE(ints.find("4242"), std::string::npos) << ints;
    std::string reports = Shell(decode + "-Y mms.informationReport_element 2>/dev/null | wc -l");
    EXPECT_EQ(std::atoi(reports.c_str()), 2);
    // MMSKIT_KEEP_CAPTURE keeps the capture (seed corpora are cut from it).
    if (!HasFailure() && !std::getenv("MMSKIT_KEEP_CAPTURE")) std::remove(pcap.c_str());
    else std::printf("capture kept in %s (port %u)\n", pcap.c_str(), server.Port());
}
