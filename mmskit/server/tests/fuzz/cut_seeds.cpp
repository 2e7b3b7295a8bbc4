// Cuts the seed corpora of the connection and TPKT-stream fuzz targets from
// clean exchanges: a kit client runs a few sessions against the test server
// over loopback, and the bytes of each session are written as they went
// over the socket.
//
//   mmskit_cut_seeds <connect-dir> <stream-dir>
//
// connect-dir gets each session's client-to-server stream (from its first
// byte); stream-dir gets both directions of each session. (The connect
// corpus also holds two hand-made seeds of refused openings: a CR with a bad
// TPDU size and data before any CR.)
#include "CMmsClient.h"
#include "CTestServer.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace MmsKit::Mms;
namespace Client = MmsKit::Client;
namespace KitTest = MmsKit::KitTest;

namespace {

struct SCapture {
    std::vector<std::uint8_t> sent, received;
};

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mmskit_cut_seeds <connect-dir> <stream-dir>\n");
        return 2;
    }
    KitTest::CTestServer server("127.0.0.1");
    server.user.file.assign(1500, 'c');
    struct SSession {
        const char* name;
        std::uint32_t tpduSize;
        std::function<int(Client::CMmsClient&)> run;
    } sessions[] = {
        {"identify_release", 8192,
         [](Client::CMmsClient& c) {
             SIdentifyResponse id;
             return c.Identify(id) == 0 && c.Release() == 0 ? 0 : -1;
         }},
        {"tpdu128_names_read", 128,
         [](Client::CMmsClient& c) {
             std::vector<std::string> names;
             SAccessResult r;
             return c.GetAllNames({ObjectClass::kNamedVariable, Scope::Domain, "LD0", {}}, names) == 0 &&
                            c.Read({Scope::Domain, "LD0", "GGIO1$MX"}, r) == 0 && c.Release() == 0
                        ? 0
                        : -1;
         }},
        {"tpdu1024_write_lists_abort", 1024,
         [](Client::CMmsClient& c) {
             SWriteResult w;
             SGetVarAttrResponse attr;
             SDefineNvlRequest define{{Scope::Aa, "", "@X"}, {{{Scope::Domain, "LD0", "GGIO1$ST$Ind"}, {}}}};
             SNvlAttributes nvl;
             int rc = c.Write({Scope::Domain, "LD0", "GGIO1$MX$AnIn$mag$f"}, SMmsData::Float(2.5f), w) == 0 &&
                              c.GetVariableAccessAttributes({Scope::Domain, "LD0", "GGIO1"}, attr) == 0 &&
                              c.DefineNamedVariableList(define) == 0 &&
                              c.GetNamedVariableListAttributes({Scope::Aa, "", "@X"}, nvl) == 0
                          ? 0
                          : -1;
             c.Abort();
             return rc;
         }},
        {"tpdu512_file", 512,
         [](Client::CMmsClient& c) {
             SFileDirectoryResponse dir;
             std::vector<std::uint8_t> file;
             return c.FileDirectory({}, dir) == 0 && c.GetFile("/COMTRADE/REC00001.cfg", file) == 0 &&
                            c.Release() == 0
                        ? 0
                        : -1;
         }},
        {"journal_status_drop", 8192,
         [](Client::CMmsClient& c) {
             SReadJournalResponse j;
             SStatusResponse st;
             SCapabilityList caps;
             SReadJournalRequest req;
             req.journal = {Scope::Domain, "LD0", "LOG1"};
             int rc = c.ReadJournal(req, j) == 0 && c.Status(st) == 0 && c.GetCapabilityList(caps) == 0 ? 0 : -1;
             c.Drop();
             return rc;
         }},
    };
    for (const SSession& s : sessions) {
        Client::SClientConfig cfg;
        cfg.tpduSize = s.tpduSize;
        Client::CMmsClient c(cfg);
        SCapture cap;
        c.OnWire([&cap](bool sent, std::span<const std::uint8_t> bytes) {
            auto& to = sent ? cap.sent : cap.received;
            to.insert(to.end(), bytes.begin(), bytes.end());
        });
        if (c.Connect("127.0.0.1", server.Port()) != 0 || s.run(c) != 0) {
            std::fprintf(stderr, "%s: %s\n", s.name, c.LastError().c_str());
            return 1;
        }
        std::string name = s.name;
        if (!Write(std::string(argv[1]) + "/" + name, cap.sent) ||
            !Write(std::string(argv[2]) + "/" + name + "_client", cap.sent) ||
            !Write(std::string(argv[2]) + "/" + name + "_server", cap.received)) {
            std::fprintf(stderr, "%s: cannot write the seeds\n", s.name);
            return 1;
        }
        std::printf("%s: %zu bytes sent, %zu received\n", s.name, cap.sent.size(), cap.received.size());
    }
    return 0;
}
