// The command-line client run as a program against a kit-only server.
#include "CTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <string>

namespace {

struct SResult {
    int exit = -1;
    std::string out;
};

SResult Tool(std::uint16_t port, const std::string& args, const std::string& address = "127.7.3.1")
{
    std::string cmd = std::string(MMSCLIENT_PATH) + " -a " + address + " -p " + std::to_string(port) + " " + args + " 2>&1";
    SResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[1024];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int st = ::pclose(p);
    r.exit = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace

TEST(MmsClientTool, IdentifiesBrowsesReadsWritesAndFetchesFiles)
{
    MmsKit::KitTest::CTestServer server("127.7.3.1");
    server.user.file = {'a', 'b', 'c'};
    std::uint16_t port = server.Port();

    SResult r = Tool(port, "identify");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("vendor: ORVANTA"), std::string::npos) << r.out;

    r = Tool(port, "browse");
    EXPECT_NE(r.out.find("domain LD0"), std::string::npos) << r.out;
    r = Tool(port, "browse LD0");
    EXPECT_NE(r.out.find("variable LD0/GGIO1$ST$Ind$stVal"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("dataset LD0/DS1"), std::string::npos) << r.out;

    r = Tool(port, "write 'LD0/GGIO1$MX$AnIn$cnt' int:42");
    EXPECT_EQ(r.exit, 0) << r.out;
    r = Tool(port, "read 'LD0/GGIO1$MX$AnIn'");
    EXPECT_NE(r.out.find("= {{0}, 42}"), std::string::npos) << r.out;
    r = Tool(port, "attributes 'LD0/GGIO1$CF'");
    EXPECT_NE(r.out.find("name: visible-string(up to 32)"), std::string::npos) << r.out;

    r = Tool(port, "dir");
    EXPECT_NE(r.out.find("/COMTRADE/REC00001.cfg"), std::string::npos) << r.out;
    std::string local = "/tmp/mmsclient_get_" + std::to_string(::getpid());
    r = Tool(port, "get /COMTRADE/REC00001.cfg " + local);
    EXPECT_EQ(r.exit, 0) << r.out;
    std::ifstream in(local);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "abc");
    std::remove(local.c_str());
}

TEST(MmsClientTool, ReportsFailuresByExitCode)
{
    MmsKit::KitTest::CTestServer server("127.7.3.1");
    EXPECT_EQ(Tool(server.Port(), "read 'LD0/NOPE'").exit, 1);
    EXPECT_EQ(Tool(server.Port(), "write 'LD0/GGIO1$MX$AnIn$cnt' nonsense").exit, 2);
    EXPECT_EQ(Tool(server.Port(), "get /COMTRADE/none.dat /tmp/x").exit, 1);
    EXPECT_EQ(Tool(1, "identify").exit, 1);   // nobody listens
}

TEST(MmsClientTool, EnablesAReportAndPrintsWhatArrives)
{
    MmsKit::KitTest::CTestServer server("127.7.3.2");
    std::atomic<bool> stop{false};
    std::thread reporter([&] {
        // Once the tool has enabled the block, the "engine" sends a report.
        for (int i = 0; i < 400 && !stop; ++i) {
            bool enabled = false;
            server.Sync([&](MmsKit::Server::CMmsServer&) { enabled = server.m_lln0[0] == 1; });
            if (enabled) {
                server.ReportToAll(777);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::string cmd = std::string(MMSCLIENT_PATH) + " -a 127.7.3.2 -p " + std::to_string(server.Port()) +
                      " report 'LD0/LLN0$RP$urcb01' 2 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int st = ::pclose(p);
    stop = true;
    reporter.join();
    EXPECT_EQ(WEXITSTATUS(st), 0) << out;
    EXPECT_NE(out.find("LD0/LLN0$RP$urcb01 enabled"), std::string::npos) << out;
    EXPECT_NE(out.find("report /RPT: \"urcb01\" 777"), std::string::npos) << out;
}

TEST(MmsClientTool, OperatesAControlWithAFullOperStructure)
{
    MmsKit::KitTest::CTestServer server("127.7.3.3");
    std::string cmd = "control 'LD0/CSWI1$CO$Pos' bool:true";
    std::string full = std::string(MMSCLIENT_PATH) + " -a 127.7.3.3 -p " + std::to_string(server.Port()) + " " + cmd;
    int st = std::system(full.c_str());
    EXPECT_EQ(WEXITSTATUS(st), 0);
    std::uint8_t ctlVal = 0;
    server.Sync([&](MmsKit::Server::CMmsServer&) { ctlVal = server.m_cswi[0]; });
    EXPECT_EQ(ctlVal, 1);   // ctlVal written
}

// "associate" prints the address the server answers with; the called
// selectors and AP title come from the options, and a refused transport
// selector says the DR's reason.
TEST(MmsClientTool, AssociatesOnTheGivenAddressAndPrintsTheResponding)
{
    const std::string address = MmsKit::KitTest::ProcessAddress(3);
    MmsKit::KitTest::CTestServer server(address, 4, 2000, 500, [](MmsKit::Server::SServerConfig& c) {
        c.local.tsel = {0x00, 0x03};
        c.local.ae.apTitle = {0x2B, 0xCE, 0x0F, 0x21};
        c.local.ae.aeQualifier = 33;
    });
    auto tool = [&](const std::string& args) { return Tool(server.Port(), args, address); };
    SResult r = tool("--tsel 0003 --ap-title 1,3,9999,33 --ae-qualifier 33 associate");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_EQ(r.out, "responding AP title: 1,3,9999,33\nresponding AE qualifier: 33\nresponding PSEL: 00000001\n"
                     "responding SSEL: 0001\nresponding TSEL: 0003\n");
    r = tool("associate");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "associate failed: transport disconnected (DR), reason 3\n");
    EXPECT_EQ(tool("--ap-title 5,3 associate").exit, 2);
    EXPECT_EQ(tool("--psel 0g associate").exit, 2);
}
